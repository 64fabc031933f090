#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Where the kick starts in the analysed region, from its onset function.
struct OnsetPosition
{
    int onset = 0; // first sample whose onset value reaches the threshold; 0 when none does
    int peak = 0;  // first sample after the onset where the function falls; 0 when it never does
};

// Picks the onset on channel 0 of an onset function (one value per sample): the first index
// from 1 on whose value reaches 40.96, then the first index after it where the function falls.
OnsetPosition pickOnset (const juce::AudioBuffer<float>& onsetFunction);
