#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Converts the buffer in place from sourceRate to destinationRate (Hz), every channel.
// Equal rates change nothing. The result has (n × destinationRate) / sourceRate samples,
// truncated; it is aligned with the input (sample k is the input at time k, no latency),
// and the filter's tail is flushed into it rather than cut. A rate that is not a positive
// finite number throws std::invalid_argument; a failure inside the resampler throws
// std::runtime_error and leaves the buffer unchanged.
void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate);

// A resampler kept from one conversion to the next: setting one up designs its filter and
// allocates its buffers, which costs more than converting a short buffer. A kept resampler
// serves a later call with the same rates and channel count after it has been cleared, and
// gives exactly what a new one would.
class ResamplerCache
{
public:
    ResamplerCache();
    ~ResamplerCache();

    // Clears a used resampler now rather than at the start of the next conversion: clearing
    // designs the filter again, which at this precision costs milliseconds. Errors are not
    // reported here; the resampler is then dropped, and the next conversion makes a new one.
    void prepareForNextConversion() noexcept;

    struct Entry;

private:
    friend void resampleBuffer (juce::AudioBuffer<float>&, double, double, ResamplerCache&);
    std::unique_ptr<Entry> entry;

    JUCE_DECLARE_NON_COPYABLE (ResamplerCache)
};

// resampleBuffer with the cache's resampler (or a new one, kept for the next call).
void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate, ResamplerCache& cache);
