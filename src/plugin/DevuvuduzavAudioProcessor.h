#pragma once

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/MemoryAudioFormatReader.h"
#include "extraction/Envelope.h"
#include "extraction/Extractor.h"
#include "plugin/ProcessingSuspension.h"
#include "plugin/SampSynthesiser.h"
#include "plugin/SectionableAudioFormatReaderSource.h"
#include "plugin/SectionableAudioTransportSource.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The plug-in's audio processor: owns the input file and its selection, the options, the
// six envelopes, the extraction engine and its results, the input preview and the sampler.
// The editor reads and writes the plain members below directly, on the message thread.
class DevuvuduzavAudioProcessor : public juce::AudioProcessor,
                                  public juce::ChangeListener
{
public:
    DevuvuduzavAudioProcessor();
    ~DevuvuduzavAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The engine's change message: takes the outcome of an extraction over.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Input loading, extraction requests and auditioning (message thread).
    // False when the file was refused, with the reason in inputRefusal; then nothing changed.
    bool loadInputFile (const juce::File& file);
    // The open dialog's result: loads it, and announces a refusal on refusalBroadcaster.
    void loadChosenInputFile (const juce::File& file);
    void startExtraction();
    void playOutput();
    void playInputSelection();
    void stopOutput();

    bool hasInputFile() const noexcept { return readerSource != nullptr; }
    double getInputSampleRate() const;
    juce::int64 getInputLengthInSamples() const;
    juce::String getAudioFileWildcard() const;
    // The input file as it was opened, for readers of it (the editor's overview) that must
    // read what the preview and the engine read; null without an input file.
    std::shared_ptr<const InputFileSource> getInputSource() const noexcept { return inputSource; }

    //==============================================================================
    // The result as a WAV file, and the open and save dialogs (message thread).
    void saveOutputToFile (const juce::File& file);
    void chooseInputFileAndLoad();
    void chooseOutputFileAndSave();
    // Where the save dialog starts: a free name beside the input file, with its extension.
    juce::File getSaveDialogStartFile() const;

    // The longest envelope table a saved state may ask for; a longer one fails the load
    // instead of allocating without bound. The envelopes keep their durations across files,
    // so no table outlasts the 1 s defaults or the longest result. The engine analyses at
    // most 1.55 s (a 1.5 s selection whose end may snap 50 ms on). The half-periods it tracks
    // cover that at most and the release adds at most four means of the last two: 3 x 1.55 s,
    // which the averaging after the onset less than doubles. A single half-period found
    // counts twice, and with its release makes six equal ones. So no result is longer than
    // 6 x 1.55 s = 9.3 s: 9,300,000 entries at the highest input rate (74 MB a table).
    static constexpr int longestResultMilliseconds = 6 * (1500 + 50);
    static constexpr int maximumStateEnvelopeLength
        = static_cast<int> (longestResultMilliseconds * (highestInputSampleRate / 1000.0));
    static const juce::String badStateMessage;

    //==============================================================================
    // Announces that an extraction outcome was taken over.
    juce::ChangeBroadcaster resultBroadcaster;
    // Announces that an input file or a saved state was loaded.
    juce::ChangeBroadcaster stateBroadcaster;
    // Announces that the file chosen in the open dialog was refused.
    juce::ChangeBroadcaster refusalBroadcaster;

    // The analysed input region and the kick at the file's rate, as the last successful
    // extraction left them, and the kick at the host's rate that the sampler plays.
    juce::AudioBuffer<float> analysedRegionBuffer;
    juce::AudioBuffer<float> extractionOutputBuffer;
    juce::AudioBuffer<float> playbackBuffer;

    // The selection, in input-file samples.
    int selectionStart = 0;
    int selectionEnd = 0;

    bool smoothReleaseEnabled = true;
    bool stereoOutputEnabled = true;

    Envelope mixEnvelope, sensitivityEnvelope, noiseEnvelope, tonalEnvelope, pitchEnvelope, amplitudeEnvelope;
    bool mixEnvelopeEnabled = true;
    bool sensitivityEnvelopeEnabled = true;
    bool noiseEnvelopeEnabled = false;
    bool tonalEnvelopeEnabled = false;
    bool pitchEnvelopeEnabled = false;
    bool amplitudeEnvelopeEnabled = false;

    // Output gain in dB.
    double level = 0.0;

    bool inputLoaded = false;

    // The editor's last size; 0 asks for its default size.
    int editorWidth = 0;
    int editorHeight = 0;

    juce::String stateErrorMessage;
    bool playOutputOnChange = true;
    double lastSampleRate = 44100.0;
    juce::String inputFilePath;
    // Why the last input file was refused ("could not read this file", "too many
    // channels", ...); empty after a file was loaded.
    juce::String inputRefusal;

    // The last extraction status taken over.
    bool extractionSucceeded = false;
    juce::String extractionMessage;

    juce::AudioFormatManager formatManager;
    // Inputs of more samples than this (over all channels) are not decoded into memory but
    // read ahead on readAheadThread.
    juce::int64 largestDecodedInput = MemoryAudioFormatReader::maximumDecodedSamples;
    // Declared before the reader source: its read-ahead must not outlive the thread.
    juce::TimeSliceThread readAheadThread { "zazirovir read-ahead" };
    std::unique_ptr<SectionableAudioFormatReaderSource> readerSource;
    // The open file that readerSource and the engine read.
    std::shared_ptr<const InputFileSource> inputSource;
    SectionableAudioTransportSource transportSource;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Extractor extractor;
    SampSynthesiser synth;

private:
    // The six envelopes in their order: mix, sensitivity, noise, tonal, pitch, amplitude.
    std::array<Envelope*, 6> getEnvelopes() noexcept
    {
        return { &mixEnvelope, &sensitivityEnvelope, &noiseEnvelope, &tonalEnvelope, &pitchEnvelope, &amplitudeEnvelope };
    }

    void initialiseDefaultEnvelopes();

    // What loading a file replaces, kept until the load has finished so that a fault
    // part-way through can put it back.
    struct ReplacedInput
    {
        bool installed = false;
        std::unique_ptr<SectionableAudioFormatReaderSource> readerSource;
        std::shared_ptr<const InputFileSource> inputSource;
        // The engine's reader, once the new file's has taken its place.
        bool engineReaderReplaced = false;
        std::unique_ptr<juce::AudioFormatReader> engineReader;
        juce::int64 previewPosition = 0;
        bool previewPlaying = false;
        juce::String path;
        int selectionStart = 0, selectionEnd = 0;
        bool inputLoaded = false;
        std::array<Envelope, 6> envelopes;
        double engineFileRate = 0.0;
        juce::AudioBuffer<float> extractionOutput, playback;
        bool hadSound = false;
    };

    // A file opened once, with a reader of it for the preview and another for the engine.
    struct OpenedInput
    {
        std::unique_ptr<SectionableAudioFormatReaderSource> previewSource;
        std::unique_ptr<juce::AudioFormatReader> engineReader;
        std::shared_ptr<const InputFileSource> source;
    };

    // Opens a file for the preview and the engine. The preview's reader reads only memory on
    // the audio thread: the file is decoded into memory, or read ahead on a background
    // thread, whatever its format. previewSource is null, with inputRefusal set, when refused.
    OpenedInput openInput (const juce::File& file);
    std::unique_ptr<SectionableAudioFormatReaderSource> makePreviewSource (std::unique_ptr<juce::AudioFormatReader> reader);
    void installInput (OpenedInput& newInput, const juce::File& file, ReplacedInput& replaced);
    // The second half of a load, once the preview plays the new file: rescales the envelopes,
    // gives the engine its reader, drops the old result and asks for a new one.
    void handleInputFileLoaded (std::unique_ptr<juce::AudioFormatReader> engineReader, ReplacedInput& replaced);
    void restoreInput (ReplacedInput& replaced) noexcept;

    // Every suspension of processing goes through a scope of this.
    ProcessingSuspension suspension { *this };

    // Saved state.
    static void addValueChild (juce::XmlElement& parent, const juce::String& tag, bool value);
    static void addValueChild (juce::XmlElement& parent, const juce::String& tag, double value);
    static void addValueChild (juce::XmlElement& parent, const juce::String& tag, int value);
    static void addValueChild (juce::XmlElement& parent, const juce::String& tag, const juce::String& value);
    static void writeEnvelope (juce::XmlElement& element, const Envelope& envelope);
    static std::vector<EnvelopeSegment> readEnvelopeSegments (const juce::XmlElement& element);
    void applyState (const juce::XmlElement& state);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevuvuduzavAudioProcessor)
};
