#include "audiofiles/InputFileReaders.h"
#include "audiofiles/InputFileSource.h"
#include "audiofiles/Mp3InputReader.h"

#include <benchmark/benchmark.h>

#include <memory>

// Loading an MP3 file as the processor does: the file opened once, then the engine's reader of
// the same open file. The engine's reader takes the first reader's scan over; the reference
// scans every frame again, as each further reader did before. Once alone for comparison. The
// file holds 8 MB of the smallest frames (MPEG-2 Layer III at 8 kbit/s and 24 kHz, 24 bytes
// each), whose scan takes longest for its size.
namespace
{
constexpr int numFrames = 8 * 1024 * 1024 / 24;

const juce::File& smallFramesFile()
{
    static const juce::TemporaryFile temporary (".mp3");
    static const juce::File file = []
    {
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        const juce::uint8 header[] = { 0xff, 0xf3, 0x14, 0xc0 };

        // Silent frames: side information and main data all zeros.
        for (int i = 0; i < numFrames; ++i)
        {
            out.write (header, sizeof (header));
            out.writeRepeatedByte (0, 20);
        }

        out.flush();
        temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize());
        return temporary.getFile();
    }();

    return file;
}

void load (benchmark::State& state, bool withEngineReader, bool scanAgain)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto& file = smallFramesFile();

    for (auto _ : state)
    {
        const auto opened = openInputFile (formats, file);

        if (opened.reader == nullptr)
        {
            state.SkipWithError ("the MP3 file did not open");
            return;
        }

        std::unique_ptr<juce::AudioFormatReader> engine;

        if (withEngineReader && scanAgain)
            engine = std::make_unique<Mp3InputReader> (InputFileSource (*opened.source).createInputStream());
        else if (withEngineReader)
            engine = opened.openAnotherReader (formats);

        if (withEngineReader && (engine == nullptr || engine->lengthInSamples != opened.reader->lengthInSamples))
        {
            state.SkipWithError ("the engine's reader did not open");
            return;
        }

        benchmark::DoNotOptimize (engine.get());
    }
}
}

static void BM_Mp3OpenWithEngineReader (benchmark::State& state)
{
    load (state, true, false);
}
BENCHMARK (BM_Mp3OpenWithEngineReader)->Unit (benchmark::kMillisecond);

static void BM_Mp3OpenWithEngineReaderReference (benchmark::State& state)
{
    load (state, true, true);
}
BENCHMARK (BM_Mp3OpenWithEngineReaderReference)->Unit (benchmark::kMillisecond);

static void BM_Mp3OpenAlone (benchmark::State& state)
{
    load (state, false, false);
}
BENCHMARK (BM_Mp3OpenAlone)->Unit (benchmark::kMillisecond);
