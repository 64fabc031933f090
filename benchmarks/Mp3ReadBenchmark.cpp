#include "audiofiles/InputFileStream.h"
#include "audiofiles/Mp3InputFormat.h"

#include <benchmark/benchmark.h>

#include <memory>

// Reading a loaded MP3 file as the engine and the overview do: all of it in order, and blocks
// at random positions, each decoded from its stretch's landing after the bytes there are
// checked. The file is the 300-frame 44.1 kHz stereo fixture four times over (31 s).
namespace
{
const juce::File& longFile()
{
    static const juce::TemporaryFile temporary (".mp3");
    static const juce::File file = []
    {
        juce::MemoryBlock stream;
        juce::File (ZAZIROVIR_MP3_FIXTURES).getChildFile ("mp3-bitrate15-frame-60.mp3").loadFileAsData (stream);

        // Frame 60's header mended: a well-formed stream.
        if (stream.getSize() > 25079)
            stream[25079] = static_cast<char> (0x92);

        juce::MemoryBlock bytes;

        for (int i = 0; i < 4; ++i)
            bytes.append (stream.getData(), stream.getSize());

        temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize());
        return temporary.getFile();
    }();

    return file;
}

std::unique_ptr<juce::AudioFormatReader> openLongFile()
{
    Mp3InputFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (InputFileStream::open (longFile()).release(), true));
}
}

static void BM_Mp3ReadThrough (benchmark::State& state)
{
    const auto reader = openLongFile();

    if (reader == nullptr)
    {
        state.SkipWithError ("the MP3 file did not open");
        return;
    }

    juce::AudioBuffer<float> block (2, 4096);

    for (auto _ : state)
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += block.getNumSamples())
            reader->read (&block, 0, block.getNumSamples(), start, true, true);
}
BENCHMARK (BM_Mp3ReadThrough)->Unit (benchmark::kMillisecond);

static void BM_Mp3RandomReads (benchmark::State& state)
{
    const auto reader = openLongFile();

    if (reader == nullptr)
    {
        state.SkipWithError ("the MP3 file did not open");
        return;
    }

    juce::AudioBuffer<float> block (2, 4096);
    juce::Random random (1);

    for (auto _ : state)
        for (int i = 0; i < 200; ++i)
            reader->read (&block, 0, block.getNumSamples(), random.nextInt (static_cast<int> (reader->lengthInSamples)), true, true);
}
BENCHMARK (BM_Mp3RandomReads)->Unit (benchmark::kMillisecond);
