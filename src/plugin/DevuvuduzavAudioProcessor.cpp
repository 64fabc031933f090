#include "plugin/DevuvuduzavAudioProcessor.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/MemoryAudioFormatReader.h"
#include "audiofiles/ReadAheadAudioFormatReader.h"
#include "editor/DevuvuduzavAudioProcessorEditor.h"
#include "extraction/LevelScale.h"
#include "plugin/SampSound.h"
#include "plugin/SampVoice.h"

namespace
{
// How long starting the preview waits for the read-ahead of a long input.
constexpr int prefillTimeoutMs = 500;

// Gives an envelope the length of a new result without moving its breakpoints: a table runs
// on past a shorter result's end to its last breakpoint. A breakpoint moved there would make
// the next request, and a state saved now, ask for another kick than the one just heard.
void resizeEnvelope (Envelope& envelope, int length)
{
    for (const auto& segment : envelope.segments)
        length = juce::jmax (length, segment.x + 1);

    envelope.resize (length);
}
}

//==============================================================================
DevuvuduzavAudioProcessor::DevuvuduzavAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    extractor.addChangeListener (this);
    registerInputFormats (formatManager);
    initialiseDefaultEnvelopes();
}

DevuvuduzavAudioProcessor::~DevuvuduzavAudioProcessor()
{
    extractor.removeChangeListener (this);
    transportSource.releaseResources();
}

void DevuvuduzavAudioProcessor::initialiseDefaultEnvelopes()
{
    // Positions are samples at 44100 Hz, the engine's rate before the first input file.
    constexpr int defaultLength = 44100;
    const auto unity = static_cast<double> (decibelsToPosition (0.0f));

    mixEnvelope.set (defaultLength, 0.0, 1.0, { { 0, 1.0, 0.0 }, { 1014, 1.0, 0.0 }, { 2072, 0.0, 0.0 }, { 3087, 0.0, 0.0 } });
    sensitivityEnvelope.set (defaultLength, 0.0, 1.0,
                             { { 30, 0.5, 0.0 }, { 88, 0.5, 0.0 }, { 220, 0.5, 0.0 }, { 529, 0.5, 0.0 },
                               { 1014, 0.5, 0.0 }, { 2072, 0.5, 0.0 }, { 4851, 0.5, 0.0 } });
    noiseEnvelope.set (defaultLength, 0.0, 1.0, { { 99, 1.0, 0.0 }, { 543, 0.54, 0.0 }, { 4760, 0.96, 0.0 } });
    tonalEnvelope.set (defaultLength, 0.0, 1.0, { { 18, 1.0, 0.0 }, { 733, 0.62, 0.0 }, { 5985, 1.0, 0.0 } });
    pitchEnvelope.set (defaultLength, -1.0, 1.0, { { 18, 0.0, 0.0 }, { 733, 0.0, 0.0 }, { 5985, 0.0, 0.0 } });
    amplitudeEnvelope.set (defaultLength, 0.0, 1.0, { { 18, unity, 0.0 }, { 733, unity, 0.0 }, { 5985, unity, 0.0 } });
}

//==============================================================================
const juce::String DevuvuduzavAudioProcessor::getName() const
{
    return "zazirovir";
}

void DevuvuduzavAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    extractor.setHostSampleRate (sampleRate);

    // A new host rate needs the result resampled to it (a NaN compares as different).
    if (sampleRate != lastSampleRate && inputLoaded)
        startExtraction();

    lastSampleRate = sampleRate;
    transportSource.prepareToPlay (samplesPerBlock, sampleRate);
    synth.setNoteStealingEnabled (true);
    synth.setCurrentPlaybackSampleRate (lastSampleRate);
}

void DevuvuduzavAudioProcessor::releaseResources()
{
    transportSource.releaseResources();
}

void DevuvuduzavAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = buffer.getNumSamples();

    transportSource.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));

    // Without a result the block's MIDI is dropped, not kept for later.
    if (extractionOutputBuffer.getNumSamples() > 0)
        synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
}

juce::AudioProcessorEditor* DevuvuduzavAudioProcessor::createEditor()
{
    return new DevuvuduzavAudioProcessorEditor (*this);
}

bool DevuvuduzavAudioProcessor::hasEditor() const
{
    return true;
}

bool DevuvuduzavAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
bool DevuvuduzavAudioProcessor::loadInputFile (const juce::File& file)
{
    // A cancelled dialog: nothing to load, nothing to say.
    if (file.getFullPathName().isEmpty())
    {
        inputRefusal.clear();
        return false;
    }

    // Opening and decoding run while the host still plays: only the swap suspends it.
    OpenedInput newInput;

    try
    {
        newInput = openInput (file);
    }
    catch (...)
    {
        // A reader that throws, or no memory for the decoded copy: refused like any
        // unreadable file.
        newInput = {};
        inputRefusal = unreadableInputRefusal;
    }

    if (newInput.previewSource == nullptr)
        return false;

    ReplacedInput replaced;

    try
    {
        installInput (newInput, file, replaced);
        handleInputFileLoaded (std::move (newInput.engineReader), replaced);
    }
    catch (...)
    {
        restoreInput (replaced);
        inputRefusal = unreadableInputRefusal;
        return false;
    }

    inputRefusal.clear();
    return true;
}

DevuvuduzavAudioProcessor::OpenedInput DevuvuduzavAudioProcessor::openInput (const juce::File& file)
{
    auto opened = openInputFile (formatManager, file);

    if (opened.reader == nullptr)
    {
        inputRefusal = opened.refusal;
        return {};
    }

    // The file is opened once: the engine reads the very file that the preview plays, even
    // when the path names something else by the time the engine reads.
    OpenedInput input;
    input.engineReader = opened.openAnotherReader (formatManager);

    if (input.engineReader == nullptr)
    {
        inputRefusal = unreadableInputRefusal;
        return {};
    }

    input.source = opened.source;
    input.previewSource = makePreviewSource (std::move (opened.reader));
    return input;
}

std::unique_ptr<SectionableAudioFormatReaderSource>
    DevuvuduzavAudioProcessor::makePreviewSource (std::unique_ptr<juce::AudioFormatReader> fileReader)
{
    auto reader = MemoryAudioFormatReader::makeRealtimeReader (std::move (fileReader), largestDecodedInput);

    // Too long for memory (or a decode that failed): read ahead, whatever the format, so
    // that the audio thread never reads the file itself.
    if (dynamic_cast<MemoryAudioFormatReader*> (reader.get()) == nullptr)
    {
        if (! readAheadThread.isThreadRunning())
            readAheadThread.startThread();

        reader = std::make_unique<ReadAheadAudioFormatReader> (std::move (reader), readAheadThread);
    }

    // Released only once the source that owns it exists.
    auto source = std::make_unique<SectionableAudioFormatReaderSource> (reader.get(), true);
    reader.release();
    return source;
}

void DevuvuduzavAudioProcessor::installInput (OpenedInput& newInput, const juce::File& file, ReplacedInput& replaced)
{
    auto envelopes = getEnvelopes();

    for (size_t i = 0; i < envelopes.size(); ++i)
        replaced.envelopes[i] = *envelopes[i];

    replaced.path = inputFilePath;
    replaced.selectionStart = selectionStart;
    replaced.selectionEnd = selectionEnd;
    replaced.inputLoaded = inputLoaded;
    replaced.engineFileRate = extractor.getFileSampleRate();
    replaced.previewPosition = readerSource != nullptr ? readerSource->getNextReadPosition() : 0;
    replaced.previewPlaying = transportSource.isPlaying();
    auto newPath = file.getFullPathName();

    const ProcessingSuspension::Scope suspended (suspension);

    // The preview lets go of the old source before it is replaced.
    auto& newReaderSource = newInput.previewSource;
    transportSource.setSource (newReaderSource.get(), newReaderSource->getAudioFormatReader()->sampleRate);

    // Nothing below throws.
    replaced.installed = true;
    replaced.readerSource = std::move (readerSource);
    readerSource = std::move (newReaderSource);
    replaced.inputSource = std::move (inputSource);
    inputSource = std::move (newInput.source);
    inputFilePath = std::move (newPath);
    replaced.extractionOutput = std::move (extractionOutputBuffer);
    replaced.playback = std::move (playbackBuffer);
    replaced.hadSound = synth.getNumSounds() > 0;
}

void DevuvuduzavAudioProcessor::restoreInput (ReplacedInput& replaced) noexcept
{
    if (! replaced.installed)
        return;

    {
        const ProcessingSuspension::Scope suspended (suspension);

        try
        {
            if (replaced.readerSource != nullptr)
            {
                transportSource.setSource (replaced.readerSource.get(),
                                           replaced.readerSource->getAudioFormatReader()->sampleRate);
                transportSource.setSection (replaced.previewPosition, replaced.readerSource->getSectionEnd());

                if (replaced.previewPlaying)
                    transportSource.start();
            }
            else
            {
                transportSource.setSource (nullptr, 0.0);
            }
        }
        catch (...)
        {
            // Detaching allocates nothing: the preview never keeps a source that goes.
            transportSource.setSource (nullptr, 0.0);
        }

        readerSource = std::move (replaced.readerSource);
        extractionOutputBuffer = std::move (replaced.extractionOutput);
        playbackBuffer = std::move (replaced.playback);

        if (replaced.hadSound && synth.getNumSounds() == 0)
        {
            try
            {
                synth.addSound (new SampSound());
            }
            catch (...)
            {
            }
        }
    }

    inputSource = std::move (replaced.inputSource);
    inputFilePath = std::move (replaced.path);
    selectionStart = replaced.selectionStart;
    selectionEnd = replaced.selectionEnd;
    inputLoaded = replaced.inputLoaded;

    auto envelopes = getEnvelopes();

    for (size_t i = 0; i < envelopes.size(); ++i)
        *envelopes[i] = std::move (replaced.envelopes[i]);

    // The engine gets its previous reader back (or none, as it had), not the previous path
    // opened again: that may name another file by now. The reader goes first, as it brings
    // its own rate; the rate the engine had comes after it.
    try
    {
        if (replaced.engineReaderReplaced)
        {
            extractor.setReader (std::move (replaced.engineReader));
            replaced.engineReaderReplaced = false;
        }

        extractor.setFileSampleRate (replaced.engineFileRate);
    }
    catch (...)
    {
        // Only the file's own reader can be trusted; none at all is the safe fallback.
        if (replaced.engineReaderReplaced)
            extractor.clearFile();
    }
}

void DevuvuduzavAudioProcessor::handleInputFileLoaded (std::unique_ptr<juce::AudioFormatReader> engineReader,
                                                       ReplacedInput& replaced)
{
    if (readerSource == nullptr)
        return;

    const auto& reader = *readerSource->getAudioFormatReader();
    const auto newRate = reader.sampleRate;

    // New rate over the previous one: every breakpoint keeps its time, every table its duration.
    const auto factor = newRate / extractor.getFileSampleRate();

    // Only a state's tables, set for its own file but read with one of a lower rate (or none),
    // can outlast the longest result; the next file's rate must not stretch them past what
    // the processor can load again.
    for (auto* envelope : getEnvelopes())
        envelope->scale (factor, maximumStateEnvelopeLength);

    // The rate goes first: the engine reads it once at the start of a job. The engine's
    // reader reads the file that the preview plays; the one it replaces is kept until the
    // load has finished.
    extractor.setFileSampleRate (newRate);
    replaced.engineReader = extractor.setReader (std::move (engineReader));
    replaced.engineReaderReplaced = true;

    {
        // The audio callback reads the result and the sampler.
        const ProcessingSuspension::Scope suspended (suspension);
        extractionOutputBuffer = juce::AudioBuffer<float>();
        playbackBuffer = juce::AudioBuffer<float>();
        synth.clearSounds();
    }

    inputLoaded = true;

    const auto first150ms = static_cast<juce::int64> (newRate * 150.0 / 1000.0);
    selectionStart = 0;
    selectionEnd = static_cast<int> (juce::jmin (reader.lengthInSamples - 1, first150ms));

    stateBroadcaster.sendChangeMessage();
    startExtraction();
}

void DevuvuduzavAudioProcessor::startExtraction()
{
    extractor.extract (selectionStart, selectionEnd, smoothReleaseEnabled, stereoOutputEnabled,
                       mixEnvelopeEnabled, mixEnvelope,
                       sensitivityEnvelopeEnabled, sensitivityEnvelope,
                       noiseEnvelopeEnabled, noiseEnvelope,
                       tonalEnvelopeEnabled, tonalEnvelope,
                       pitchEnvelopeEnabled, pitchEnvelope,
                       amplitudeEnvelopeEnabled, amplitudeEnvelope,
                       level);
}

void DevuvuduzavAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    {
        const ProcessingSuspension::Scope suspended (suspension);

        const auto status = extractor.getStatus();
        extractionSucceeded = status.success;
        extractionMessage = status.message;

        if (status.success)
        {
            extractionOutputBuffer = extractor.getResult();
            playbackBuffer = extractor.getResampledResult();
            analysedRegionBuffer = extractor.getAnalysedRegion();

            // An empty table cannot be rendered; a successful result is never empty, but if
            // one were, the envelopes keep their length.
            if (const auto length = extractionOutputBuffer.getNumSamples(); length > 0)
                for (auto* envelope : getEnvelopes())
                    resizeEnvelope (*envelope, length);

            synth.clearVoices();
            synth.addVoice (new SampVoice (playbackBuffer));
            synth.clearSounds();
            synth.addSound (new SampSound());
        }
        else
        {
            synth.clearVoices();
            synth.clearSounds();
        }
    }

    resultBroadcaster.sendChangeMessage();
}

void DevuvuduzavAudioProcessor::playOutput()
{
    // Waits until the audio callback has faded the preview out.
    transportSource.stop();

    const juce::ScopedLock sl (synth.getLock());

    // Started directly, not as a note: only a note-off of the last MIDI note cuts it.
    if (auto* voice = synth.getVoice (0))
        voice->startNote (60, 60.0f, synth.getSound (0).get(), 0);
}

void DevuvuduzavAudioProcessor::playInputSelection()
{
    stopOutput();

    // A long input is read ahead: have the selection's start ready, as the audio
    // thread plays silence rather than wait for it.
    if (readerSource != nullptr)
        if (auto* readAhead = dynamic_cast<ReadAheadAudioFormatReader*> (readerSource->getAudioFormatReader()))
            readAhead->prefill (selectionStart, prefillTimeoutMs);

    transportSource.setSection (selectionStart, selectionEnd);
    transportSource.start();
}

void DevuvuduzavAudioProcessor::stopOutput()
{
    const juce::ScopedLock sl (synth.getLock());

    if (auto* voice = synth.getVoice (0))
        voice->stopNote (60.0f, false);
}

double DevuvuduzavAudioProcessor::getInputSampleRate() const
{
    return readerSource != nullptr ? readerSource->getAudioFormatReader()->sampleRate : 0.0;
}

juce::int64 DevuvuduzavAudioProcessor::getInputLengthInSamples() const
{
    return readerSource != nullptr ? readerSource->getAudioFormatReader()->lengthInSamples : 0;
}

juce::String DevuvuduzavAudioProcessor::getAudioFileWildcard() const
{
    return formatManager.getWildcardForAllFormats();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DevuvuduzavAudioProcessor();
}
