/*
 * Builds test audio and writes it to disk. makeSyntheticKick renders a falling sine with an
 * exponential decay after a silent lead-in, with an optional snare burst and noise. All randomness
 * comes from one juce::Random seeded from the settings, so equal settings give equal buffers.
 * writeAudioFile picks a JUCE format from the file's extension and writes through writeWithFormat.
 * TemporaryFolder gives a per-process folder deleted with the object, into which
 * writeNonFiniteFiles writes a damaged float WAV and its silenced counterpart.
 */
#include "support/AudioFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace testing_support
{
juce::AudioBuffer<float> makeSyntheticKick (const SyntheticKick& kick)
{
    // Both lengths are truncated to whole samples: the defaults give 0.6 * 44100 = 26460 samples
    // with a lead-in of 4410, which clear() leaves at zero.
    const int length = static_cast<int> (kick.lengthSeconds * kick.sampleRate);
    const int leadIn = static_cast<int> (kick.leadInSeconds * kick.sampleRate);
    juce::AudioBuffer<float> buffer (kick.numChannels, length);
    buffer.clear();

    juce::Random random (static_cast<juce::int64> (kick.seed));
    // Time constant of the frequency fall: at t = 0.08 s, the default 150 Hz start has dropped to
    // 45 + 105 / e, about 83.6 Hz.
    const double sweepTime = 0.08;
    double phase = 0.0;

    for (int i = leadIn; i < length; ++i)
    {
        const double t = (i - leadIn) / kick.sampleRate;
        const double frequency = kick.endFrequency
                                 + (kick.startFrequency - kick.endFrequency) * std::exp (-t / sweepTime);
        const double amplitude = kick.peak * std::exp (-t / kick.decaySeconds);
        // The phase is advanced only after the sample is taken, so the first sample after the
        // lead-in is 0 and a changing frequency never makes the waveform jump.
        double sample = amplitude * std::sin (phase);
        phase += juce::MathConstants<double>::twoPi * frequency / kick.sampleRate;

        // A noise burst on the first 60 ms of the hit, uniform within ±0.4 and decaying with a 15
        // ms time constant.
        if (kick.snare && t < 0.06)
            sample += 0.4 * std::exp (-t / 0.015) * (random.nextDouble() * 2.0 - 1.0);

        // Channel 0 plays at full level and every other channel at 0.9 of it, so channels can be
        // told apart.
        for (int c = 0; c < kick.numChannels; ++c)
            buffer.setSample (c, i, static_cast<float> (sample * (c == 0 ? 1.0 : 0.9)));
    }

    // Noise covers the whole buffer, lead-in included, drawn separately for each channel from the
    // same seeded generator after the snare.
    if (kick.noiseLevel > 0.0)
        for (int c = 0; c < kick.numChannels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.addSample (c, i, static_cast<float> (kick.noiseLevel * (random.nextDouble() * 2.0 - 1.0)));

    return buffer;
}

namespace
{
bool writeWithFormat (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& buffer,
                      double sampleRate, int bitsPerSample, int quality)
{
    // Deleted first because JUCE's createOutputStream appends to an existing file rather than
    // replacing it.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // No metadata is passed; quality is an index into the format's quality options.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()),
                                bitsPerSample, {}, quality));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    // Returns whether every sample was written; the writer, and the stream it now owns, close when
    // it goes out of scope.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   int bitsPerSample)
{
    juce::WavAudioFormat format;
    return writeWithFormat (format, file, buffer, sampleRate, bitsPerSample, 0);
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample)
{
    // Compared in lower case, so ".AIFF" and ".Flac" match too.
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".aiff" || extension == ".aif")
    {
        juce::AiffAudioFormat format;
        return writeWithFormat (format, file, buffer, sampleRate, bitsPerSample, 0);
    }

    if (extension == ".flac")
    {
        juce::FlacAudioFormat format;
        return writeWithFormat (format, file, buffer, sampleRate, bitsPerSample, 0);
    }

    if (extension == ".ogg")
    {
        juce::OggVorbisAudioFormat format;
        // Ogg Vorbis is always written at 16 bits with quality index 8, whatever bitsPerSample
        // asks for.
        return writeWithFormat (format, file, buffer, sampleRate, 16, 8);
    }

    // Any other extension, or none, falls back to WAV.
    return writeWavFile (file, buffer, sampleRate, bitsPerSample);
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  // Unique across processes too: CTest runs the test programs side by side.
                  .getNonexistentChildFile ("zazirovir-test-" + juce::Uuid().toDashedString(), {}, false))
{
    // Created at once, so files can be written into the folder straight away.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Removes the folder together with every file written into it.
    folder.deleteRecursively();
}

NonFiniteFiles writeNonFiniteFiles (const TemporaryFolder& folder, const juce::AudioBuffer<float>& signal,
                                    const std::vector<int>& positions, double sampleRate)
{
    // Values are handed out by (position index + channel) % 3. Position 0 gets NaN on channel 0
    // and +Inf on channel 1; position 1 gets +Inf and then -Inf.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    // Two copies of the signal: one to damage, one with the same samples set to zero.
    auto damaged = signal, silenced = signal;

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        for (size_t i = 0; i < positions.size(); ++i)
        {
            damaged.setSample (channel, positions[i], values[(i + static_cast<size_t> (channel)) % 3]);
            // Every position must lie inside the signal.
            silenced.setSample (channel, positions[i], 0.0f);
        }
    }

    const NonFiniteFiles files { folder.getFile ("damaged.wav"), folder.getFile ("silenced.wav") };

    // 32 bits makes writeWavFile write floats, which can hold NaN and infinities. If either write
    // fails, both files come back as default juce::File objects.
    if (! writeWavFile (files.damaged, damaged, sampleRate, 32) || ! writeWavFile (files.silenced, silenced, sampleRate, 32))
        return {};

    return files;
}
}
