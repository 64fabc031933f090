#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Converts the buffer in place from sourceRate to destinationRate (Hz), every channel.
// Equal rates change nothing. The result has (n × destinationRate) / sourceRate samples,
// truncated; it is aligned with the input (sample k is the input at time k, no latency),
// and the filter's tail is flushed into it rather than cut. A rate that is not a positive
// finite number throws std::invalid_argument; a failure inside the resampler throws
// std::runtime_error and leaves the buffer unchanged.
void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate);
