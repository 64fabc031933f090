#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

// Per-sample frequency and amplitude curves built from a half-period list, and the small
// helpers of the sine re-synthesis. Indexed reads and writes of lists and curves are
// range-tested: an index outside them throws std::out_of_range.

// Replaces the steps of a per-sample curve at the boundaries between half-periods by
// raised-cosine transitions; the boundary before the last half-period stays a step.
void crossfadeAtBoundaries (const std::vector<int>& halfPeriods, std::vector<double>& curve);

// Window length (samples) of the variable averaging for one curve value at one index.
using CurveWindowFunction = std::function<int (double value, int index)>;

// Averages every entry of the curve over a window centred on it whose length the window
// function gives (made odd by adding one); the first and last entries repeat beyond the ends.
std::vector<double> averageCurveVariable (const std::vector<double>& curve, CurveWindowFunction windowFunction);

// About factor periods of the frequency, opened by a raised-cosine ramp over the sample index.
struct frequencyWindowLength
{
    int rampLength = 0;
    int rampStart = 0;
    int sampleRate = 44100;
    double factor = 2.0;

    int operator() (double frequency, int index) const;
};

// The frequency averaging whose window opens from 220 ms to 320 ms after the onset.
std::vector<double> averageFrequencyAfterOnset (const std::vector<double>& curve, int onset, int sampleRate,
                                                double factor);

// One amplitude per half-period but the last skipCount, measured on channel 0.
std::vector<double> measureCycleAmplitudes (const juce::AudioBuffer<float>& buffer,
                                            const std::vector<int>& halfPeriods, int skipCount,
                                            double rateFactor);

// Three-point smoothing of the amplitudes that fades in over the region's first 68 ms.
void smoothCycleAmplitudes (std::vector<double>& amplitudes, const std::vector<int>& halfPeriods,
                            double rateFactor);

// Lowers the amplitude of every half-period longer than 1200 samples at 44.1 kHz.
void attenuateLongHalfPeriods (const std::vector<int>& halfPeriods, std::vector<double>& amplitudes,
                               double rateFactor);

// Transitions at the boundaries of the measured half-periods of a per-sample step amplitude
// curve, then a raised-cosine fade to zero over the skipCount release half-periods.
void expandAmplitudeCurve (const std::vector<int>& halfPeriods, std::vector<double>& amplitudeCurve,
                           int skipCount);

// True when the sine's sign agrees with channel 0 of the reference on at least half of
// the first 200 ms.
bool polarityMatches (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& sine,
                      int sampleRate);

// Phase step per sample of a frequency, in radians.
double angularStep (double frequency, double sampleRate);

// Mean of |x| over count samples of channel 0 from start, in single precision.
float meanAbsolute (const juce::AudioBuffer<float>& buffer, int start, int count);

// (1 - c)·a + c·b with c = (1 - cos(pi·x)) / 2.
double cosineInterpolate (double a, double b, double x);
