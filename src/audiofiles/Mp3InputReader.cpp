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
    // It does not look at the end of the stream for a tag on each opening: a file cut short
    // since would fail to open there.
    const long flags = MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2 | MPG123_NO_PEEK_END
                     | MPG123_FORCE_SEEKABLE;

    if (mpg123_param (decoder, MPG123_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_RESYNC_LIMIT, resyncLimitBytes, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_INDEX_SIZE, 0, 0.0) != MPG123_OK
        || ! setOutputFormats (MPG123_MONO | MPG123_STEREO))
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
        scan = Mp3StreamScan::scan (*decoder, *input, rate, channels, streamStart, streamBytes);

    // Frames of another channel count within the stream, found in damaged bytes, come out in
    // the stream's own.
    if (scan == nullptr || ! setOutputFormats (channels == 1 ? MPG123_MONO : MPG123_STEREO))
        return false;

    decoded.resize (static_cast<size_t> (samplesPerDecode * channels));
    checked.resize (static_cast<size_t> (Mp3StreamScan::blockBytes));
    numChannels = static_cast<unsigned int> (channels);
    sampleRate = static_cast<double> (rate);
    lengthInSamples = juce::jmin (scan->length, Mp3InputFormat::longestLength (streamBytes));
    audioEnd = lengthInSamples;
    return lengthInSamples > 0;
}

bool Mp3InputReader::setOutputFormats (int channels) noexcept
{
    if (mpg123_format_none (decoder) != MPG123_OK)
        return false;

    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);

    for (size_t i = 0; i < numRates; ++i)
        if (mpg123_format (decoder, rates[i], channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

    return true;
}

bool Mp3InputReader::sameFormat() const noexcept
{
    // A frame of another rate within the stream is decoded at its own, as libmpg123 decodes it
    // reading through.
    long rate = 0;
    int channels = 0, encoding = 0;
    return mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK && channels == scan->channels
        && encoding == MPG123_ENC_FLOAT_32;
}

juce::int64 Mp3InputReader::stretchEnd (size_t stretch) const noexcept
{
    const auto next = stretch + 1 < scan->stretches.size() ? scan->stretches[stretch + 1].firstSample : audioEnd;
    return juce::jmin (next, audioEnd);
}

bool Mp3InputReader::landBefore (size_t stretch)
{
    // libmpg123's synthesis filter keeps a rotating offset that a seek does not reset, and the
    // frames right after a seek, short of their bit reservoir, may skip the filter: samples
    // decoded after a seek can round differently from those of reading through. Decoded from a
    // decoder opened afresh at the same landing, whether a read starts in the stretch or reads
    // through into it, every sample comes out the same whichever way it is reached.
    decoderPosition = -1;
    decoderStretch = stretch;

    if (landAt (stretch))
        return true;

    // The bytes changed since the scan, or the decoder does not open on them any more: the
    // audio ends here, once, and reads past it are silence without trying again.
    audioEnd = juce::jmin (audioEnd, scan->stretches[stretch].firstSample);
    return false;
}

bool Mp3InputReader::landAt (size_t stretch)
{
    const auto& landing = scan->landings[stretch];
    const auto& where = scan->stretches[stretch];

    // The decoder sees only bytes that still hash as they did in the scan: those from the
    // stream's start, which each opening reads for the first frame, and those from the landing
    // to the stretch's end. A file cut or rewritten since ends its audio where its bytes stop
    // being those.
    const auto first = scan->landings.front().offset;
    const auto headWanted = juce::jmin (scan->streamBytes, first + Mp3StreamScan::readBeyondStretchBytes);
    bounded = true;
    headEnd = scan->sameBytesUpTo (*input, 0, headWanted, checked.data());
    landingOffset = landing.offset;
    bytesEnd = scan->sameBytesUpTo (*input, landing.offset, where.bytesEnd, checked.data());

    if (headEnd < headWanted || bytesEnd < landing.offset + Mp3InputFormat::smallestFrameBytes)
        return false;

    if (! input->setPosition (streamStart) || mpg123_open_handle (decoder, this) != MPG123_OK || ! sameFormat())
        return false;

    // libmpg123 finds the landing through an index of the first frame and the landing, one
    // step of the landing's frame number apart: it reads on from there, frame by frame, to
    // the frames it decodes before the one asked for.
    off_t offsets[] = { static_cast<off_t> (first), static_cast<off_t> (landing.offset) };
    const auto indexed = landing.frame > 0 ? 2 : 1;

    if (mpg123_set_index (decoder, offsets, static_cast<off_t> (juce::jmax (juce::int64 { 1 }, landing.frame)),
                          static_cast<size_t> (indexed)) != MPG123_OK)
        return false;

    // Asked for the frame past those it decodes without output, it starts at the landing; the
    // frames from there to the stretch are decoded here and left out. Frames are asked for by
    // number: where they hold fewer samples, or some were stepped over, positions are not
    // frame numbers times a frame's samples.
    if (mpg123_param (decoder, MPG123_PREFRAMES, static_cast<long> (where.startFrame - landing.frame), 0.0) != MPG123_OK
        || mpg123_seek_frame (decoder, static_cast<off_t> (where.startFrame), SEEK_SET) < 0)
        return false;

    decoderPosition = where.startSample;
    return true;
}

bool Mp3InputReader::moveDecoderTo (juce::int64 position)
{
    const auto stretch = scan->stretchAt (position);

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

        // The audio ends where the decoder stopped.
        if (result != MPG123_OK || count == 0)
        {
            audioEnd = juce::jmin (audioEnd, decoderPosition);
            decoderPosition = -1;
        }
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
        const auto wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (juce::jmin (numSamples, samplesPerDecode)),
                                                          stretchEnd (decoderStretch) - startSampleInFile));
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

        // The decoder says so before the first frame of another layout; one that keeps the
        // channel count goes on.
        if (result == MPG123_NEW_FORMAT && sameFormat())
            continue;

        // The data ran out or a frame could not be decoded: nothing from here on is audio.
        if (result != MPG123_OK || count == 0)
        {
            audioEnd = juce::jmin (audioEnd, startSampleInFile);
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
    auto wanted = static_cast<int> (juce::jmin (count, static_cast<size_t> (std::numeric_limits<int>::max())));

    // Once landed, nothing past the bytes that were checked: the decoder finds the end there.
    if (self.bounded)
    {
        const auto position = self.input->getPosition() - self.streamStart;
        auto end = position;

        if (position < self.headEnd)
            end = self.headEnd;

        if (position >= self.landingOffset && position < self.bytesEnd)
            end = juce::jmax (end, self.bytesEnd);

        wanted = static_cast<int> (juce::jmin (static_cast<juce::int64> (wanted), end - position));
    }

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
