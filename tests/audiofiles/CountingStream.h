#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// A stream of any length that reads as its first bytes and zeros after them, as a sparse file
// does, and counts the bytes read from it: a parser that reads a header's worth of a terabyte
// of zeros can be told from one that walks them.
class CountingStream : public juce::InputStream
{
public:
    CountingStream (juce::MemoryBlock start, juce::int64 totalLength) : head (std::move (start)), length (totalLength) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit (juce::int64 { 0 }, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto count = static_cast<int> (juce::jmin (static_cast<juce::int64> (maxBytes), length - position));

        for (int i = 0; i < count; ++i)
        {
            const auto at = static_cast<size_t> (position + i);
            static_cast<char*> (destination)[i] = at < head.getSize() ? head[at] : 0;
        }

        position += count;
        bytesRead += count;
        return count;
    }

    juce::int64 bytesRead = 0;

private:
    juce::MemoryBlock head;
    juce::int64 length;
    juce::int64 position = 0;
};
}
