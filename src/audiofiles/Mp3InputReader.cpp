#include "audiofiles/Mp3InputReader.h"

#include "audiofiles/Mp3InputFormat.h"
#include "audiofiles/ReadBounds.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// How far the decoder looks for the next frame header past a damaged or missing one before
// it gives up: a real stream's stray bytes are far fewer, and junk ends the audio instead of
// being searched through.
constexpr long resyncLimitBytes = 4096;

// The frames that libmpg123 decodes without output before the one a seek lands on, whatever
// the layer: a landing asks for its own frame plus these.
constexpr long framesIgnoredBeforeASeek = 2;

// The samples per channel decoded into the buffer at a time: one MPEG-1 Layer III frame.
constexpr int samplesPerDecode = 1152;

// Before libmpg123 1.27 this had to run once before any handle was made; later it does nothing.
bool initialiseLibrary() noexcept
{
    static const auto result = mpg123_init();
    return result == MPG123_OK;
}
}

Mp3InputReader::Mp3InputReader (juce::InputStream* stream, std::shared_ptr<const Mp3StreamScan> earlierScan)
    : juce::AudioFormatReader (stream, "MP3 file"),
      streamStart (stream != nullptr ? juce::jmax (juce::int64 { 0 }, stream->getPosition()) : 0)
{
    // Decoded as floats; the sample size is the one the framework's MP3 reader reports.
    sampleRate = 0.0;
    lengthInSamples = 0;
    numChannels = 0;
    bitsPerSample = 32;
    usesFloatingPointData = true;

    open = input != nullptr && openStream (std::move (earlierScan));
}

Mp3InputReader::~Mp3InputReader()
{
    if (decoder != nullptr)
    {
        mpg123_close (decoder);
        mpg123_delete (decoder);
    }
}

bool Mp3InputReader::openStream (std::shared_ptr<const Mp3StreamScan> earlierScan)
{
    // Reading at any position needs a stream that knows its length and can seek.
    const auto totalLength = input->getTotalLength();

    if (totalLength <= streamStart || ! input->setPosition (streamStart) || ! initialiseLibrary())
        return false;

    int error = MPG123_OK;
    decoder = mpg123_new (nullptr, &error);

    if (decoder == nullptr)
        return false;

    // Tags are skipped, not parsed; the output is float at the stream's own rate and channels.
    // Not gapless: the encoder's and the decoder's delays stay in, as they did in the
    // framework's reader that input files were read with before, so that positions saved in
    // states still point at the same sounds. The header frame of a VBR stream is no audio.
    // libmpg123's own frame index goes unused: each landing gives it the one offset it needs.
    const long flags = MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2;

    if (mpg123_param (decoder, MPG123_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_RESYNC_LIMIT, resyncLimitBytes, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_PREFRAMES, framesIgnoredBeforeASeek, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_INDEX_SIZE, 0, 0.0) != MPG123_OK
        || mpg123_format_none (decoder) != MPG123_OK)
        return false;

    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);

    for (size_t i = 0; i < numRates; ++i)
        if (mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

    if (mpg123_replace_reader_handle (decoder, readBytes, seekBytes, nullptr) != MPG123_OK
        || mpg123_open_handle (decoder, this) != MPG123_OK)
        return false;

    long rate = 0;
    int channels = 0, encoding = 0;

    if (mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || rate <= 0 || channels < 1 || channels > 2)
        return false;

    // Another reader's scan of these very bytes is taken as it is; the stream is scanned when
    // there is none, or when the bytes it found its frames in were rewritten since.
    const auto streamBytes = totalLength - streamStart;

    if (earlierScan != nullptr && earlierScan->streamStart == streamStart && earlierScan->streamBytes == streamBytes
        && earlierScan->rate == rate && earlierScan->channels == channels
        && earlierScan->samplesPerFrame == mpg123_spf (decoder)
        && earlierScan->landings.front().offset == static_cast<juce::int64> (mpg123_framepos (decoder))
        && earlierScan->framesStillIn (*input))
        scan = std::move (earlierScan);
    else
        scan = Mp3StreamScan::scan (*decoder, rate, channels, streamStart, streamBytes);

    if (scan == nullptr)
        return false;

    decoded.resize (static_cast<size_t> (samplesPerDecode * channels));
    numChannels = static_cast<unsigned int> (channels);
    sampleRate = static_cast<double> (rate);
    lengthInSamples = juce::jmin (scan->length, Mp3InputFormat::longestLength (streamBytes));
    audioEnd = lengthInSamples;
    return lengthInSamples > 0;
}

bool Mp3InputReader::sameFormat() const noexcept
{
    long rate = 0;
    int channels = 0, encoding = 0;
    return mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK && rate == scan->rate
        && channels == scan->channels && encoding == MPG123_ENC_FLOAT_32;
}

juce::int64 Mp3InputReader::samplesPerStretch() const noexcept
{
    return Mp3StreamScan::framesPerStretch * scan->samplesPerFrame;
}

bool Mp3InputReader::landBefore (juce::int64 stretch)
{
    // libmpg123's synthesis filter keeps a rotating offset that a seek does not reset, and the
    // frames right after a seek, short of their bit reservoir, may skip the filter: samples
    // decoded after a seek can round differently from those of reading through. Decoded from a
    // decoder opened afresh at the same landing, whether a read starts in the stretch or reads
    // through into it, every sample comes out the same whichever way it is reached.
    decoderPosition = -1;
    decoderStretch = -1;

    if (stretch < 0 || stretch >= static_cast<juce::int64> (scan->landings.size())
        || mpg123_open_handle (decoder, this) != MPG123_OK || ! sameFormat())
        return false;

    // libmpg123 finds the landing through an index of the first frame and the landing, one
    // step of the landing's frame number apart: it reads on from there, frame by frame, to
    // the frames it decodes before the one asked for.
    const auto& landing = scan->landings[static_cast<size_t> (stretch)];
    off_t offsets[] = { static_cast<off_t> (scan->landings.front().offset), static_cast<off_t> (landing.offset) };
    const auto indexed = landing.frame > 0 ? 2 : 1;

    if (mpg123_set_index (decoder, offsets, static_cast<off_t> (juce::jmax (juce::int64 { 1 }, landing.frame)),
                          static_cast<size_t> (indexed)) != MPG123_OK)
        return false;

    // Asked for the frame past those it decodes without output, it starts at the landing; the
    // frames from there to the stretch are decoded here and left out.
    const auto frame = juce::jmin (landing.frame + framesIgnoredBeforeASeek, stretch * Mp3StreamScan::framesPerStretch);
    const auto position = frame * scan->samplesPerFrame;

    if (mpg123_seek (decoder, static_cast<off_t> (position), SEEK_SET) != position)
        return false;

    decoderPosition = position;
    decoderStretch = stretch;
    return true;
}

bool Mp3InputReader::moveDecoderTo (juce::int64 position)
{
    const auto stretch = position / samplesPerStretch();

    if (decoderStretch != stretch || decoderPosition < 0 || decoderPosition > position)
        if (! landBefore (stretch))
            return false;

    const auto frameBytes = sizeof (float) * static_cast<size_t> (scan->channels);

    while (decoderPosition >= 0 && decoderPosition < position)
    {
        const auto wanted = static_cast<size_t> (juce::jmin (position - decoderPosition, static_cast<juce::int64> (samplesPerDecode)));
        size_t bytes = 0;
        const auto result = mpg123_read (decoder, decoded.data(), frameBytes * wanted, &bytes);
        const auto count = static_cast<juce::int64> (juce::jmin (bytes / frameBytes, wanted));
        decoderPosition += count;

        if (result == MPG123_NEW_FORMAT && sameFormat())
            continue;

        if (result != MPG123_OK || count == 0)
            decoderPosition = -1;
    }

    return decoderPosition == position;
}

bool Mp3InputReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    silenceOutsideFile (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                        lengthInSamples);

    if (! open)
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, juce::jmax (0, numSamples));
        return false;
    }

    const auto channels = scan->channels;
    const auto frameBytes = sizeof (float) * static_cast<size_t> (channels);

    while (numSamples > 0 && startSampleInFile < audioEnd && moveDecoderTo (startSampleInFile))
    {
        // Up to the stretch's end at most: the next stretch is decoded from its own landing.
        const auto stretchEnd = (startSampleInFile / samplesPerStretch() + 1) * samplesPerStretch();
        const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (juce::jmin (numSamples, samplesPerDecode)),
                                                          juce::jmin (audioEnd, stretchEnd) - startSampleInFile));
        size_t bytes = 0;
        const auto result = mpg123_read (decoder, decoded.data(), frameBytes * static_cast<size_t> (wanted), &bytes);
        const auto count = static_cast<int> (juce::jmin (bytes / frameBytes, static_cast<size_t> (wanted)));

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* destination = reinterpret_cast<float*> (destChannels[c] + startOffsetInDestBuffer);

            if (c < channels)
                for (int i = 0; i < count; ++i)
                    destination[i] = decoded[static_cast<size_t> (i * channels + c)];
            else
                std::memset (destination, 0, sizeof (float) * static_cast<size_t> (count));
        }

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
        decoderPosition += count;

        // The decoder says so before the first frame of another layout; one that stays the
        // same goes on.
        if (result == MPG123_NEW_FORMAT && sameFormat())
            continue;

        // The data ran out or a frame could not be decoded: nothing from here on is audio.
        if (result != MPG123_OK || count == 0)
        {
            audioEnd = startSampleInFile;
            decoderPosition = -1;
            break;
        }
    }

    if (numSamples > 0)
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

    return true;
}

//==============================================================================
mpg123_ssize_t Mp3InputReader::readBytes (void* reader, void* buffer, size_t count)
{
    auto& self = *static_cast<Mp3InputReader*> (reader);
    const auto wanted = static_cast<int> (juce::jmin (count, static_cast<size_t> (std::numeric_limits<int>::max())));
    const auto got = self.input->read (buffer, wanted);
    return got >= 0 ? static_cast<mpg123_ssize_t> (got) : -1;
}

off_t Mp3InputReader::seekBytes (void* reader, off_t offset, int whence)
{
    auto& self = *static_cast<Mp3InputReader*> (reader);
    auto& in = *self.input;
    const auto base = whence == SEEK_SET ? self.streamStart
                    : whence == SEEK_CUR ? in.getPosition()
                    : whence == SEEK_END ? in.getTotalLength()
                                         : juce::int64 { -1 };

    if (base < 0 || (offset > 0 && static_cast<juce::int64> (offset) > std::numeric_limits<juce::int64>::max() - base))
        return -1;

    const auto target = base + static_cast<juce::int64> (offset);

    if (target < self.streamStart || ! in.setPosition (target))
        return -1;

    return static_cast<off_t> (target - self.streamStart);
}
