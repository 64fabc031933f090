#include "extraction/Resampling.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
struct ResamplerDeleter
{
    void operator() (soxr_t resampler) const noexcept { soxr_delete (resampler); }
};

using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, ResamplerDeleter>;

// Linear phase, so that nothing is shifted once the resampler has removed its own delay;
// 32-bit precision (about 190 dB of stop-band attenuation, computed in double precision);
// a steep filter that keeps the band up to about 98 % of the lower Nyquist frequency.
// The phase and steepness are bits of the recipe, not of the flags.
// One thread: this runs on the extraction thread and must not start others.
Resampler makeResampler (double sourceRate, double destinationRate, int numChannels)
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_32_BITQ | SOXR_LINEAR_PHASE | SOXR_STEEP_FILTER, 0);
    const auto runtime = soxr_runtime_spec (1);

    soxr_error_t error = nullptr;
    Resampler resampler (soxr_create (sourceRate, destinationRate, static_cast<unsigned> (numChannels), &error,
                                      &io, &quality, &runtime));

    if (error != nullptr || resampler == nullptr)
        throw std::runtime_error (std::string ("The resampler could not be made: ") + (error != nullptr ? error : "unknown error"));

    return resampler;
}

constexpr std::size_t inputBlockLength = 1024;

bool isValidRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0;
}
}

struct ResamplerCache::Entry
{
    double sourceRate = 0.0, destinationRate = 0.0;
    int numChannels = 0;
    Resampler resampler;
    // Fed since it was made or last cleared.
    bool used = false;
    // The output of the last conversion's input, recycled for the next one.
    juce::AudioBuffer<float> output;
};

ResamplerCache::ResamplerCache() = default;
ResamplerCache::~ResamplerCache() = default;

void ResamplerCache::prepareForNextConversion() noexcept
{
    if (entry == nullptr || ! entry->used)
        return;

    if (soxr_clear (entry->resampler.get()) != nullptr)
        entry.reset();
    else
        entry->used = false;
}

void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate)
{
    ResamplerCache cache;
    resampleBuffer (buffer, sourceRate, destinationRate, cache);
}

void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate, ResamplerCache& cache)
{
    if (sourceRate == destinationRate)
        return;

    if (! isValidRate (sourceRate) || ! isValidRate (destinationRate))
        throw std::invalid_argument ("Sample rates must be positive numbers");

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const double exactLength = static_cast<double> (numSamples) * destinationRate / sourceRate;

    if (exactLength >= static_cast<double> (std::numeric_limits<int>::max()))
        throw std::length_error ("The resampled buffer would be too long");

    const auto outputLength = static_cast<int> (exactLength);

    if (outputLength <= 0 || numChannels == 0 || numSamples == 0)
    {
        buffer.setSize (numChannels, std::max (outputLength, 0));
        buffer.clear();
        return;
    }

    auto& entry = cache.entry;

    if (entry != nullptr && entry->sourceRate == sourceRate && entry->destinationRate == destinationRate
        && entry->numChannels == numChannels)
    {
        // Back to the state of a new resampler: no input seen, nothing queued.
        if (entry->used)
        {
            if (const auto error = soxr_clear (entry->resampler.get()))
            {
                entry.reset();
                throw std::runtime_error (std::string ("The resampler could not be cleared: ") + error);
            }

            entry->used = false;
        }
    }
    else
    {
        entry.reset();
        auto newEntry = std::make_unique<ResamplerCache::Entry>();
        newEntry->resampler = makeResampler (sourceRate, destinationRate, numChannels);
        newEntry->sourceRate = sourceRate;
        newEntry->destinationRate = destinationRate;
        newEntry->numChannels = numChannels;
        entry = std::move (newEntry);
    }

    auto* resampler = entry->resampler.get();
    auto& output = entry->output;
    entry->used = true;
    output.setSize (numChannels, outputLength, false, false, true);
    output.clear();

    std::vector<const float*> inputs (static_cast<std::size_t> (numChannels));
    std::vector<float*> outputs (static_cast<std::size_t> (numChannels));

    std::size_t consumed = 0, written = 0;
    const auto total = static_cast<std::size_t> (numSamples);
    const auto wanted = static_cast<std::size_t> (outputLength);

    while (written < wanted)
    {
        const bool inputLeft = consumed < total;

        for (int c = 0; c < numChannels; ++c)
        {
            inputs[static_cast<std::size_t> (c)] = buffer.getReadPointer (c) + consumed;
            outputs[static_cast<std::size_t> (c)] = output.getWritePointer (c) + written;
        }

        // The input goes in blocks: the resampler's output does not depend on how its input
        // is divided, and small blocks keep its internal queue from growing to the whole
        // buffer (a copy and fresh memory for every block it appends). A null input marks the
        // end of the signal and flushes the filter's tail.
        const auto block = inputLeft ? std::min (inputBlockLength, total - consumed) : 0;
        std::size_t used = 0, produced = 0;
        const auto error = soxr_process (resampler, inputLeft ? inputs.data() : nullptr, block, &used,
                                         outputs.data(), wanted - written, &produced);

        if (error != nullptr)
        {
            entry.reset();
            throw std::runtime_error (std::string ("Resampling failed: ") + error);
        }

        consumed += used;
        written += produced;

        if (produced == 0 && (! inputLeft || used == 0))
            break;
    }

    // A flushed resampler that delivers a few samples fewer than the truncated length
    // leaves them silent (the output was cleared).
    std::swap (buffer, output);
}
