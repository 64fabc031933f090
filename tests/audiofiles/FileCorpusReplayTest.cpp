#include "FileFuzzEntry.h"

#include "audiofiles/InputFileReaders.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::File getCorpus()
{
    return juce::File (ZAZIROVIR_FILE_CORPUS);
}

juce::MemoryBlock readSeed (const juce::File& seed)
{
    juce::MemoryBlock data;
    seed.loadFileAsData (data);
    return data;
}

// A reader that claims what it is told and reads 0.25 everywhere.
class ClaimingReader final : public juce::AudioFormatReader
{
public:
    ClaimingReader (juce::int64 length, unsigned int channels)
        : juce::AudioFormatReader (nullptr, "claiming")
    {
        sampleRate = 44100.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
        numChannels = channels;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64, int numSamples) override
    {
        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* samples = reinterpret_cast<float*> (destChannels[channel] + startOffsetInDestBuffer);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = 0.25f;
        }

        return true;
    }
};

// A decaying sine with a little deterministic noise, so that the coders have something to code.
juce::AudioBuffer<float> makeHit (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> hit (numChannels, numSamples);
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            hit.setSample (channel, i, static_cast<float> (0.7 * std::exp (-i / 800.0) * std::sin (0.05 * i * (channel + 1))
                                                           + 0.02 * (random.nextFloat() - 0.5f)));

    return hit;
}

juce::MemoryBlock writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             int bitsPerSample, int quality = 0)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream, sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bitsPerSample, {}, quality));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset();
    return block;
}

void putLittle (juce::MemoryOutputStream& out, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

void putBig (juce::MemoryOutputStream& out, juce::uint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

// 16-bit mono PCM at 44.1 kHz as RF64: sizes in a ds64 chunk, 0xffffffff in the others.
juce::MemoryBlock makeRf64 (const juce::AudioBuffer<float>& mono)
{
    const auto frames = static_cast<juce::uint64> (mono.getNumSamples());
    const auto dataSize = frames * 2;
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RF64", 4);
    putLittle (out, 0xffffffff, 4);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    putLittle (out, 28, 4);
    putLittle (out, 4 + 36 + 24 + 8 + dataSize, 8);
    putLittle (out, dataSize, 8);
    putLittle (out, frames, 8);
    putLittle (out, 0, 4);
    out.write ("fmt ", 4);
    putLittle (out, 16, 4);
    putLittle (out, 1, 2);
    putLittle (out, 1, 2);
    putLittle (out, 44100, 4);
    putLittle (out, 88200, 4);
    putLittle (out, 2, 2);
    putLittle (out, 16, 2);
    out.write ("data", 4);
    putLittle (out, 0xffffffff, 4);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        putLittle (out, static_cast<juce::uint16> (juce::roundToInt (mono.getSample (0, i) * 32767.0f)), 2);

    out.flush();
    return block;
}

// 16-bit stereo at 22.05 kHz as AIFF-C with little-endian samples ("sowt").
juce::MemoryBlock makeAifcSowt (const juce::AudioBuffer<float>& stereo)
{
    const auto frames = static_cast<juce::uint32> (stereo.getNumSamples());
    const auto soundSize = 8 + frames * 4;
    const char compressionName[] = "\x0cnot compressed\0";
    const auto commSize = 18 + 4 + 16;
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("FORM", 4);
    putBig (out, 4 + 12 + 8 + static_cast<juce::uint32> (commSize) + 8 + soundSize, 4);
    out.write ("AIFC", 4);
    out.write ("FVER", 4);
    putBig (out, 4, 4);
    putBig (out, 0xa2805140, 4);
    out.write ("COMM", 4);
    putBig (out, static_cast<juce::uint32> (commSize), 4);
    putBig (out, 2, 2);
    putBig (out, frames, 4);
    putBig (out, 16, 2);
    // 22,050 as an 80-bit extended number.
    putBig (out, 0x400d, 2);
    putBig (out, 0xac44000000000000ull, 8);
    out.write ("sowt", 4);
    out.write (compressionName, 16);
    out.write ("SSND", 4);
    putBig (out, soundSize, 4);
    putBig (out, 0, 8);

    for (int i = 0; i < stereo.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            putLittle (out, static_cast<juce::uint16> (juce::roundToInt (stereo.getSample (channel, i) * 32767.0f)), 2);

    out.flush();
    return block;
}
}

// Every input the fuzzer started from or found, through its own entry function.
TEST (FileCorpus, EveryInputReadsSoundly)
{
    const auto inputs = getCorpus().findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty()) << getCorpus().getFullPathName();

    file_fuzzing::FileFuzzTarget target;

    for (const auto& input : inputs)
    {
        const auto data = readSeed (input);
        EXPECT_EQ (target.apply (static_cast<const std::uint8_t*> (data.getData()), data.getSize()), "") << input.getFileName();
    }
}

// The seeds are valid files of every format, each read by its own format with its sound: a
// seed that no longer opens would leave the fuzzer starting from nothing.
TEST (FileCorpus, EverySeedOpensAsItsFormatWithItsSound)
{
    struct Seed
    {
        const char* name;
        const char* formatName;
        unsigned int channels;
    };

    const Seed seeds[] = {
        { "wav-8-mono.wav", "WAV file", 1 },       { "wav-16-mono.wav", "WAV file", 1 },
        { "wav-24-stereo.wav", "WAV file", 2 },    { "wav-float-mono.wav", "WAV file", 1 },
        { "rf64-16-mono.wav", "WAV file", 1 },     { "aiff-16-stereo.aiff", "AIFF file", 2 },
        { "aifc-sowt-stereo.aiff", "AIFF file", 2 }, { "flac-16-stereo.flac", "FLAC file", 2 },
        { "ogg-mono.ogg", "Ogg-Vorbis file", 1 },  { "mp3-vbr-id3-mono.mp3", "MP3 file", 1 },
        { "mp3-cbr-stereo.mp3", "MP3 file", 2 },   { "mp3-zeros-mono.mp3", "MP3 file", 1 },
        { "mp3-rate-change-mono.mp3", "MP3 file", 1 }, { "mp3-bad-frame-stereo.mp3", "MP3 file", 2 },
        { "mp3-layer-change-mono.mp3", "MP3 file", 1 },
    };

    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.name);
        const auto file = getCorpus().getChildFile (seed.name);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_LE (file.getSize(), 8192);

        // Opened by content alone.
        const auto opened = openInputStream (formats, file.createInputStream());
        ASSERT_NE (opened.reader, nullptr) << opened.refusal;
        EXPECT_EQ (opened.reader->getFormatName(), seed.formatName);
        EXPECT_EQ (opened.reader->numChannels, seed.channels);

        const auto length = static_cast<int> (opened.reader->lengthInSamples);
        ASSERT_GT (length, 100);
        ASSERT_LT (length, 20000);
        juce::AudioBuffer<float> sound (static_cast<int> (seed.channels), length);
        // Not asserted: today's MP3 reader reports a failure at the end of a valid file whose
        // frame count includes the encoder's padding.
        sound.clear();
        opened.reader->read (&sound, 0, length, 0, true, true);

        for (int channel = 0; channel < sound.getNumChannels(); ++channel)
            EXPECT_GT (sound.getMagnitude (channel, 0, length), 0.1f) << "channel " << channel;
    }
}

// The multiplexed Ogg seeds, with their repeated and damaged pages, open as the first Vorbis
// stream they carry, and the chained ones and those with empty pages open too, so that the fuzzer
// starts near the files that once broke the decoder.
TEST (FileCorpus, MultiplexedOggSeedsOpenAsTheirFirstVorbisStream)
{
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    for (const auto* name : { "ogg-mux-two-vorbis.ogg", "ogg-mux-vorbis-flac.ogg", "ogg-mux-skeleton-two-vorbis.ogg",
                              "ogg-mux-damaged-seek.ogg", "ogg-mux-damaged-read.ogg", "ogg-chain-empty-link.ogg",
                              "ogg-empty-pages.ogg" })
    {
        SCOPED_TRACE (name);
        const auto file = getCorpus().getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());

        const auto opened = openInputStream (formats, file.createInputStream());
        ASSERT_NE (opened.reader, nullptr) << opened.refusal;
        EXPECT_EQ (opened.reader->getFormatName(), "Ogg-Vorbis file");
        EXPECT_GT (opened.reader->lengthInSamples, 1000);
    }
}

// The fuzzer's checks must catch a reader that breaks its claims, or a run proves nothing.
TEST (FileFuzzChecks, CatchReadersThatBreakTheirClaims)
{
    struct Case
    {
        const char* description;
        const char* extension;
        juce::int64 length;
        unsigned int channels;
        std::size_t bytes;
        const char* problemStart; // empty for a reader whose claims hold
    };

    const Case cases[] = {
        { "PCM within its bytes", ".wav", 500, 2, 1044, "" },
        { "PCM beyond its bytes", ".wav", 600, 2, 1044, "length" },
        { "AIFF claiming 4 billion frames", ".aiff", 0xffffffffll, 1, 5000, "length" },
        { "FLAC of constant frames", ".flac", 80000, 1, 10, "" },
        { "FLAC beyond any frames", ".flac", 90000, 1, 10, "length" },
        { "Ogg whose last granule is far off", ".ogg", 1ll << 40, 2, 4000, "length" },
        { "MP3 whose Xing count is far off", ".mp3", 10000000, 1, 3000, "length" },
        { "65 channels", ".wav", 100, 65, 100000, "channels" },
        { "no channels", ".wav", 100, 0, 100000, "channels" },
        { "no length", ".wav", 0, 1, 100000, "length" },
        { "an unbounded format near the int64 limit", ".xyz", std::numeric_limits<juce::int64>::max() - 10, 1, 10, "" },
    };

    juce::AudioBuffer<float> scratch (64, 3000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ClaimingReader reader (c.length, c.channels);
        const auto problem = file_fuzzing::checkReader (reader, c.extension, c.bytes, scratch);

        if (juce::String (c.problemStart).isEmpty())
            EXPECT_EQ (problem, "");
        else
            EXPECT_TRUE (problem.startsWith (c.problemStart)) << problem;
    }
}

// Writes the seed files but the MP3 ones, which no writer here makes (they were encoded from
// wav-16-mono.wav and a stereo twin by an MP3 encoder; the one with a bad frame and the one
// changing layer are cut from the fixtures mp3-bitrate15-frame-60.mp3 and
// mp3-mpeg2-l3-22k-then-l2-22k.mp3). Run by hand:
//   audiofiles_tests --gtest_also_run_disabled_tests --gtest_filter='FileCorpus.DISABLED_WriteSeedFiles'
TEST (FileCorpus, DISABLED_WriteSeedFiles)
{
    auto write = [] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        ASSERT_FALSE (bytes.isEmpty()) << name;
        ASSERT_TRUE (getCorpus().getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    };

    const auto mono = makeHit (1, 400);
    const auto stereo = makeHit (2, 300);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::OggVorbisAudioFormat ogg;

    write ("wav-8-mono.wav", writeWith (wav, makeHit (1, 300), 22050.0, 8));
    write ("wav-16-mono.wav", writeWith (wav, mono, 44100.0, 16));
    write ("wav-24-stereo.wav", writeWith (wav, makeHit (2, 200), 48000.0, 24));
    write ("wav-float-mono.wav", writeWith (wav, makeHit (1, 200), 96000.0, 32));
    write ("rf64-16-mono.wav", makeRf64 (makeHit (1, 200)));
    write ("aiff-16-stereo.aiff", writeWith (aiff, stereo, 44100.0, 16));
    write ("aifc-sowt-stereo.aiff", makeAifcSowt (makeHit (2, 200)));
    write ("flac-16-stereo.flac", testing_support::encodeFlac (makeHit (2, 1000), 44100.0, 16));
    write ("ogg-mono.ogg", writeWith (ogg, makeHit (1, 2000), 22050.0, 16, 0));
}
