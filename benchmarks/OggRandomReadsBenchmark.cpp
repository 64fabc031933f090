/*
 * Builds two in-memory Ogg Vorbis streams once each, on first use: a 20 s stereo tone with noise,
 * and a copy whose audio-page granules, from the middle page up to the one before the last, are
 * 4096 lower. openOnly times creating a reader. readAtRandom opens one reader untimed and times 50
 * reads of 4096 samples at seeded random starts.
 */
#include "audiofiles/OggInputFormat.h"
#include "support/OggStreams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Opening and random reads in twenty seconds of stereo Ogg Vorbis: as written, read by seeking
// to granule positions, and with granules that disagree with the packets from the middle on,
// read in order from the start (each read before the last one decodes from the start again).
namespace
{
constexpr int rate = 44100;
constexpr int numSamples = 20 * rate;
constexpr int readLength = 4096;
constexpr int numReads = 50;

const juce::MemoryBlock& wellFormed()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (7);

        for (int i = 0; i < numSamples; ++i)
        {
            // i % 100000 keeps the sine's argument below 2000, so float rounding stays small over
            // all 882,000 samples. The right channel is the left's tone inverted, each with its
            // own ±0.005 noise.
            const auto tone = 0.3f * std::sin (0.02f * static_cast<float> (i % 100000));
            buffer.setSample (0, i, tone + 0.01f * (random.nextFloat() - 0.5f));
            buffer.setSample (1, i, -tone + 0.01f * (random.nextFloat() - 0.5f));
        }

        ogg_streams::Encoding encoding;
        encoding.pageBytes = 0;
        return ogg_streams::encode (buffer, rate, encoding);
    }();

    return bytes;
}

const juce::MemoryBlock& granulesOff()
{
    static const juce::MemoryBlock bytes = []
    {
        // A copy, so the cached well-formed stream stays as written.
        auto ogg = wellFormed();
        const auto pages = ogg_streams::audioPages (ogg);

        // Starts at the middle page and stops before the last one, which keeps its granule: with
        // 10 audio pages, pages 5 to 8 are shifted.
        for (auto i = pages.size() / 2; i + 1 < pages.size(); ++i)
            ogg_streams::setGranule (ogg, pages[i], ogg_streams::granuleOf (ogg, pages[i]) - 4096);

        return ogg;
    }();

    return bytes;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::MemoryBlock& bytes)
{
    OggInputFormat format;
    // The stream refers to the static bytes without copying them, and those bytes outlive every
    // reader.
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
}

void openOnly (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    for (auto _ : state)
    {
        const auto reader = openReader (bytes);

        if (reader == nullptr)
        {
            state.SkipWithError ("the Ogg file did not open");
            return;
        }

        benchmark::DoNotOptimize (reader->lengthInSamples);
    }
}

void readAtRandom (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    // Opened once before the loop, so only the reads are timed and the same reader serves every
    // iteration.
    const auto reader = openReader (bytes);

    if (reader == nullptr)
    {
        state.SkipWithError ("the Ogg file did not open");
        return;
    }

    juce::AudioBuffer<float> buffer (2, readLength);
    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::Random random (11);

    for (auto _ : state)
    {
        for (int i = 0; i < numReads; ++i)
            reader->read (&buffer, 0, readLength, random.nextInt (length - readLength), true, true);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
}

static void BM_OggOpenWellFormed (benchmark::State& state)
{
    openOnly (state, wellFormed());
}
BENCHMARK (BM_OggOpenWellFormed)->Unit (benchmark::kMillisecond);

static void BM_OggOpenWithGranulesOff (benchmark::State& state)
{
    openOnly (state, granulesOff());
}
BENCHMARK (BM_OggOpenWithGranulesOff)->Unit (benchmark::kMillisecond);

static void BM_OggRandomReadsWellFormed (benchmark::State& state)
{
    readAtRandom (state, wellFormed());
}
BENCHMARK (BM_OggRandomReadsWellFormed)->Unit (benchmark::kMillisecond);

static void BM_OggRandomReadsWithGranulesOff (benchmark::State& state)
{
    readAtRandom (state, granulesOff());
}
BENCHMARK (BM_OggRandomReadsWithGranulesOff)->Unit (benchmark::kMillisecond);
