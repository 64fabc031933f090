#pragma once

#include "plugin/SectionableAudioFormatReaderSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// Plays a section of a reader source at the host's rate: converts from the file's rate,
// starts and stops on requests from the message thread, fades out over 256 samples after
// a stop and stops by itself at the section end or the end of the file. No read-ahead:
// the reader is read on the audio thread, one block at a time.
class SectionableAudioTransportSource : public juce::PositionableAudioSource,
                                        public juce::ChangeBroadcaster
{
public:
    SectionableAudioTransportSource();
    ~SectionableAudioTransportSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double newSampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

    // Installs a source (not owned) that delivers samples at sourceSampleRate; a rate of 0
    // plays it unconverted. Any installed source stops playing.
    void setSource (juce::PositionableAudioSource* newSource, double sourceSampleRateToCorrectFor);

    juce::PositionableAudioSource* getSource() const noexcept { return source; }
    double getSourceSampleRate() const noexcept { return sourceSampleRate; }

    void start();
    void stop();
    bool isPlaying() const noexcept { return playing.load(); }

    // Start and end of the section in reader samples; the resampler restarts from there.
    void setSection (juce::int64 start, juce::int64 end);

private:
    void releaseMasterResources();
    bool hasStreamFinished() const;

    juce::PositionableAudioSource* source = nullptr;
    // The same object seen as a reader source with a section, or null for any other source.
    SectionableAudioFormatReaderSource* sectionSource = nullptr;
    std::unique_ptr<juce::ResamplingAudioSource> resamplerSource;
    juce::AudioSource* masterSource = nullptr;
    juce::CriticalSection callbackLock;
    float gain = 1.0f, lastGain = 1.0f;
    std::atomic<bool> playing { false }, stopped { true };
    double sampleRate = 44100.0, sourceSampleRate = 0.0;
    int blockSize = 128;
    bool isPrepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionableAudioTransportSource)
};
