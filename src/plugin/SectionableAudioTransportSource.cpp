#include "plugin/SectionableAudioTransportSource.h"

#include "audiofiles/NonFiniteSamples.h"

namespace
{
constexpr int fadeOutLength = 256;
constexpr int resamplerChannels = 2;
}

SectionableAudioTransportSource::SectionableAudioTransportSource() = default;

SectionableAudioTransportSource::~SectionableAudioTransportSource()
{
    setSource (nullptr, 0.0);
    releaseMasterResources();
}

void SectionableAudioTransportSource::setSource (juce::PositionableAudioSource* newSource,
                                                 double sourceSampleRateToCorrectFor)
{
    if (newSource == source)
    {
        if (source == nullptr)
            return;

        // Detach first, so that re-installing the same source releases and prepares it in order.
        setSource (nullptr, 0.0);
    }

    std::unique_ptr<juce::ResamplingAudioSource> oldResampler;
    auto* oldMaster = masterSource;

    std::unique_ptr<juce::ResamplingAudioSource> newResampler;
    juce::AudioSource* newMaster = nullptr;

    if (newSource != nullptr)
    {
        newSource->setNextReadPosition (0);

        if (sourceSampleRateToCorrectFor > 0.0)
        {
            newResampler = std::make_unique<juce::ResamplingAudioSource> (newSource, false, resamplerChannels);
            newMaster = newResampler.get();
        }
        else
        {
            newMaster = newSource;
        }

        if (isPrepared)
        {
            if (newResampler != nullptr && sampleRate > 0.0)
                newResampler->setResamplingRatio (sourceSampleRateToCorrectFor / sampleRate);

            newMaster->prepareToPlay (blockSize, sampleRate);
        }
    }

    // Only now that nothing above can throw: a failed install leaves the old rate with the old source.
    {
        const juce::ScopedLock sl (callbackLock);
        sourceSampleRate = sourceSampleRateToCorrectFor;
        source = newSource;
        sectionSource = dynamic_cast<SectionableAudioFormatReaderSource*> (newSource);
        oldResampler = std::move (resamplerSource);
        resamplerSource = std::move (newResampler);
        masterSource = newMaster;
        playing = false;
    }

    if (oldMaster != nullptr)
        oldMaster->releaseResources();

    oldResampler.reset();
}

void SectionableAudioTransportSource::start()
{
    if (playing || masterSource == nullptr)
        return;

    {
        const juce::ScopedLock sl (callbackLock);
        playing = true;
        stopped = false;
    }

    sendChangeMessage();
}

void SectionableAudioTransportSource::stop()
{
    if (! playing)
        return;

    {
        const juce::ScopedLock sl (callbackLock);
        playing = false;
    }

    // Give the audio callback time to fade the block out (about one second at most).
    for (int attempt = 0; attempt < 500 && ! stopped; ++attempt)
        juce::Thread::sleep (2);

    sendChangeMessage();
}

void SectionableAudioTransportSource::setSection (juce::int64 start, juce::int64 end)
{
    if (source == nullptr)
        return;

    const juce::ScopedLock sl (callbackLock);

    if (sectionSource != nullptr)
        sectionSource->setSectionEnd (end);

    source->setNextReadPosition (start);

    if (resamplerSource != nullptr)
        resamplerSource->flushBuffers();
}

void SectionableAudioTransportSource::setNextReadPosition (juce::int64 newPosition)
{
    if (source == nullptr)
        return;

    const juce::ScopedLock sl (callbackLock);

    if (sampleRate > 0.0 && sourceSampleRate > 0.0)
        newPosition = static_cast<juce::int64> (static_cast<double> (newPosition) * sourceSampleRate / sampleRate);

    source->setNextReadPosition (newPosition);

    if (resamplerSource != nullptr)
        resamplerSource->flushBuffers();
}

juce::int64 SectionableAudioTransportSource::getNextReadPosition() const
{
    const juce::ScopedLock sl (callbackLock);

    if (source == nullptr)
        return 0;

    const auto ratio = (sampleRate > 0.0 && sourceSampleRate > 0.0) ? sampleRate / sourceSampleRate : 1.0;
    return static_cast<juce::int64> (static_cast<double> (source->getNextReadPosition()) * ratio);
}

juce::int64 SectionableAudioTransportSource::getTotalLength() const
{
    const juce::ScopedLock sl (callbackLock);

    if (source == nullptr)
        return 0;

    const auto ratio = (sampleRate > 0.0 && sourceSampleRate > 0.0) ? sampleRate / sourceSampleRate : 1.0;
    return static_cast<juce::int64> (static_cast<double> (source->getTotalLength()) * ratio);
}

bool SectionableAudioTransportSource::isLooping() const
{
    const juce::ScopedLock sl (callbackLock);
    return source != nullptr && source->isLooping();
}

void SectionableAudioTransportSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    const juce::ScopedLock sl (callbackLock);

    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;

    // The ratio goes first: the resampler sizes its buffer from it, and a buffer sized for
    // a stale ratio would be enlarged on the audio thread.
    if (resamplerSource != nullptr && sourceSampleRate > 0.0)
        resamplerSource->setResamplingRatio (sourceSampleRate / sampleRate);

    if (masterSource != nullptr)
        masterSource->prepareToPlay (samplesPerBlockExpected, sampleRate);

    isPrepared = true;
}

void SectionableAudioTransportSource::releaseMasterResources()
{
    const juce::ScopedLock sl (callbackLock);

    if (masterSource != nullptr)
        masterSource->releaseResources();

    isPrepared = false;
}

void SectionableAudioTransportSource::releaseResources()
{
    releaseMasterResources();
}

bool SectionableAudioTransportSource::hasStreamFinished() const
{
    if (source->isLooping())
        return false;

    const auto position = source->getNextReadPosition();

    return position > source->getTotalLength() + 1
        || (sectionSource != nullptr && position > sectionSource->getSectionEnd());
}

void SectionableAudioTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Stopped, a block is silence until start() clears the flag (under the lock), and the
    // lock's other fields are not read: the idle preview costs the audio thread no lock.
    if (stopped.load())
    {
        info.clearActiveBufferRegion();
        return;
    }

    const juce::ScopedLock sl (callbackLock);

    if (masterSource == nullptr || stopped)
    {
        info.clearActiveBufferRegion();
        stopped = true;
        lastGain = gain;
        return;
    }

    masterSource->getNextAudioBlock (info);

    // The source's samples are finite and bounded, so this is a last guard: a resampler whose
    // filter went non-finite would stay so, and is started afresh.
    if (silenceNonFiniteSamples (*info.buffer, info.startSample, info.numSamples) && resamplerSource != nullptr)
        resamplerSource->flushBuffers();

    if (! playing)
    {
        // A stop was requested since the last block: fade this one out.
        for (int channel = info.buffer->getNumChannels(); --channel >= 0;)
            info.buffer->applyGainRamp (channel, info.startSample, juce::jmin (fadeOutLength, info.numSamples), 1.0f, 0.0f);

        if (info.numSamples > fadeOutLength)
            info.buffer->clear (info.startSample + fadeOutLength, info.numSamples - fadeOutLength);
    }

    if (hasStreamFinished())
    {
        playing = false;
        sendChangeMessage();
    }

    stopped = ! playing;

    for (int channel = info.buffer->getNumChannels(); --channel >= 0;)
        info.buffer->applyGainRamp (channel, info.startSample, info.numSamples, lastGain, gain);

    lastGain = gain;
}
