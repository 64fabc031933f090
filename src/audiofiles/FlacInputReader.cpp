#include "audiofiles/FlacInputReader.h"

#include "audiofiles/ReadBounds.h"

#include <cstring>
#include <limits>

namespace
{
constexpr auto noEnd = std::numeric_limits<juce::int64>::max();

// Below this many bytes a search decodes the frames in turn: a few frames of common sizes.
constexpr juce::int64 searchWindowBytes = 1 << 15;

bool isSeekable (FLAC__StreamDecoderState state) noexcept
{
    return state == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA || state == FLAC__STREAM_DECODER_READ_METADATA
        || state == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC || state == FLAC__STREAM_DECODER_READ_FRAME
        || state == FLAC__STREAM_DECODER_END_OF_STREAM;
}
}

FlacInputReader::FlacInputReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, "FLAC file"),
      streamStart (stream != nullptr ? juce::jmax (juce::int64 { 0 }, stream->getPosition()) : 0)
{
    sampleRate = 0.0;
    lengthInSamples = 0;
    numChannels = 0;
    bitsPerSample = 0;
    usesFloatingPointData = false;
    audioEnd = noEnd;

    open = input != nullptr && readHeader();
}

FlacInputReader::~FlacInputReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

bool FlacInputReader::readHeader()
{
    decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder, readBytes, seekBytes, tellBytes, streamLength, isAtEnd,
                                             writeFrame, takeMetadata, ignoreError, this)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! hasStreamInfo)
        return false;

    decoderFollowsBuffer = true;

    if (lengthInSamples == 0 && ! countLength())
        return false;

    boundLength();

    // A first frame that does not match the header leaves no audio at all.
    return lengthInSamples > 0 && decodeFrameAt (0);
}

bool FlacInputReader::acceptsStreamInfo (const FLAC__StreamMetadata_StreamInfo& info) const noexcept
{
    return info.channels >= 1 && info.channels <= maximumChannels
        && info.bits_per_sample >= minimumBitsPerSample && info.bits_per_sample <= maximumBitsPerSample
        && info.sample_rate > 0 && info.max_blocksize > 0;
}

void FlacInputReader::takeStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
{
    // Only the first header counts: the frames are checked against it.
    if (sawStreamInfo)
        return;

    sawStreamInfo = true;

    if (! acceptsStreamInfo (info))
        return;

    sampleRate = static_cast<double> (info.sample_rate);
    numChannels = info.channels;
    bitsPerSample = info.bits_per_sample;
    lengthInSamples = static_cast<juce::int64> (info.total_samples);
    headerTotal = lengthInSamples;
    maximumBlockSize = info.max_blocksize;
    reservoir.assign (static_cast<size_t> (numChannels) * maximumBlockSize, 0);
    hasStreamInfo = true;
}

bool FlacInputReader::matchesHeader() const noexcept
{
    const auto blockSize = FLAC__stream_decoder_get_blocksize (decoder);
    return FLAC__stream_decoder_get_channels (decoder) == numChannels
        && FLAC__stream_decoder_get_bits_per_sample (decoder) == bitsPerSample && blockSize > 0
        && blockSize <= maximumBlockSize;
}

bool FlacInputReader::skipFrame()
{
    // The frame header and the integrity checks only: the samples are not reconstructed.
    return FLAC__stream_decoder_skip_single_frame (decoder)
        && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM && matchesHeader();
}

bool FlacInputReader::rewind()
{
    bufferedStart = 0;
    bufferedLength = 0;
    decoderFollowsBuffer = FLAC__stream_decoder_reset (decoder)
                        && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    return decoderFollowsBuffer;
}

bool FlacInputReader::countLength()
{
    // The header leaves the length open: walk the frames once without decoding them, up to
    // the first one that does not match the header.
    juce::int64 counted = 0;

    while (skipFrame())
        counted += FLAC__stream_decoder_get_blocksize (decoder);

    lengthInSamples = counted;
    return rewind();
}

void FlacInputReader::boundLength()
{
    // Every frame takes at least a header, one subframe header per channel and a CRC, and
    // holds no more than the largest block: a longer claim is more than the bytes can hold.
    FLAC__uint64 firstFrame = 0;
    const auto total = input->getTotalLength() - streamStart;

    if (! FLAC__stream_decoder_get_decode_position (decoder, &firstFrame) || total < 0)
        return;

    firstFrameOffset = static_cast<juce::int64> (firstFrame);

    const auto frameBytes = static_cast<juce::int64> (smallestFrameHeaderBytes + numChannels + frameFooterBytes);
    const auto frames = juce::jmax (juce::int64 { 0 }, total - static_cast<juce::int64> (firstFrame)) / frameBytes;
    lengthInSamples = juce::jmin (lengthInSamples, frames * static_cast<juce::int64> (maximumBlockSize));
}

bool FlacInputReader::holds (juce::int64 position) const noexcept
{
    return position >= bufferedStart && position < bufferedStart + bufferedLength;
}

bool FlacInputReader::decodeFrameAt (juce::int64 position)
{
    if (decoderFollowsBuffer && position == bufferedStart + bufferedLength)
    {
        decoderFollowsBuffer = false;
        FLAC__stream_decoder_process_single (decoder);

        if (holds (position))
            return true;

        // No frame after the last one: the audio ends here, whatever the header says.
        if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            audioEnd = juce::jmin (audioEnd, position);
    }

    if (position >= audioEnd)
        return false;

    return seekTo (position) && holds (position);
}

bool FlacInputReader::seekTo (juce::int64 position)
{
    decoderFollowsBuffer = false;

    // The decoder's seek counts from sample 0 and trusts the header's length and seek table:
    // a stream that starts later, a stale or damaged seek table or a stream cut short make it
    // fail. That position is then searched for by the frames' own numbers, and walked to as a
    // last resort; the next seek tries the decoder again.
    return seekDecoderTo (position) || searchFor (position) || scanTo (position);
}

bool FlacInputReader::seekDecoderTo (juce::int64 position)
{
    const auto target = firstSampleNumber + position;

    // It refuses sample numbers past the header's total, which a stream starting late reaches.
    if (headerTotal > 0 && target >= headerTotal)
        return false;

    // After a refused frame or a failed seek the decoder takes no seek until it is flushed.
    if (! isSeekable (FLAC__stream_decoder_get_state (decoder)) && ! FLAC__stream_decoder_flush (decoder))
        return false;

    return FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (target));
}

bool FlacInputReader::searchFor (juce::int64 position)
{
    // The frame holding the position starts in [low, high): the first frame from low on
    // starts at or before it, none from high on does.
    auto low = firstFrameOffset;
    auto high = input->getTotalLength() - streamStart;

    if (low < 0 || high <= low)
        return false;

    while (high - low > searchWindowBytes)
    {
        const auto middle = low + (high - low) / 2;

        if (! decodeFrameFrom (middle) || bufferedStart > position)
            high = middle;
        else if (holds (position))
            return true;
        else
            low = middle;
    }

    if (! decodeFrameFrom (low))
        return false;

    while (! holds (position))
        if (bufferedStart > position || ! decodeNextFrame())
            return false;

    return true;
}

bool FlacInputReader::decodeFrameFrom (juce::int64 offset)
{
    decoderFollowsBuffer = false;

    // The decoder looks for the next frame's sync code from wherever the stream is.
    if (! FLAC__stream_decoder_flush (decoder) || ! input->setPosition (streamStart + offset))
        return false;

    return decodeNextFrame();
}

bool FlacInputReader::decodeNextFrame()
{
    const auto before = decodedFrames;
    return FLAC__stream_decoder_process_single (decoder) && decodedFrames != before;
}

bool FlacInputReader::scanTo (juce::int64 position)
{
    if (! rewind())
        return false;

    // Skipped frames leave the decoder past what is buffered.
    decoderFollowsBuffer = false;

    // A frame that ends at least a largest block before the position cannot reach it.
    juce::int64 end = 0;

    while (end + maximumBlockSize <= position)
    {
        if (! skipFrame())
        {
            audioEnd = juce::jmin (audioEnd, end);
            return false;
        }

        end += FLAC__stream_decoder_get_blocksize (decoder);
    }

    while (! holds (position))
    {
        const auto before = bufferedStart + bufferedLength;

        if (! FLAC__stream_decoder_process_single (decoder) || bufferedStart + bufferedLength == before
            || bufferedStart > position)
            return false;
    }

    return true;
}

bool FlacInputReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    silenceOutsideFile (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                        lengthInSamples);

    if (! open)
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, juce::jmax (0, numSamples));
        return false;
    }

    while (numSamples > 0)
    {
        if (startSampleInFile >= audioEnd || ! (holds (startSampleInFile) || decodeFrameAt (startSampleInFile)))
            break;

        const auto index = static_cast<int> (startSampleInFile - bufferedStart);
        const auto count = juce::jmin (numSamples, bufferedLength - index);

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* destination = destChannels[c];

            if (destination == nullptr)
                continue;

            destination += startOffsetInDestBuffer;

            if (c >= static_cast<int> (numChannels))
            {
                std::memset (destination, 0, sizeof (int) * static_cast<size_t> (count));
                continue;
            }

            const auto* source = reservoir.data() + static_cast<size_t> (c) * maximumBlockSize + index;
            std::memcpy (destination, source, sizeof (int) * static_cast<size_t> (count));
        }

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }

    // Past a frame that does not match, or past the last frame: silence.
    if (numSamples > 0)
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

    return true;
}

FLAC__StreamDecoderWriteStatus FlacInputReader::takeFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples)
{
    const auto& header = frame.header;
    const bool numbered = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER;
    const auto number = static_cast<juce::int64> (header.number.sample_number);

    // Opening decodes the first frame before anything else: its number is the origin.
    if (numbered && ! firstFrameSeen)
    {
        firstSampleNumber = number;
        firstFrameSeen = true;
    }

    const auto first = numbered ? number - firstSampleNumber : bufferedStart + bufferedLength;

    // A frame numbered before the first is damaged: it is not audio, and it says nothing of
    // where the audio ends.
    if (first < 0)
    {
        decoderFollowsBuffer = false;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    if (! numbered || header.channels != numChannels || header.bits_per_sample != bitsPerSample
        || header.blocksize == 0 || header.blocksize > maximumBlockSize)
    {
        audioEnd = juce::jmin (audioEnd, first);
        decoderFollowsBuffer = false;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // Left-aligned in 32 bits, as JUCE's integer readers deliver them.
    const auto shift = 32 - bitsPerSample;

    for (unsigned int c = 0; c < numChannels; ++c)
    {
        const auto* source = samples[c];
        auto* destination = reservoir.data() + static_cast<size_t> (c) * maximumBlockSize;

        for (unsigned int i = 0; i < header.blocksize; ++i)
            destination[i] = static_cast<int> (static_cast<juce::uint32> (source[i]) << shift);
    }

    bufferedStart = first;
    bufferedLength = static_cast<int> (header.blocksize);
    decoderFollowsBuffer = true;
    ++decodedFrames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

//==============================================================================
FLAC__StreamDecoderReadStatus FlacInputReader::readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                          void* reader)
{
    auto& self = *static_cast<FlacInputReader*> (reader);
    const auto wanted = static_cast<int> (juce::jmin (*bytes, static_cast<size_t> (std::numeric_limits<int>::max())));
    const auto got = wanted > 0 ? self.input->read (buffer, wanted) : 0;
    *bytes = got > 0 ? static_cast<size_t> (got) : 0;

    // Nothing read is the end, whatever the stream says, so that the decoder never waits on it.
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus FlacInputReader::seekBytes (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* reader)
{
    auto& self = *static_cast<FlacInputReader*> (reader);

    if (offset > static_cast<FLAC__uint64> (std::numeric_limits<juce::int64>::max() - self.streamStart))
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;

    return self.input->setPosition (self.streamStart + static_cast<juce::int64> (offset))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacInputReader::tellBytes (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* reader)
{
    auto& self = *static_cast<FlacInputReader*> (reader);
    const auto position = self.input->getPosition() - self.streamStart;

    if (position < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;

    *offset = static_cast<FLAC__uint64> (position);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacInputReader::streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                               void* reader)
{
    auto& self = *static_cast<FlacInputReader*> (reader);
    const auto total = self.input->getTotalLength();

    if (total < self.streamStart)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

    *length = static_cast<FLAC__uint64> (total - self.streamStart);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacInputReader::isAtEnd (const FLAC__StreamDecoder*, void* reader)
{
    return static_cast<FlacInputReader*> (reader)->input->isExhausted();
}

FLAC__StreamDecoderWriteStatus FlacInputReader::writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                            const FLAC__int32* const buffer[], void* reader)
{
    return static_cast<FlacInputReader*> (reader)->takeFrame (*frame, buffer);
}

void FlacInputReader::takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* reader)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacInputReader*> (reader)->takeStreamInfo (metadata->data.stream_info);
}

void FlacInputReader::ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
{
    // The decoder finds the next frame by itself; a frame it cannot decode is not delivered.
}
