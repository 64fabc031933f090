/*
 * Records the parts of a DevuvuduzavAudioProcessor that loading an input file can change, so a
 * test can later check that none of them moved. A Snapshot built from a processor copies the
 * processor's path, selection, reader and extractor state, buffer sizes, synth voice and sound
 * counts, and extraction result. It also copies the suspension flag, the preview transport and
 * each envelope's breakpoint positions and length. expectUnchangedIn takes a second Snapshot of
 * the same processor and compares it field by field with gtest expectations, so every difference
 * is reported, not only the first.
 */
#pragma once

#include "plugin/DevuvuduzavAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace plugin_testing
{
// Only the breakpoints' x positions are kept, in segment order; y and slope take no part in the
// comparison.
inline std::vector<int> positionsOf (const Envelope& envelope)
{
    std::vector<int> positions;
    for (const auto& segment : envelope.segments)
        positions.push_back (segment.x);
    return positions;
}

// The order is fixed as mix, sensitivity, noise, tonal, pitch, amplitude, so the per-envelope
// vectors of two snapshots line up index by index.
inline std::vector<Envelope*> envelopesOf (DevuvuduzavAudioProcessor& processor)
{
    return { &processor.mixEnvelope, &processor.sensitivityEnvelope, &processor.noiseEnvelope,
             &processor.tonalEnvelope, &processor.pitchEnvelope, &processor.amplitudeEnvelope };
}

// Everything that loading a file may change, to show that a refused file changed none of it.
struct Snapshot
{
    // Reader sources are kept as raw addresses, so a refused load passes only if the very same
    // source object is still in place, not merely an equal one.
    explicit Snapshot (DevuvuduzavAudioProcessor& p)
        : path (p.inputFilePath), start (p.selectionStart), end (p.selectionEnd), source (p.readerSource.get()),
          fileRate (p.extractor.getFileSampleRate()), engineHasReader (p.extractor.hasReader()),
          outputSamples (p.extractionOutputBuffer.getNumSamples()), playbackSamples (p.playbackBuffer.getNumSamples()),
          regionSamples (p.analysedRegionBuffer.getNumSamples()), voices (p.synth.getNumVoices()),
          sounds (p.synth.getNumSounds()), succeeded (p.extractionSucceeded), message (p.extractionMessage),
          suspended (p.isSuspended()), previewSource (p.transportSource.getSource()),
          previewSourceRate (p.transportSource.getSourceSampleRate()),
          previewPosition (p.transportSource.getNextReadPosition()), previewLength (p.transportSource.getTotalLength()),
          previewPlaying (p.transportSource.isPlaying())
    {
        for (auto* envelope : envelopesOf (p))
        {
            envelopePositions.push_back (positionsOf (*envelope));
            envelopeLengths.push_back (envelope->getLength());
        }
    }

    // Builds a fresh snapshot of p and compares it with this one. EXPECT_EQ rather than ASSERT_EQ
    // lets one call list every field that changed.
    void expectUnchangedIn (DevuvuduzavAudioProcessor& p) const
    {
        const Snapshot now (p);
        EXPECT_EQ (now.path, path);
        EXPECT_EQ (now.start, start);
        EXPECT_EQ (now.end, end);
        EXPECT_EQ (now.source, source);
        EXPECT_EQ (now.fileRate, fileRate);
        EXPECT_EQ (now.engineHasReader, engineHasReader);
        EXPECT_EQ (now.outputSamples, outputSamples);
        EXPECT_EQ (now.playbackSamples, playbackSamples);
        EXPECT_EQ (now.regionSamples, regionSamples);
        EXPECT_EQ (now.voices, voices);
        EXPECT_EQ (now.sounds, sounds);
        EXPECT_EQ (now.succeeded, succeeded);
        EXPECT_EQ (now.message, message);
        EXPECT_EQ (now.suspended, suspended);
        EXPECT_EQ (now.previewSource, previewSource);
        EXPECT_EQ (now.previewSourceRate, previewSourceRate);
        EXPECT_EQ (now.previewPosition, previewPosition);
        EXPECT_EQ (now.previewLength, previewLength);
        EXPECT_EQ (now.previewPlaying, previewPlaying);
        EXPECT_EQ (now.envelopePositions, envelopePositions);
        EXPECT_EQ (now.envelopeLengths, envelopeLengths);
    }

    juce::String path;
    int start, end;
    const void* source;
    double fileRate;
    bool engineHasReader;
    int outputSamples, playbackSamples, regionSamples, voices, sounds;
    bool succeeded;
    juce::String message;
    bool suspended;
    // The preview: what it plays, at which rate, from where.
    const void* previewSource;
    double previewSourceRate;
    juce::int64 previewPosition, previewLength;
    bool previewPlaying;
    // One inner vector per envelope, in envelopesOf order, paired index by index with
    // envelopeLengths.
    std::vector<std::vector<int>> envelopePositions;
    std::vector<int> envelopeLengths;
};
}
