#pragma once

#include <juce_core/juce_core.h>

// Telling an input file's container (for Ogg, its codec) from its first bytes, so that the
// bytes go to the one format that reads them: nothing is guessed from the file's name, and no
// reader is tried on bytes that are not its own.
enum class InputContainer
{
    // Bytes of no kind we know, or of a kind whose first bytes are damaged.
    unknown,
    // "RIFF" or "RF64" with the form type "WAVE".
    wav,
    // "FORM" with the form type "AIFF" or "AIFC".
    aiff,
    // "fLaC", after any ID3v2 tags.
    flac,
    // "OggS" pages, one of whose beginning-of-stream pages starts a Vorbis stream.
    oggVorbis,
    // After any ID3v2 tags and up to 4 KB of zeros, three MPEG audio frame headers, each where
    // the previous one's frame length puts it.
    mp3,
    // Audio that we do not read: RIFX, Wave64, BW64, CAF, a WAV or AIFF behind an ID3v2 tag,
    // Ogg files none of whose streams is Vorbis (Opus, FLAC, Speex, ...).
    unreadAudio
};

// Looks at the bytes from the stream's position on and leaves the position where it was. Reads
// at most a few tens of kilobytes: ID3v2 tags are stepped over by their sizes, which must lie
// within the stream, without reading them.
InputContainer recogniseInputContainer (juce::InputStream& stream);

// The position past the ID3v2 tags from the stream's position on (that position when none
// starts there), or -1 when there are more tags than a writer makes or one runs past the
// stream's end. Leaves the position where it was.
juce::int64 findEndOfId3v2Tags (juce::InputStream& stream);

// Where the first of the three MPEG audio frames that make the bytes from the stream's
// position MP3 starts, past any tags and zeros; -1 when they are not MP3. Reads as
// recogniseInputContainer does, and leaves the position where it was.
juce::int64 findMpegAudioStart (juce::InputStream& stream);

// The bytes an MPEG audio frame whose 4-byte header is given takes, header included; 0 for
// bytes that are no header, or whose bit rate is free or whose fields hold reserved values.
int mpegAudioFrameBytes (const juce::uint8* header) noexcept;
