#pragma once

#include "extraction/Envelope.h"
#include "extraction/ExtractionParameters.h"
#include "extraction/ExtractionStatus.h"
#include "extraction/Resampling.h"
#include "extraction/SeparationScratch.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The extraction engine: holds the input file's reader, the two sample rates, the last
// request, the working buffers, the three results and the status, each group under its
// own lock, and runs one extraction at a time on its own thread.
class Extractor : public juce::Thread,
                  public juce::ChangeBroadcaster
{
public:
    Extractor();
    ~Extractor() override;

    void run() override;

    //==============================================================================
    // Requests and the input file (message thread).
    void extract (int startSample, int endSample, bool smoothRelease, bool stereo,
                  bool mixEnabled, Envelope mixEnvelope,
                  bool sensitivityEnabled, Envelope sensitivityEnvelope,
                  bool noiseEnabled, Envelope noiseEnvelope,
                  bool tonalEnabled, Envelope tonalEnvelope,
                  bool pitchEnabled, Envelope pitchEnvelope,
                  bool amplitudeEnabled, Envelope amplitudeEnvelope,
                  double gainDecibels);
    void setParameters (ExtractionParameters newParameters);
    ExtractionParameters getParameters() const;
    // Opens the file for the engine alone. The processor gives it a reader of the file it
    // opened itself instead (setReader), so that both read the same file.
    void setFile (const juce::File& file);
    // Takes the input file's reader once no job runs (null: no reader), and gives back the
    // one it replaces, so that a load that fails later can give it back. With a reader the
    // file rate becomes its rate.
    std::unique_ptr<juce::AudioFormatReader> setReader (std::unique_ptr<juce::AudioFormatReader> newReader);
    // Drops the reader (once no job runs), so that no request reaches a file that was refused.
    void clearFile();
    void waitWhileBusy();
    void loadRegion (int from, int to);

    //==============================================================================
    // Rates and flags.
    bool hasReader() const;
    bool isBusy() const noexcept { return busy.load(); }
    bool isWorkPending() const noexcept { return workPending.load(); }
    // Waits until no job runs: a job works at one rate from its start to its end.
    void setFileSampleRate (double newRate);
    double getFileSampleRate() const noexcept { return fileSampleRate; }
    void setHostSampleRate (double newRate) noexcept { hostSampleRate = newRate; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }

    //==============================================================================
    // Status and results, each copied or assigned under its own lock.
    void setStatus (ExtractionStatus newStatus);
    ExtractionStatus getStatus() const;
    void setAnalysedRegion (juce::AudioBuffer<float> buffer);
    void setResult (juce::AudioBuffer<float> buffer);
    void setResampledResult (juce::AudioBuffer<float> buffer);
    juce::AudioBuffer<float> getAnalysedRegion() const;
    juce::AudioBuffer<float> getResult() const;
    juce::AudioBuffer<float> getResampledResult() const;

    //==============================================================================
    // The extraction and its stages that read the engine's rates or its sine buffer.
    // extractKick works on inputBuffer, with 0 <= start < end <= its length (otherwise it
    // throws std::out_of_range); it ends with the results and a status, a failure status, or
    // an error. Between its stages it gives way to the thread's exit request, leaving no status.
    void extractKick (int start, int end, bool keepStartPosition, bool smoothRelease, bool stereo,
                      bool mixEnabled, Envelope mix,
                      bool sensitivityEnabled, Envelope sensitivity,
                      bool noiseEnabled, Envelope noise,
                      bool tonalEnabled, Envelope tonal,
                      bool pitchEnabled, Envelope pitch,
                      bool amplitudeEnabled, Envelope amplitude,
                      double gainDecibels);

    // Readies the extraction's working state for the next one. The job loop calls it once a
    // result is out, so that the next result does not wait for this work.
    void prepareForNextExtraction();

    // Zero-phase tracking filters along a per-sample curve (Hz) at the file's rate.
    // Input and output may be the same buffer.
    void trackingLowPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                          const std::vector<double>& cutoffCurve) const;
    void trackingBandPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           const std::vector<double>& frequencyCurve) const;
    void repeatTrackingLowPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                const std::vector<double>& cutoffCurve) const;
    // The same for several buffers at once, each input into the output of the same index (an
    // output may be its own input, not another one); the buffers may differ in length and
    // channel count. Their channels share the filter's lanes, so that several buffers cost
    // little more than one.
    void repeatTrackingLowPass (const std::vector<const juce::AudioBuffer<float>*>& inputs,
                                const std::vector<juce::AudioBuffer<float>*>& outputs,
                                const std::vector<double>& cutoffCurve) const;
    void levelPeaks (juce::AudioBuffer<float>& buffer) const;
    static void levelChannel (juce::AudioBuffer<float>& buffer, int channel, double sampleRate);

    // Half-period tracking.
    std::vector<int> findHalfPeriods (const juce::AudioBuffer<float>& buffer, int onset, double rateFactor) const;
    std::vector<int> cleanHalfPeriods (const std::vector<int>& boundaries, int onset, double rateFactor) const;

    // Re-synthesis.
    std::vector<double> halfPeriodsToFrequency (const std::vector<int>& halfPeriods) const;
    std::vector<double> smoothFrequencyCurve (const std::vector<int>& halfPeriods) const;
    void synthesizeSine (const std::vector<double>& frequencyCurve, const std::vector<double>& amplitudeCurve,
                         double initialPhase);
    const juce::AudioBuffer<float>& getTonalBuffer() const noexcept { return tonalBuffer; }

    // Residual separation into a noise-like and a tonal part.
    void separateTonalAndNoise (const juce::AudioBuffer<float>& residual, int sampleRate,
                                juce::AudioBuffer<float>& noiseOut, juce::AudioBuffer<float>& tonalOut,
                                const Envelope& noiseEnvelope, const Envelope& tonalEnvelope) const;

private:
    // The separation with the caller's working memory.
    void separateTonalAndNoise (const juce::AudioBuffer<float>& residual, int sampleRate,
                                juce::AudioBuffer<float>& noiseOut, juce::AudioBuffer<float>& tonalOut,
                                const Envelope& noiseEnvelope, const Envelope& tonalEnvelope,
                                SeparationScratch& scratch) const;

    // Hands the finished buffers over as the three results, each under its own hold of the
    // result lock; the buffers are left with the previous results' memory.
    void swapIntoResults (juce::AudioBuffer<float>& analysed, juce::AudioBuffer<float>& output,
                          juce::AudioBuffer<float>& resampled);

    // One job of the thread's loop: reads the requested region and runs the extraction.
    void runJob();
    void whileIdle (const std::function<void()>& change);
    // Reads file samples [from, to) into inputBuffer under readerLock, with non-finite samples
    // silenced; false without a reader or when the reader fails.
    bool readRegion (juce::int64 from, juce::int64 to);

    std::atomic<bool> workPending { false };
    // Written on the message thread, read whole by the extraction thread.
    std::atomic<double> fileSampleRate { 44100.0 };
    std::atomic<double> hostSampleRate { 44100.0 };
    ExtractionParameters parameters;
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> tonalBuffer;
    // Working memory of the extraction thread, kept between extractions (see SeparationScratch).
    juce::AudioBuffer<float> analysedBuffer, outputBuffer, resampledBuffer;
    juce::AudioBuffer<float> residualBuffer, noisePartBuffer, tonalPartBuffer;
    SeparationScratch separationScratch;
    ResamplerCache resamplerCache;
    juce::AudioBuffer<float> analysedRegion, result, resampledResult;
    ExtractionStatus status;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::CriticalSection readerLock, resultLock, parameterLock, statusLock;
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Extractor)
};
