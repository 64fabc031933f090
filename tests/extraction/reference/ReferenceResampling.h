/*
 * Converts every channel of a buffer from one sample rate to another with libsoxr and replaces the
 * buffer with the result. The loop feeds all remaining input at once. Once the input is used up,
 * it passes null input so the resampler flushes what it holds, until the expected length is
 * written or no progress is made. Equal rates leave the buffer untouched.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <soxr.h>

#include <stdexcept>
#include <vector>

// The resampling written out plainly: the same resampler, handed the whole buffer in one
// call and then flushed. The engine's block-wise feeding must give the same bits.
namespace reference
{
inline void resampleBuffer (juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate)
{
    if (sourceRate == destinationRate)
        return;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // The target length is floored: 1000 samples from 48000 to 44100 Hz give 918.
    const auto outputLength = static_cast<int> (static_cast<double> (numSamples) * destinationRate / sourceRate);

    juce::AudioBuffer<float> output (numChannels, std::max (outputLength, 0));
    output.clear();

    if (outputLength > 0 && numChannels > 0 && numSamples > 0)
    {
        const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        // 32-bit quality, linear phase and a steep filter, on a single thread.
        const auto quality = soxr_quality_spec (SOXR_32_BITQ | SOXR_LINEAR_PHASE | SOXR_STEEP_FILTER, 0);
        const auto runtime = soxr_runtime_spec (1);
        soxr_error_t error = nullptr;
        auto* resampler = soxr_create (sourceRate, destinationRate, static_cast<unsigned> (numChannels), &error,
                                       &io, &quality, &runtime);

        // On failure the exception leaves the buffer unchanged.
        if (error != nullptr || resampler == nullptr)
            throw std::runtime_error ("no resampler");

        std::vector<const float*> inputs (static_cast<size_t> (numChannels));
        std::vector<float*> outputs (static_cast<size_t> (numChannels));
        size_t consumed = 0, written = 0;
        const auto total = static_cast<size_t> (numSamples);
        const auto wanted = static_cast<size_t> (outputLength);

        while (written < wanted)
        {
            const bool inputLeft = consumed < total;

            for (int c = 0; c < numChannels; ++c)
            {
                inputs[static_cast<size_t> (c)] = buffer.getReadPointer (c) + consumed;
                outputs[static_cast<size_t> (c)] = output.getWritePointer (c) + written;
            }

            size_t used = 0, produced = 0;
            // Null input with zero length asks soxr to flush its buffered samples.
            soxr_process (resampler, inputLeft ? inputs.data() : nullptr, inputLeft ? total - consumed : 0, &used,
                          outputs.data(), wanted - written, &produced);
            consumed += used;
            written += produced;

            // The loop stops when flushing yields nothing or the input stops being consumed.
            // Samples never written stay zero from the earlier clear.
            if (produced == 0 && (! inputLeft || used == 0))
                break;
        }

        soxr_delete (resampler);
    }

    buffer = std::move (output);
}
}
