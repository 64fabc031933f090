#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace testing_support
{
struct SyntheticKick
{
    double sampleRate = 44100.0;
    int numChannels = 1;
    double lengthSeconds = 0.6;
    double leadInSeconds = 0.1;     // silence before the hit
    double startFrequency = 150.0;  // the fundamental falls from here ...
    double endFrequency = 45.0;     // ... to here
    double decaySeconds = 0.25;     // amplitude time constant
    double peak = 0.8;
    bool snare = false;             // add a short noise burst on the hit
    double noiseLevel = 0.0;        // constant background noise
    juce::uint32 seed = 1;
};

// A sine falling exponentially in frequency with a decaying envelope, optionally with a
// snare-like burst and background noise.
juce::AudioBuffer<float> makeSyntheticKick (const SyntheticKick& kick);

// Writes the buffer as a WAV file (24 bits by default, 32 writes floats); returns false on failure.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   int bitsPerSample = 24);

// Writes the buffer in the format that the file's extension names (".wav", ".aiff", ".flac",
// ".ogg"), uncompressed and FLAC in samples of the given size; returns false on failure.
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bitsPerSample = 24);

// A fresh temporary folder, deleted with the object.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File getFile (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
};

// A damaged float file and what it should sound like: the signal with NaN, +Inf and -Inf (in
// turn) at the given positions of every channel, and with those samples silent instead, both
// written as 32-bit float WAV files into the folder; no files when one could not be written.
struct NonFiniteFiles
{
    juce::File damaged, silenced;
};

NonFiniteFiles writeNonFiniteFiles (const TemporaryFolder& folder, const juce::AudioBuffer<float>& signal,
                                    const std::vector<int>& positions, double sampleRate);
}
