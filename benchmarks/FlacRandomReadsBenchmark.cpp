#include "audiofiles/FlacInputFormat.h"
#include "support/CraftedAudioFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// Random reads in a ten-minute FLAC file, whole and cut short at 60 % of its bytes: once one
// read past the cut has failed, the reads before it should cost what they cost in the whole
// file. And in the file's second half alone, as a capture that starts midway would hold it.
namespace
{
constexpr double rate = 44100.0;
constexpr int numSamples = 600 * 44100;
constexpr int readLength = 4096;
constexpr int numReads = 200;

const juce::MemoryBlock& wholeFile()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (7);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto tone = 0.3f * std::sin (0.02f * static_cast<float> (i % 100000));
            buffer.setSample (0, i, tone + 0.001f * (random.nextFloat() - 0.5f));
            buffer.setSample (1, i, -tone + 0.001f * (random.nextFloat() - 0.5f));
        }

        return testing_support::encodeFlac (buffer, rate, 16);
    }();

    return bytes;
}

const juce::MemoryBlock& cutFile()
{
    static const juce::MemoryBlock bytes (wholeFile().getData(), wholeFile().getSize() * 6 / 10);
    return bytes;
}

// The frames from the middle on, after the header, which counts just them.
const juce::MemoryBlock& secondHalf()
{
    static const juce::MemoryBlock bytes = []
    {
        const auto& whole = wholeFile();
        const auto frames = testing_support::findFlacFrames (whole);
        const auto middle = frames[(frames.size() - 1) / 2];
        juce::MemoryBlock half (whole.getData(), frames[0]);
        half.append (static_cast<const char*> (whole.getData()) + middle, whole.getSize() - middle);
        testing_support::setFlacLength (half, static_cast<juce::uint64> (numSamples) - (frames.size() - 1) / 2 * 4096);
        return half;
    }();

    return bytes;
}

void readAtRandom (benchmark::State& state, const juce::MemoryBlock& bytes)
{
    FlacInputFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
    {
        state.SkipWithError ("the FLAC file did not open");
        return;
    }

    juce::AudioBuffer<float> buffer (2, readLength);
    const auto length = static_cast<int> (reader->lengthInSamples);

    // One read near the end first: in the cut file its seek fails.
    reader->read (&buffer, 0, readLength, length - 10 * readLength, true, true);

    juce::Random random (11);

    for (auto _ : state)
    {
        for (int i = 0; i < numReads; ++i)
        {
            const auto start = random.nextInt (length - readLength);
            reader->read (&buffer, 0, readLength, start, true, true);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
}

static void BM_FlacRandomReadsWholeFile (benchmark::State& state)
{
    readAtRandom (state, wholeFile());
}
BENCHMARK (BM_FlacRandomReadsWholeFile)->Unit (benchmark::kMillisecond);

static void BM_FlacRandomReadsAfterAFailedSeek (benchmark::State& state)
{
    readAtRandom (state, cutFile());
}
BENCHMARK (BM_FlacRandomReadsAfterAFailedSeek)->Unit (benchmark::kMillisecond);

static void BM_FlacRandomReadsInAStreamStartingMidway (benchmark::State& state)
{
    readAtRandom (state, secondHalf());
}
BENCHMARK (BM_FlacRandomReadsInAStreamStartingMidway)->Unit (benchmark::kMillisecond);
