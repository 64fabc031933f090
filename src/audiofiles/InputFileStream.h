#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A read-only stream over an input file that was checked to be a regular file when it was
// opened. Its length is taken once, from the open file: a file deleted or replaced while it
// is loaded keeps reading as it was, where JUCE's file stream would ask the path again.
// Several streams can read one open file, each from its own position.
class InputFileStream : public juce::InputStream
{
public:
    // A file as it was opened: its descriptor, closed once nothing reads it any more, and
    // its length at opening.
    class OpenFile;

    // A stream from the start of a file that is open already.
    explicit InputFileStream (std::shared_ptr<const OpenFile> openFile);
    ~InputFileStream() override;

    // Opens the file, following links; null for anything that is not a regular file (a pipe
    // that nobody writes to would block the caller for ever, a device never ends), or that
    // cannot be opened.
    static std::unique_ptr<InputFileStream> open (const juce::File& file);

    // The open file this stream reads: further streams over it read the same bytes, whatever
    // the path names by then.
    const std::shared_ptr<const OpenFile>& getOpenFile() const noexcept { return file; }

    // What a reader found by reading the whole file once (an MP3 stream's length and where its
    // frames lie), kept with the open file: further readers of it, through any stream over it,
    // take it over instead of reading everything again. Another file, even under the same
    // path, has its own. Null until a reader keeps one; may be called from any thread.
    class Scan
    {
    public:
        virtual ~Scan() = default;
    };

    std::shared_ptr<const Scan> getScan() const;
    void keepScan (std::shared_ptr<const Scan> scan);

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= readableEnd; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    const std::shared_ptr<const OpenFile> file;
    const juce::int64 length;
    juce::int64 position = 0;
    juce::int64 readableEnd = length;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputFileStream)
};
