#include "audiofiles/OggInputFormat.h"
#include "audiofiles/OggPageView.h"
#include "support/AudioFixtures.h"
#include "support/OggStreams.h"

#include <benchmark/benchmark.h>

#include <memory>

// Reading an Ogg Vorbis file of five seconds with about a million pages that carry nothing (28 MB,
// no granules on them) after its first audio page, just under the bound on the pages a view
// holds: opening it and reading it through, and reading at positions, each of which should cost
// no more than reading the file through. The same stream without the empty pages for comparison.
namespace
{
const juce::MemoryBlock& streamOf (bool withEmptyPages)
{
    static const auto files = []
    {
        testing_support::SyntheticKick kick;
        kick.numChannels = 2;
        kick.lengthSeconds = 5.0;
        kick.noiseLevel = 0.3;
        const auto plain = ogg_streams::encode (testing_support::makeSyntheticKick (kick), 44100, {});
        return std::make_pair (plain, ogg_streams::withPagesInserted (plain, { { 0, OggPageView::mostPages - 1000 } },
                                                                     ogg_streams::Inserted::emptyPagesWithoutGranule));
    }();

    return withEmptyPages ? files.second : files.first;
}

std::unique_ptr<juce::AudioFormatReader> open (bool withEmptyPages)
{
    OggInputFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (streamOf (withEmptyPages), false), true));
}

void openAndReadThrough (benchmark::State& state, bool withEmptyPages)
{
    for (auto _ : state)
    {
        const auto reader = open (withEmptyPages);

        if (reader == nullptr)
        {
            state.SkipWithError ("the file did not open");
            return;
        }

        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// Reads of 4,096 samples, each at a position away from where the last one ended.
void readAtPositions (benchmark::State& state, bool withEmptyPages)
{
    const auto reader = open (withEmptyPages);

    if (reader == nullptr)
    {
        state.SkipWithError ("the file did not open");
        return;
    }

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), 4096);
    juce::Random random (3);

    for (auto _ : state)
    {
        const auto start = random.nextInt64() % (reader->lengthInSamples - 4096);
        reader->read (&buffer, 0, 4096, start < 0 ? -start : start, true, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
}

static void BM_OggEmptyPagesOpenAndReadThrough (benchmark::State& state)
{
    openAndReadThrough (state, true);
}
BENCHMARK (BM_OggEmptyPagesOpenAndReadThrough)->Unit (benchmark::kMillisecond);

static void BM_OggEmptyPagesReadAtPosition (benchmark::State& state)
{
    readAtPositions (state, true);
}
BENCHMARK (BM_OggEmptyPagesReadAtPosition)->Unit (benchmark::kMillisecond);

static void BM_OggWithoutEmptyPagesOpenAndReadThrough (benchmark::State& state)
{
    openAndReadThrough (state, false);
}
BENCHMARK (BM_OggWithoutEmptyPagesOpenAndReadThrough)->Unit (benchmark::kMillisecond);

static void BM_OggWithoutEmptyPagesReadAtPosition (benchmark::State& state)
{
    readAtPositions (state, false);
}
BENCHMARK (BM_OggWithoutEmptyPagesReadAtPosition)->Unit (benchmark::kMillisecond);
