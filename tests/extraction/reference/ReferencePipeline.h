/*
 * Reference kick extraction, worked through stage by stage in extractKick. It mixes the region to
 * mono and finds an onset from the spectral flux of the normalised first difference, then
 * low-passes the selection along a cutoff curve that starts at the onset peak. It measures
 * half-periods on that filtered signal, turns them into a frequency curve, band-passes along it
 * and measures again. From the second measurement it builds per-cycle amplitudes and a smoothed
 * frequency curve, synthesises a sine, and blends it with the filtered region and the separated
 * noise and tonal residual. It then fades, limits, applies the amplitude envelope and gain, and
 * resamples to the host rate. The Extraction struct carries either the failure message or the
 * three resulting buffers.
 */
#pragma once

#include "extraction/AmplitudeShaping.h"
#include "extraction/BendEnvelope.h"
#include "extraction/BufferOperations.h"
#include "extraction/CubicInterpolation.h"
#include "extraction/CutoffCurve.h"
#include "extraction/Extractor.h"
#include "extraction/HalfPeriods.h"
#include "extraction/OnsetFunction.h"
#include "extraction/OnsetPick.h"
#include "extraction/ResidualSeparation.h"
#include "extraction/ResultShaping.h"
#include "extraction/ResynthesisCurves.h"
#include "extraction/SpectralFrames.h"
#include "extraction/reference/ReferenceMedianFilter.h"
#include "extraction/reference/ReferenceResampling.h"
#include "extraction/reference/ReferenceSpectralFrames.h"
#include "extraction/reference/ReferenceTrackingFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The extraction written out stage by stage in the straightforward way: the per-window
// partial-sort median, tracking filters retuned at every sample, one JUCE transform per
// frame, the double-precision limiter, the whole buffer handed to the resampler, and the
// plain loops of the blend, the soft mask, the gains, the crossfades and the smoothing. The
// remaining steps are the engine's own operations. The engine must give the same results
// sample for sample.
namespace reference
{
// What extractKick returns. When the selection is too short or no half-periods are found, success
// stays false and only message is set. Otherwise the struct holds the two-channel analysed region,
// the result at the file's rate, and that result resampled to the host rate.
struct Extraction
{
    bool success = false;
    juce::String message;
    juce::AudioBuffer<float> analysedRegion, result, resampledResult;
};

// The lengths the envelopes' tables are read at: each rendered again over a length that the
// request fixes (the cutoff curve over the analysed region and up to its last breakpoint, the
// residual and amplitude envelopes over the result), or at the lengths the request holds them,
// which makes the kick depend on the table lengths a previous result left.
enum class TableLengths
{
    fixedByRequest,
    asRequested
};

// The envelope's breakpoints rendered over a table of the given length.
inline Envelope renderedOver (const Envelope& envelope, int length)
{
    Envelope copy;
    copy.set (length, envelope.minValue, envelope.maxValue, envelope.segments);
    return copy;
}

// The windowed-peak limiter as a vector of peaks, a vector of gains and a smoothing pass.
inline std::vector<double> limiter (const std::vector<double>& input, double sampleRate, int windowLength, int hopLength)
{
    // Windows start every hopLength samples and fill their whole span with their peak. A later
    // window overwrites the overlap, so each sample ends up with the peak of the last window
    // covering it. For example, with window 2048 and hop 512, sample 1000 takes the peak of
    // samples 512..2559.
    const auto n = input.size();
    std::vector<double> peaks (n, 0.0);

    for (size_t index = 0; index < n; index += static_cast<size_t> (hopLength))
    {
        const auto count = std::min (static_cast<size_t> (windowLength), n - index);
        double peak = 0.0;

        for (size_t i = index; i < index + count; ++i)
            peak = std::max (peak, std::abs (input[i]));

        std::fill (peaks.begin() + static_cast<std::ptrdiff_t> (index), peaks.begin() + static_cast<std::ptrdiff_t> (index + count), peak);
    }

    std::vector<double> smoothed (n);
    // One-pole coefficient for a 10 ms time constant: at 44100 Hz it is exp(-1/441), about
    // 0.99774.
    const auto a = std::exp (-1.0 / (0.01 * sampleRate));
    const auto b = std::exp (-1.0 / (0.01 * sampleRate));

    for (size_t k = 0; k < n; ++k)
    {
        // The floor keeps log10 finite for silent windows. The threshold is 0 dB, so only peaks
        // above 1.0 are reduced: a peak of 2.0 (about 6.02 dB over) gives a gain of 0.5.
        const auto level = 20.0 * std::log10 (std::max (peaks[k], 2.220446049250313e-16));
        const auto over = level - 0.0;
        const auto gain = std::pow (10.0, -(over > 0.0 ? over : 0.0) / 20.0);

        // The smoother starts at the first sample's own gain rather than ramping from unity.
        if (k == 0)
            smoothed[k] = gain;
        else if (gain > smoothed[k - 1])
            smoothed[k] = (1.0 - a) * gain + a * smoothed[k - 1];
        else
            smoothed[k] = (1.0 - b) * gain + b * smoothed[k - 1];
    }

    std::vector<double> result (n);

    for (size_t k = 0; k < n; ++k)
        result[k] = input[k] * smoothed[k];

    return result;
}

// The window is 2048 samples scaled from 44100 Hz to the file's rate, and the hop is a quarter of
// it. At 48000 Hz the window is int(2229.1) = 2229 and the hop is 2229 * 512 / 2048 = 557 after
// integer division. Each channel is limited separately in double precision.
inline void levelPeaks (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto windowLength = static_cast<int> (sampleRate * 2048.0 / 44100.0);
    const auto hopLength = static_cast<int> (static_cast<std::int64_t> (windowLength) * 512 / 2048);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        std::vector<double> input (static_cast<size_t> (buffer.getNumSamples()));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            input[static_cast<size_t> (i)] = buffer.getSample (c, i);

        const auto levelled = limiter (input, sampleRate, windowLength, hopLength);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, static_cast<float> (levelled[static_cast<size_t> (i)]));
    }
}

// Four low-pass passes retuned at every sample, with clipping between them, then levelling.
inline void repeatedLowPass (double sampleRate, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                             const std::vector<double>& cutoff)
{
    // The first pass reads input into output; the three passes after it work in place on output.
    trackingLowPass (sampleRate, input, output, cutoff);

    for (int pass = 0; pass < 3; ++pass)
    {
        clipToUnit (output);
        trackingLowPass (sampleRate, output, output, cutoff);
    }

    // Levelling follows the last pass, and no clipping comes after it.
    levelPeaks (output, sampleRate);
}

// Per channel: spectral flux of the 128 layout, cubically interpolated to one value per sample.
// Sample j reads the value at j - hop, clamped to 0, so the curve lags by one hop and its first
// hop + 1 samples repeat the first value. A channel shorter than one hop has no frames and stays
// zero.
inline juce::AudioBuffer<float> onsetFunction (const juce::AudioBuffer<float>& input, int sampleRate)
{
    const auto n = input.getNumSamples();
    const auto layout = spectralFrameLayout (sampleRate, 128);
    juce::AudioBuffer<float> output (input.getNumChannels(), n);
    output.clear();

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        Spectrogram spectrogram;
        reference::analyseSpectralFrames (input.getReadPointer (c), n, layout, spectrogram);

        if (spectrogram.numFrames == 0)
            continue;

        const auto perSample = interpolateCubic (spectralFlux (spectrogram), static_cast<size_t> (n));

        for (int j = 0; j < n; ++j)
            output.setSample (c, j, static_cast<float> (perSample.at (static_cast<size_t> (std::max (0, j - layout.hop)))));
    }

    return output;
}

// The mask is clamp((u / (u + other) - t) / (1 - t), 0, 1), where t is the threshold capped at
// 0.5. For example, u = 3, other = 1, t = 0.5 gives (0.75 - 0.5) / 0.5 = 0.5. When there are fewer
// thresholds than values, the last threshold is reused, so a single threshold serves every bin. A
// sum that is not positive, including NaN, gives 0.
inline void softMask (const std::vector<float>& other, const std::vector<float>& numerator, std::vector<float>& output,
                      const std::vector<double>& thresholds)
{
    output.resize (other.size());

    for (size_t i = 0; i < other.size(); ++i)
    {
        const float u = numerator.at (i);
        const float sum = u + other[i];

        if (! (sum > 0.0f))
        {
            output[i] = 0.0f;
            continue;
        }

        const float threshold = std::min (static_cast<float> (thresholds.at (std::min (i, thresholds.size() - 1))), 0.5f);
        output[i] = std::clamp ((u / sum - threshold) / (1.0f - threshold), 0.0f, 1.0f);
    }
}

// The separation frame by frame and bin by bin.
inline void separate (const juce::AudioBuffer<float>& residual, int sampleRate, juce::AudioBuffer<float>& noiseOut,
                      juce::AudioBuffer<float>& tonalOut, const Envelope& noiseEnvelope, const Envelope& tonalEnvelope)
{
    // Both passes use the same 1024 layout on each channel. The noise pass masks each frame
    // against its median across bins. The tonal pass masks each bin against its median across
    // frames and keeps mask times median. Each pass overlap-adds its frames into its own output.
    const int numChannels = residual.getNumChannels();
    const int n = residual.getNumSamples();
    noiseOut.setSize (numChannels, n);
    tonalOut.setSize (numChannels, n);
    noiseOut.clear();
    tonalOut.clear();

    const auto layout = spectralFrameLayout (sampleRate, 1024);
    const int d = layout.frameLength, hop = layout.hop;

    // A residual shorter than one frame leaves both outputs cleared.
    if (n < d)
        return;

    // The envelope is padded to n with its last value (0 when empty), and hop samples are dropped
    // at each end. The n - 2 * hop values left are then interpolated to one threshold per frame.
    const auto trimmed = [&] (const Envelope& envelope)
    {
        const auto padded = padToLength (envelope.values, n, envelope.values.empty() ? 0.0 : envelope.values.back());
        return std::vector<double> (padded.begin() + hop, padded.begin() + (n - hop));
    };

    // Median lengths are scaled from 51 bins and 17 frames at 48 kHz. At 44100 Hz they become 46
    // and 15, and medianFilter then shortens the even 46 to 45.
    const auto binMedianLength = static_cast<int> (sampleRate / 48000.0 * 51);
    const auto frameMedianLength = static_cast<int> (sampleRate / 48000.0 * 17);
    juce::dsp::FFT fft (layout.order);

    for (int c = 0; c < numChannels; ++c)
    {
        Spectrogram spectrogram;
        reference::analyseSpectralFrames (residual.getReadPointer (c), n, layout, spectrogram);
        const int numFrames = spectrogram.numFrames, numBins = spectrogram.numBins;
        const auto noiseThresholds = interpolateCubic (trimmed (noiseEnvelope), static_cast<size_t> (numFrames));

        for (int k = 0; k < numFrames; ++k)
        {
            const std::vector<float> values (spectrogram.frameValues (k), spectrogram.frameValues (k) + numBins);
            const auto median = reference::medianFilter (values, binMedianLength);
            std::vector<float> mask, magnitudes (values.size());
            // The noise mask uses the frame's median as numerator against the raw values, with one
            // threshold for the whole frame.
            softMask (values, median, mask, { noiseThresholds.at (static_cast<size_t> (k)) });

            for (size_t b = 0; b < values.size(); ++b)
                magnitudes[b] = values[b] * mask[b];

            // The noise pass reads frameValues before the tonal loop below overwrites them in
            // place, so it must run first.
            addSynthesisedFrame (fft, layout, magnitudes.data(), spectrogram.framePhases (k), k, noiseOut.getWritePointer (c), n);
        }

        const auto tonalThresholds = interpolateCubic (trimmed (tonalEnvelope), static_cast<size_t> (numFrames));

        for (int b = 0; b < numBins; ++b)
        {
            std::vector<float> column (static_cast<size_t> (numFrames)), mask;

            for (int k = 0; k < numFrames; ++k)
                column[static_cast<size_t> (k)] = spectrogram.frameValues (k)[b];

            const auto median = reference::medianFilter (column, frameMedianLength);
            // Here the raw column is the numerator against the time median, with one threshold per
            // frame.
            softMask (median, column, mask, tonalThresholds);

            for (int k = 0; k < numFrames; ++k)
                spectrogram.frameValues (k)[b] = mask[static_cast<size_t> (k)] * median[static_cast<size_t> (k)];
        }

        for (int k = 0; k < numFrames; ++k)
            addSynthesisedFrame (fft, layout, spectrogram.frameValues (k), spectrogram.framePhases (k), k, tonalOut.getWritePointer (c), n);
    }
}

// Raised-cosine transitions at the boundaries 1 .. lastBoundary of a half-period list.
inline void crossfade (const std::vector<int>& halfPeriods, std::vector<double>& curve, long long lastBoundary)
{
    // Boundary i is where half-period i begins. Each transition spans span samples on each side,
    // where span is the smaller of the half-length the previous transition left unused (carry) and
    // half of the current length. With {10, 8, 6}: boundary 1 at 10 has span min(5, 4) = 4 and
    // writes curve[6..13], leaving carry 4. Boundary 2 at 18 has span min(4, 3) = 3 and writes
    // curve[15..20]. A span of 0 skips that boundary.
    long long carry = halfPeriods.at (0) / 2, boundary = halfPeriods.at (0);

    for (long long i = 1; i <= lastBoundary; ++i)
    {
        const long long length = halfPeriods.at (static_cast<size_t> (i));
        const long long span = std::min (carry, length / 2);
        carry = length - span;
        const long long lo = boundary - span, count = 2 * span - 1;

        if (count >= 1)
        {
            // The end values are read before the loop overwrites the range, so the transition runs
            // between the untouched outer samples.
            const double left = curve.at (static_cast<size_t> (lo)), right = curve.at (static_cast<size_t> (boundary + span - 1));

            for (long long k = 0; k <= count; ++k)
                curve.at (static_cast<size_t> (lo + k)) = cosineInterpolate (left, right, static_cast<float> (k) / static_cast<float> (count));
        }

        boundary += length;
    }
}

inline std::vector<double> smoothAmplitude (const std::vector<double>& values, int onset, double sampleRate)
{
    // Forward then backward one-pole smoothing, with a pole that varies per index. The time
    // constant is floored at 1 microsecond so the exponent stays finite.
    const amplitudeTimeConstant timeConstant (onset, sampleRate);
    const auto pole = [&] (size_t i)
    {
        auto t = timeConstant (i);
        return std::exp (-1.0 / ((t > 1.0e-6 ? t : 1.0e-6) * sampleRate));
    };

    // The forward pass starts from the first value. The backward pass starts from the last forward
    // output and runs from size - 2 down to 0, so the last sample keeps its forward value.
    auto out = values;
    double state = out[0];

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = state = (state - out[i]) * pole (i) + out[i];

    state = out.back();

    for (size_t i = out.size() - 1; i-- > 0;)
        out[i] = state = (state - out[i]) * pole (i) + out[i];

    return out;
}

// Copies samples [from, to) into numChannels channels. Channel c reads source channel c modulo the
// source count, so a mono region is duplicated into every channel.
inline juce::AudioBuffer<float> channels (const juce::AudioBuffer<float>& region, int numChannels, int from, int to)
{
    juce::AudioBuffer<float> copy (numChannels, to - from);

    for (int c = 0; c < numChannels; ++c)
        copy.copyFrom (c, 0, region, c % region.getNumChannels(), from, to - from);

    return copy;
}

inline juce::AudioBuffer<float> meanOfChannels (const juce::AudioBuffer<float>& buffer)
{
    juce::AudioBuffer<float> mean (buffer.getNumChannels(), buffer.getNumSamples());
    mean.clear();
    mixDownToMono (buffer, mean);
    return mean;
}

// The cutoff curve from its breakpoints at 48 kHz after the onset peak, bent by the
// sensitivity, on the logarithmic scale from 50 Hz to 20 kHz.
inline std::vector<double> cutoffCurve (int onsetPeak, double sampleRate, bool sensitivityEnabled, const Envelope& requested,
                                        int regionLength, TableLengths lengths)
{
    // Eleven breakpoint frequencies; each is mapped to a cutoff position and placed at
    // cutoffBreakpointPosition (i, onsetPeak, sampleRate).
    const double frequencies[] = { 10056.177895258807, 4154.535333939073, 3644.5744707217254, 1197.3027742752415,
                                   1121.4145191809982, 891.7309192057985, 356.5368537315031, 302.69823764805903,
                                   157.26488123798583, 62.878526191497485, 50.0 };
    std::vector<EnvelopeSegment> segments;

    for (int i = 0; i < 11; ++i)
        segments.push_back ({ cutoffBreakpointPosition (i, onsetPeak, sampleRate), frequencyToCutoffPosition (frequencies[i]), 0.0 });

    const int lastBreakpoint = cutoffBreakpointPosition (10, onsetPeak, sampleRate);
    // With fixedByRequest, the sensitivity table covers both the region and the last breakpoint.
    // For example, a region of 8000 samples with the last breakpoint at 12000 gives 12001 entries.
    // The curve is rendered over the same length, so bendEnvelope gets tables of equal size.
    const auto sensitivity = lengths == TableLengths::asRequested
                                 ? requested
                                 : renderedOver (requested, std::max (regionLength, lastBreakpoint + 1));

    Envelope curve;
    curve.set (sensitivity.getLength(), 0.0, 1.0, segments);
    auto positions = sensitivityEnabled ? bendEnvelope (curve.values, 0.0, 1.0, sensitivity.values, sensitivity.minValue,
                                                        sensitivity.maxValue)
                                        : curve.values;

    // Bending and rendering work on positions, and only the final step converts them to Hz.
    for (auto& position : positions)
        position = cutoffPositionToFrequency (position);

    return positions;
}

// The extraction of the region read, with start and end counted from its first sample.
inline Extraction extractKick (const juce::AudioBuffer<float>& region, double sampleRate, double hostRate, int start, int end,
                               bool smoothRelease, bool stereo, bool mixEnabled, Envelope mix, bool sensitivityEnabled,
                               const Envelope& sensitivity, bool noiseEnabled, const Envelope& noiseRequested, bool tonalEnabled,
                               const Envelope& tonalRequested, bool amplitudeEnabled, const Envelope& amplitude, double gainDecibels,
                               TableLengths lengths = TableLengths::fixedByRequest)
{
    // Stages that need the file's rate go through this Extractor. rateFactor scales durations
    // defined at 44100 Hz: at 48000 Hz it is about 1.0884.
    Extraction extraction;
    Extractor stages; // for the stages that read the file's rate
    stages.setFileSampleRate (sampleRate);
    const int sampleRateInt = static_cast<int> (sampleRate);
    const double rateFactor = sampleRate / 44100.0;

    // 1, 2. Mono input, end and the shortness test.
    juce::AudioBuffer<float> mono (1, region.getNumSamples());
    mono.clear();
    // The mono mix covers the whole read region, not only the selection.
    mixDownToMono (region, mono);

    // A 20 ms crossfade starting 90 ms after the selection start: at 44100 Hz that is 882 samples
    // from start + 3969.
    const int crossfadeLength = static_cast<int> (sampleRateInt * 0.02);
    const int crossfadeStart = start + static_cast<int> (sampleRateInt * 0.09);
    juce::AudioBuffer<float> tailLimited (mono);
    limitTail (tailLimited, sampleRate, crossfadeStart, crossfadeLength);
    // The end is snapped on the tail-limited mono and clamped to the last sample.
    const int endSnap = snapToZeroCrossing (tailLimited, std::min (end, tailLimited.getNumSamples() - 1));

    // The minimum is 8 ms, measured to the snapped end: 352 samples at 44100 Hz.
    if (endSnap - start < static_cast<int> (sampleRate * 8.0 / 1000.0))
    {
        extraction.message = "the selected area is too short";
        return extraction;
    }

    // 3. Onset, from both channels of the mono mix of the difference.
    auto analysed = channels (region, 2, start, end);
    juce::AudioBuffer<float> normalised (analysed), difference;
    normaliseToPeak (normalised);
    firstDifference (normalised, difference);
    juce::AudioBuffer<float> differenceMono (2, difference.getNumSamples());
    differenceMono.clear();
    mixDownToMono (difference, differenceMono);
    // pickOnset yields both the onset, which places the fades and the tail limit, and the flux
    // peak, which anchors the cutoff breakpoints.
    const auto onsetPosition = pickOnset (onsetFunction (differenceMono, sampleRateInt));
    const int onset = onsetPosition.onset;

    // 4, 5. Cutoff curve and the filtered region.
    const auto cutoff = cutoffCurve (onsetPosition.peak, sampleRate, sensitivityEnabled, sensitivity, analysed.getNumSamples(),
                                     lengths);
    juce::AudioBuffer<float> filtered;
    // This two-channel filtered copy serves only the polarity test and the mix.
    repeatedLowPass (sampleRate, analysed, filtered, cutoff);

    // 6. Half-periods.
    auto fundamental = channels (mono, 1, start, endSnap);
    limitTail (fundamental, sampleRate, crossfadeStart + onset, crossfadeLength);
    juce::AudioBuffer<float> fundamentalFiltered;
    // The half-periods come from the low-passed mono selection, which ends at the snapped end.
    repeatedLowPass (sampleRate, fundamental, fundamentalFiltered, cutoff);

    // Number of mean half-periods appended as the release, which later receive zero amplitudes.
    const int releaseCount = smoothRelease ? 4 : 1;
    auto halfPeriods = stages.findHalfPeriods (fundamentalFiltered, onset, rateFactor);

    if (halfPeriods.empty())
    {
        extraction.message = "not enough information to generate kick drum";
        return extraction;
    }

    smoothHalfPeriods (halfPeriods, onset, rateFactor);
    appendMeanHalfPeriods (halfPeriods, releaseCount);

    // 7. Frequency curve.
    auto stepFrequency = stages.halfPeriodsToFrequency (halfPeriods);
    (void) stepFrequency.at (static_cast<size_t> (halfPeriods.at (0) / 2));
    (void) stepFrequency.at (static_cast<size_t> (halfPeriods.at (0) + halfPeriods.at (1) / 2));
    // The two at() reads above throw std::out_of_range if the step curve does not reach the middle
    // of the first two half-periods. Transitions then cover boundaries 1 to size - 2: with 5
    // half-periods, boundaries 1, 2 and 3 are faded and the step into the last one is left sharp.
    crossfade (halfPeriods, stepFrequency, static_cast<long long> (halfPeriods.size()) - 2);

    juce::AudioBuffer<float> bandPassed;
    // The band-pass follows the faded step frequency, and the half-periods are measured again on
    // its output.
    trackingBandPass (sampleRate, fundamentalFiltered, bandPassed, stepFrequency);
    auto tracked = stages.findHalfPeriods (bandPassed, onset, rateFactor);

    if (tracked.empty())
    {
        extraction.message = "not enough information to generate kick drum";
        return extraction;
    }

    appendMeanHalfPeriods (tracked, releaseCount);
    tracked = smoothHalfPeriodsAfterOnset (tracked, onset, sampleRateInt, 2.0);
    const auto frequency = averageFrequencyAfterOnset (stages.smoothFrequencyCurve (tracked), onset, sampleRateInt, 2.0);

    // 8. Amplitude curve: transitions at the measured half-periods, then the fade.
    auto amplitudes = measureCycleAmplitudes (bandPassed, tracked, releaseCount, rateFactor);
    smoothCycleAmplitudes (amplitudes, tracked, rateFactor);
    // The release half-periods get zero amplitude, which makes one amplitude per tracked
    // half-period for the loop below.
    amplitudes.insert (amplitudes.end(), static_cast<size_t> (releaseCount), 0.0);
    attenuateLongHalfPeriods (tracked, amplitudes, rateFactor);

    std::vector<double> amplitudeCurve;

    // Each amplitude is held for its half-period's length, and a negative length counts as zero.
    for (size_t j = 0; j < tracked.size(); ++j)
        amplitudeCurve.insert (amplitudeCurve.end(), static_cast<size_t> (std::max (0, tracked[j])), amplitudes.at (j));

    // Index of the last measured half-period. With 10 tracked and a release count of 4 it is 5, so
    // transitions cover boundaries 1 to 5.
    const auto lastMeasured = static_cast<long long> (tracked.size()) - releaseCount - 1;
    crossfade (tracked, amplitudeCurve, lastMeasured);
    long long releaseStart = 0;

    // releaseStart is the sum of the measured half-periods, the first sample of the release.
    for (long long i = 0; i <= lastMeasured; ++i)
        releaseStart += tracked.at (static_cast<size_t> (i));

    const auto fadeLength = static_cast<long long> (amplitudeCurve.size()) - releaseStart;
    const double from = fadeLength > 0 ? amplitudeCurve.at (static_cast<size_t> (releaseStart - 1)) : 0.0;

    // The fade runs from the last measured sample's value towards zero. With fadeLength 4, w is 0,
    // 0.146, 0.5 and 0.854, giving from, 0.854 from, 0.5 from and 0.146 from. The ratio is
    // computed in float.
    for (long long k = 0; k < fadeLength; ++k)
    {
        const double w = (1.0 - std::cos (juce::MathConstants<double>::pi * (static_cast<float> (k) / static_cast<float> (fadeLength)))) / 2.0;
        amplitudeCurve[static_cast<size_t> (releaseStart + k)] = (1.0 - w) * from;
    }

    // 9. Sine.
    stages.synthesizeSine (frequency, amplitudeCurve, 0.0);
    juce::AudioBuffer<float> sine (stages.getTonalBuffer());

    // The sine's polarity is compared with the filtered region, and the sine is flipped on a
    // mismatch.
    if (! polarityMatches (filtered, sine, sampleRateInt))
        sine.applyGain (-1.0f);

    // 10, 11. Stereo or mono, and the mix.
    if (! stereo)
        filtered = meanOfChannels (filtered);

    // The mix table is forced to the sine's length, padding with zeros, and rendered again from
    // its sorted and clamped breakpoints.
    mix.values.resize (static_cast<size_t> (sine.getNumSamples()), 0.0);
    mix.clampSegments();
    mix.sortSegments();
    mix.render();

    juce::AudioBuffer<float> output;

    // Each output sample is (1 - m) * sine + m * filtered. For example, m = 0.25, sine 0.8 and
    // filtered 0.4 give 0.6 + 0.1 = 0.7. Past the filtered region's end only the sine share is
    // kept.
    if (mixEnabled)
    {
        output.setSize (filtered.getNumChannels(), sine.getNumSamples());

        for (int i = 0; i < sine.getNumSamples(); ++i)
        {
            const double m = mix.values.at (static_cast<size_t> (i));

            for (int c = 0; c < filtered.getNumChannels(); ++c)
            {
                const double sineShare = (1.0 - m) * static_cast<double> (sine.getSample (0, i));
                output.setSample (c, i, static_cast<float> (i < filtered.getNumSamples() ? sineShare + m * static_cast<double> (filtered.getSample (c, i))
                                                                                           : sineShare));
            }
        }
    }
    else
    {
        output.makeCopyOf (sine);
    }

    // 12. Residual parts.
    const int resultLength = std::max (output.getNumSamples(), static_cast<int> (sampleRate * 180.0 / 1000.0));
    const auto atResultLength = [&] (const Envelope& envelope)
    {
        return lengths == TableLengths::asRequested ? envelope : renderedOver (envelope, resultLength);
    };

    // The residual is the analysed region, or its channel mean when not stereo, minus the output
    // over their common length. Both parts are always separated, but only enabled ones are shaped
    // by their envelopes and added, over the common length and channels.
    if (noiseEnabled || tonalEnabled)
    {
        const auto noise = atResultLength (noiseRequested);
        const auto tonal = atResultLength (tonalRequested);
        juce::AudioBuffer<float> residual, noisePart, tonalPart;
        subtractBuffers (stereo ? analysed : meanOfChannels (analysed), output, residual,
                         std::min (output.getNumSamples(), analysed.getNumSamples()));
        separate (residual, sampleRateInt, noisePart, tonalPart, noise, tonal);

        for (auto [enabled, part, envelope] : { std::tuple { noiseEnabled, &noisePart, &noise }, std::tuple { tonalEnabled, &tonalPart, &tonal } })
        {
            if (! enabled)
                continue;

            applyEnvelope (*part, envelope->values, residualGainCurve);
            const int length = std::min (output.getNumSamples(), part->getNumSamples());

            for (int c = 0; c < std::min (output.getNumChannels(), part->getNumChannels()); ++c)
                output.addFrom (c, 0, *part, c, 0, length);
        }
    }

    // 13. Shaping and level.
    const int fade = std::min (std::max (0, onset - 1), output.getNumSamples());

    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int k = 0; k < fade; ++k)
            output.getWritePointer (c)[k] *= (1.0f - std::cos (static_cast<float> (k) * juce::MathConstants<float>::pi / static_cast<float> (fade))) / 2.0f;

    extendWithSilence (output, static_cast<int> (sampleRate * 180.0 / 1000.0));

    // Levelling and the unit-peak limit run only when some sample exceeds 1.0.
    if (output.getMagnitude (0, output.getNumSamples()) > 1.0f)
    {
        levelPeaks (output, sampleRate);
        limitToUnitPeak (output);
    }

    if (amplitudeEnabled)
        applyEnvelope (output, smoothAmplitude (atResultLength (amplitude).values, onset, sampleRate), amplitudeGainCurve);

    applyOutputGain (output, gainDecibels);

    // 14. Hand-over.
    juce::AudioBuffer<float> resampled (output);

    if (sampleRate != hostRate)
        reference::resampleBuffer (resampled, sampleRate, hostRate);

    extraction.success = true;
    extraction.analysedRegion = analysed;
    extraction.result = output;
    extraction.resampledResult = resampled;
    return extraction;
}
}
