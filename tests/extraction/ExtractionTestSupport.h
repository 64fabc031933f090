/*
 * Shared helpers for the extraction tests. Request gathers every argument of Extractor::extract,
 * defaults() fills in the processor's envelopes, and sendTo passes them in a single call. Tests
 * build a Request at the opened file's rate, change the fields they test, then send it.
 * writeKickFile and writeSilentFile put audio into a temporary WAV and return an empty File when
 * writing fails, which the callers' existsAsFile checks catch.
 */
#pragma once

#include "extraction/Extractor.h"
#include "extraction/LevelScale.h"
#include "support/AudioFixtures.h"
#include "support/ChangeCounter.h"
#include "support/MessageLoop.h"

#include <atomic>

namespace extraction_testing
{
using testing_support::ChangeCounter;

// A request as the processor makes it, with its default envelopes laid out for 44.1 kHz and
// rescaled to the file's rate, keeping their times.
struct Request
{
    int startSample = 0;
    int endSample = 0;
    bool smoothRelease = false;
    bool stereo = true;
    bool mixEnabled = true;
    Envelope mix;
    bool sensitivityEnabled = true;
    Envelope sensitivity;
    bool noiseEnabled = true;
    Envelope noise;
    bool tonalEnabled = true;
    Envelope tonal;
    bool pitchEnabled = false;
    Envelope pitch;
    bool amplitudeEnabled = true;
    Envelope amplitude;
    double gainDecibels = 0.0;

    // Each envelope is set with a length of 44100 and point positions in 44.1 kHz samples, then
    // scaled by sampleRate / 44100. At 96 kHz the factor is about 2.177, so the mix point at 1014
    // moves to about 2207, still 23 ms in.
    static Request defaults (double sampleRate, int startSample, int endSample)
    {
        Request request;
        request.startSample = startSample;
        request.endSample = endSample;
        // The amplitude envelope holds the position of 0 dB at every point.
        const auto level = static_cast<double> (decibelsToPosition (0.0f));
        request.mix.set (44100, 0.0, 1.0, { { 0, 1.0, 0.0 }, { 1014, 1.0, 0.0 }, { 2072, 0.0, 0.0 }, { 3087, 0.0, 0.0 } });
        request.sensitivity.set (44100, 0.0, 1.0,
                                 { { 30, 0.5, 0.0 }, { 88, 0.5, 0.0 }, { 220, 0.5, 0.0 }, { 529, 0.5, 0.0 },
                                   { 1014, 0.5, 0.0 }, { 2072, 0.5, 0.0 }, { 4851, 0.5, 0.0 } });
        request.noise.set (44100, 0.0, 1.0, { { 99, 1.0, 0.0 }, { 543, 0.54, 0.0 }, { 4760, 0.96, 0.0 } });
        request.tonal.set (44100, 0.0, 1.0, { { 18, 1.0, 0.0 }, { 733, 0.62, 0.0 }, { 5985, 1.0, 0.0 } });
        // Pitch has the range -1 to 1 with every point at 0, the middle of that range; it is also
        // off by default.
        request.pitch.set (44100, -1.0, 1.0, { { 18, 0.0, 0.0 }, { 733, 0.0, 0.0 }, { 5985, 0.0, 0.0 } });
        request.amplitude.set (44100, 0.0, 1.0, { { 18, level, 0.0 }, { 733, level, 0.0 }, { 5985, level, 0.0 } });

        const double factor = sampleRate / 44100.0;
        for (auto* envelope : { &request.mix, &request.sensitivity, &request.noise, &request.tonal, &request.pitch,
                                &request.amplitude })
            envelope->scale (factor);

        return request;
    }

    void sendTo (Extractor& extractor) const
    {
        // Arguments go in the order the fields are declared, which must match extract's parameter
        // order.
        extractor.extract (startSample, endSample, smoothRelease, stereo, mixEnabled, mix, sensitivityEnabled,
                           sensitivity, noiseEnabled, noise, tonalEnabled, tonal, pitchEnabled, pitch,
                           amplitudeEnabled, amplitude, gainDecibels);
    }
};

// Writes a synthetic kick (a sine falling from 150 Hz to 45 Hz, 100 ms of silence before it)
// as a 24-bit WAV file.
inline juce::File writeKickFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                                 double sampleRate, int channels, bool snare = false, double noiseLevel = 0.0,
                                 double lengthSeconds = 0.6)
{
    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.numChannels = channels;
    kick.snare = snare;
    kick.noiseLevel = noiseLevel;
    kick.lengthSeconds = lengthSeconds;

    const auto file = folder.getFile (name);
    if (! testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), sampleRate))
        return {};

    return file;
}

inline juce::File writeSilentFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                                   double sampleRate, int length)
{
    juce::AudioBuffer<float> silence (1, length);
    // Cleared so the written file holds only zeros: one channel of length samples.
    silence.clear();
    const auto file = folder.getFile (name);
    if (! testing_support::writeWavFile (file, silence, sampleRate))
        return {};

    return file;
}
}
