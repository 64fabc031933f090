#include "extraction/Extractor.h"

#include "extraction/AmplitudeShaping.h"
#include "extraction/BufferOperations.h"
#include "extraction/CutoffCurve.h"
#include "extraction/HalfPeriods.h"
#include "extraction/OnsetFunction.h"
#include "extraction/OnsetPick.h"
#include "extraction/Resampling.h"
#include "extraction/ResidualSeparation.h"
#include "extraction/ResultShaping.h"
#include "extraction/ResynthesisCurves.h"
#include "extraction/TailLimiter.h"

#include <stdexcept>

namespace
{
// The stages' own findings, reported to the user.
const juce::String selectionTooShort ("the selected area is too short");
const juce::String notEnoughInformation ("not enough information to generate kick drum");

// A buffer of the given channels holding samples [from, to) of the region; channel c is the
// region's channel c modulo its channel count.
juce::AudioBuffer<float> copyRange (const juce::AudioBuffer<float>& region, int numChannels, int from, int to)
{
    juce::AudioBuffer<float> copy (numChannels, to - from);

    for (int channel = 0; channel < numChannels; ++channel)
        copy.copyFrom (channel, 0, region, channel % region.getNumChannels(), from, to - from);

    return copy;
}

// Every channel replaced by the mean of all of them.
juce::AudioBuffer<float> meanOfChannels (const juce::AudioBuffer<float>& buffer)
{
    juce::AudioBuffer<float> mean (buffer.getNumChannels(), buffer.getNumSamples());
    mean.clear();
    mixDownToMono (buffer, mean);
    return mean;
}

// Onset and onset peak of the analysed region, from the spectral onset function of the
// first difference of the peak-normalised region.
OnsetPosition findOnset (const juce::AudioBuffer<float>& region, int sampleRate)
{
    juce::AudioBuffer<float> normalised (region);
    normaliseToPeak (normalised);

    juce::AudioBuffer<float> difference;
    firstDifference (normalised, difference);

    // Both channels of the mono mix hold the same mean and only channel 0 is picked from,
    // so one channel is analysed.
    juce::AudioBuffer<float> mono (1, difference.getNumSamples());
    mono.clear();
    mixDownToMono (difference, mono);

    juce::AudioBuffer<float> onsetFunction;
    computeOnsetFunction (mono, sampleRate, onsetFunction);
    return pickOnset (onsetFunction);
}

// The per-sample step curve: each amplitude repeated for the length of its half-period.
std::vector<double> repeatPerSample (const std::vector<int>& halfPeriods, const std::vector<double>& amplitudes)
{
    std::vector<double> curve;

    for (size_t j = 0; j < halfPeriods.size(); ++j)
        curve.insert (curve.end(), static_cast<size_t> (juce::jmax (0, halfPeriods[j])), amplitudes.at (j));

    return curve;
}

// Adds a part to the result channel by channel over the shorter of the two lengths.
void addPart (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& part)
{
    const int length = juce::jmin (destination.getNumSamples(), part.getNumSamples());
    const int channels = juce::jmin (destination.getNumChannels(), part.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
        destination.addFrom (channel, 0, part, channel, 0, length);
}
}

void Extractor::extractKick (int start, int end, bool keepStartPosition, bool smoothRelease, bool stereo,
                             bool mixEnabled, Envelope mix,
                             bool sensitivityEnabled, Envelope sensitivity,
                             bool noiseEnabled, Envelope noise,
                             bool tonalEnabled, Envelope tonal,
                             bool /*pitchEnabled*/, Envelope /*pitch*/,
                             bool amplitudeEnabled, Envelope amplitude,
                             double gainDecibels)
{
    const double sampleRate = fileSampleRate.load();
    const int sampleRateInt = static_cast<int> (sampleRate);
    const double rateFactor = sampleRate / 44100.0;

    if (! (sampleRate > 0.0))
        throw std::invalid_argument ("no sample rate");

    if (inputBuffer.getNumChannels() == 0 || start < 0 || start >= end || end > inputBuffer.getNumSamples())
        throw std::out_of_range ("selection outside the region read");

    // Between stages the job gives way to the engine's destruction, without a status.
    const auto abandoned = [this] { return threadShouldExit(); };

    // 1. Mono input and start.
    juce::AudioBuffer<float> mono (1, inputBuffer.getNumSamples());
    mono.clear();
    mixDownToMono (inputBuffer, mono);

    if (! keepStartPosition)
        start = snapToZeroCrossing (mono, start);

    // 2. End and the shortness test.
    const int crossfadeLength = static_cast<int> (sampleRateInt * 0.02);
    const int crossfadeStart = start + static_cast<int> (sampleRateInt * 0.09);

    // The mono region tail-limited, searched for the end; the same limiting serves the
    // selection in stage 6.
    TailLimiter tailLimiter (mono, sampleRate, start);
    // A selection that ends at the file's end has no sample at `end` to test for a sign
    // change; the search starts at the last sample read instead.
    const int endSnap = tailLimiter.snapEnd (crossfadeStart, crossfadeLength, juce::jmin (end, mono.getNumSamples() - 1));

    if (endSnap - start < static_cast<int> (sampleRate * 8.0 / 1000.0))
    {
        setStatus ({ false, selectionTooShort });
        return;
    }

    if (abandoned())
        return;

    // 3. Onset. The analysed region, like the result buffers below, lives in the engine's
    // working memory and is swapped into its result, which leaves the previous result's memory
    // for the next extraction.
    auto& analysed = analysedBuffer;
    analysed.setSize (2, end - start, false, false, true);

    for (int channel = 0; channel < 2; ++channel)
        analysed.copyFrom (channel, 0, inputBuffer, channel % inputBuffer.getNumChannels(), start, end - start);

    const auto onsetPosition = findOnset (analysed, sampleRateInt);
    const int onset = onsetPosition.onset;

    if (abandoned())
        return;

    // 4. Cutoff curve, over the analysed region and up to its last breakpoint.
    // Each stage reads its envelope at a length the request fixes, so that the kick does not
    // depend on the length a previous result left the tables at.
    sensitivity.resize (cutoffCurveLength (onsetPosition.peak, sampleRate, analysed.getNumSamples()));
    const auto cutoffCurve = buildCutoffCurve (onsetPosition.peak, sampleRate, sensitivityEnabled, sensitivity);

    // 5. Filtered region, and the mono selection of stage 6 filtered alongside it: both follow
    // the same curve, so they share the filter's coefficients and lanes.
    auto fundamental = copyRange (mono, 1, start, endSnap);
    tailLimiter.limitSelection (fundamental, crossfadeStart + onset, crossfadeLength);

    juce::AudioBuffer<float> filtered, fundamentalFiltered;
    repeatTrackingLowPass ({ &analysed, &fundamental }, { &filtered, &fundamentalFiltered }, cutoffCurve);

    if (abandoned())
        return;

    // 6. Half-periods.
    const int releaseCount = smoothRelease ? 4 : 1;
    auto halfPeriods = findHalfPeriods (fundamentalFiltered, onset, rateFactor);

    if (halfPeriods.empty())
    {
        setStatus ({ false, notEnoughInformation });
        return;
    }

    smoothHalfPeriods (halfPeriods, onset, rateFactor);
    appendMeanHalfPeriods (halfPeriods, releaseCount);

    if (abandoned())
        return;

    // 7. Frequency curve.
    auto stepFrequency = halfPeriodsToFrequency (halfPeriods);
    crossfadeAtBoundaries (halfPeriods, stepFrequency);

    juce::AudioBuffer<float> bandPassed;
    trackingBandPass (fundamentalFiltered, bandPassed, stepFrequency);

    auto trackedHalfPeriods = findHalfPeriods (bandPassed, onset, rateFactor);

    if (trackedHalfPeriods.empty())
    {
        setStatus ({ false, notEnoughInformation });
        return;
    }

    appendMeanHalfPeriods (trackedHalfPeriods, releaseCount);
    trackedHalfPeriods = smoothHalfPeriodsAfterOnset (trackedHalfPeriods, onset, sampleRateInt, 2.0);

    auto frequency = smoothFrequencyCurve (trackedHalfPeriods);
    frequency = averageFrequencyAfterOnset (frequency, onset, sampleRateInt, 2.0);

    if (abandoned())
        return;

    // 8. Amplitude curve.
    auto amplitudes = measureCycleAmplitudes (bandPassed, trackedHalfPeriods, releaseCount, rateFactor);
    smoothCycleAmplitudes (amplitudes, trackedHalfPeriods, rateFactor);
    amplitudes.insert (amplitudes.end(), static_cast<size_t> (releaseCount), 0.0);
    attenuateLongHalfPeriods (trackedHalfPeriods, amplitudes, rateFactor);

    auto amplitudeCurve = repeatPerSample (trackedHalfPeriods, amplitudes);
    expandAmplitudeCurve (trackedHalfPeriods, amplitudeCurve, releaseCount);

    // 9. Sine.
    synthesizeSine (frequency, amplitudeCurve, 0.0);

    if (! polarityMatches (filtered, tonalBuffer, sampleRateInt))
        tonalBuffer.applyGain (-1.0f);

    if (abandoned())
        return;

    // 10. Stereo or mono.
    if (! stereo)
        filtered = meanOfChannels (filtered);

    // 11. Mix.
    mix.resize (tonalBuffer.getNumSamples());

    auto& output = outputBuffer;

    if (mixEnabled)
    {
        output.setSize (filtered.getNumChannels(), tonalBuffer.getNumSamples(), false, false, true);
        blendWithEnvelope (tonalBuffer, filtered, output, mix);
    }
    else
    {
        output.makeCopyOf (tonalBuffer, true);
    }

    if (abandoned())
        return;

    // 12. Residual parts, their envelopes over the result's length (stage 13 lengthens a short
    // result to the minimum).
    const int minimumLength = static_cast<int> (sampleRate * 180.0 / 1000.0);
    const int resultLength = juce::jmax (output.getNumSamples(), minimumLength);

    if (noiseEnabled || tonalEnabled)
    {
        noise.resize (resultLength);
        tonal.resize (resultLength);

        // The residual and the parts live in the engine's working memory.
        auto& residual = residualBuffer;
        const int residualLength = juce::jmin (output.getNumSamples(), analysed.getNumSamples());
        residual.setSize (juce::jmin (output.getNumChannels(), analysed.getNumChannels()), residualLength, false, false, true);
        subtractBuffers (stereo ? analysed : meanOfChannels (analysed), output, residual, residualLength);

        auto& noisePart = noisePartBuffer;
        auto& tonalPart = tonalPartBuffer;
        separateTonalAndNoise (residual, sampleRateInt, noisePart, tonalPart, noise, tonal, separationScratch);

        if (abandoned())
            return;

        if (noiseEnabled)
        {
            applyEnvelopeGain (noisePart, noise.values, residualGainCurve);
            addPart (output, noisePart);
        }

        if (tonalEnabled)
        {
            applyEnvelopeGain (tonalPart, tonal.values, residualGainCurve);
            addPart (output, tonalPart);
        }
    }

    // 13. Shaping and level.
    fadeInBeforeOnset (output, onset);
    extendWithSilence (output, minimumLength);

    if (output.getMagnitude (0, output.getNumSamples()) > 1.0f)
    {
        levelPeaks (output);
        limitToUnitPeak (output);
    }

    if (amplitudeEnabled)
    {
        amplitude.resize (resultLength);
        const auto curve = smoothAmplitudeEnvelope (amplitude.values,
                                                    amplitudeTimeConstant (onset, sampleRate),
                                                    sampleRate);
        applyEnvelopeGain (output, curve, amplitudeGainCurve);
    }

    applyOutputGain (output, gainDecibels);

    if (abandoned())
        return;

    // 14. Hand-over.
    auto& resampled = resampledBuffer;
    resampled.makeCopyOf (output, true);
    const double hostRate = hostSampleRate.load();

    if (sampleRate != hostRate)
        resampleBuffer (resampled, sampleRate, hostRate, resamplerCache);

    swapIntoResults (analysed, output, resampled);
    setStatus ({ true, {} });
}
