#pragma once

#include "extraction/SpectralFrames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Onset detection: the spectral flux of short Hann-windowed frames, spread back over the
// samples by cubic interpolation.

// output[c][0] = 0, output[c][i] = input[c][i] - input[c][i - 1]. The output takes the input's
// shape (resized only when it differs); it may be the input itself.
void firstDifference (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);

// One onset value per sample of each channel, delayed by one hop. A channel shorter than one
// hop has no frame and gets zeros. The output takes the input's shape.
void computeOnsetFunction (const juce::AudioBuffer<float>& input, int sampleRate, juce::AudioBuffer<float>& output);

// The flux of each frame: the sum over all bins of the squared change of the bin's value from
// the frame before (frame 0 against a frame of zeros).
std::vector<double> spectralFlux (const Spectrogram& spectrogram);
