/*
 * Builds and draws a waveform overview stored as one pair of signed bytes, a minimum and a
 * maximum, per channel for each stretch of samplesPerThumbSample samples. The pairs arrive through
 * setLevels under the thumbnail's lock: from a LevelDataSource reading the file in time slices on
 * the cache's thread, or from reset followed by addBlock; loadFrom fills them from a cached image.
 * The resolution is doubled until the levels of the claimed length fit maxLevelEntries. Each draw
 * first refills a ColumnCache with one pair per pixel column, taken from the stored pairs when a
 * column spans more samples than one pair covers, and read from the file otherwise. Where both
 * locks are held, the thumbnail's is taken first.
 */
#include "editor/SmoothAudioThumbnail.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/InputFileSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int thumbSamplesPerBlock = 256;         // thumbnail samples read per time slice
constexpr juce::uint32 readerIdleTimeoutMs = 3000; // a finished source keeps its reader this long
constexpr int headerBytes = 48;                    // the image's header after "jatm"
constexpr int maxImageChannels = 65535;            // the most a WAV header can declare
// The doubling in resolutionFor stops once this is reached; each doubling starts below it, so the
// resolution stays under 2^31.
constexpr int maxSamplesPerThumbSample = 1 << 30;
constexpr int samplesPerRead = 4096;               // samples per channel read at a time
// Once its stream is exhausted a reader may still decode much from what it has taken in,
// or give silence for as long as its header claims. Silence this long from then on ends the
// reading (95 s at 44.1 kHz): the file holds no more.
constexpr juce::int64 silenceAfterStreamEnd = 1 << 22;

// Entries across all channels, one per whole stretch plus one for the rest: 2 channels and 1000
// samples at 256 give 2 × (3 + 1) = 8. Negative lengths count as 0.
juce::int64 levelEntriesFor (juce::int64 length, int numChannels, int resolution)
{
    return static_cast<juce::int64> (numChannels) * (std::max<juce::int64> (length, 0) / resolution + 1);
}

// The finest resolution at which the levels of the claimed length fit the budget.
int resolutionFor (juce::int64 length, int numChannels)
{
    int resolution = SmoothAudioThumbnail::defaultSamplesPerThumbSample;

    // Doubles from the default until the entries fit or the cap is reached; a length too long even
    // at the cap keeps the cap, and coverableLength then limits what is read.
    while (resolution < maxSamplesPerThumbSample
           && levelEntriesFor (length, numChannels, resolution) > SmoothAudioThumbnail::maxLevelEntries)
        resolution *= 2;

    return resolution;
}

// The most samples whose levels fit the budget at the resolution.
juce::int64 coverableLength (int numChannels, int resolution)
{
    const auto entriesPerChannel = SmoothAudioThumbnail::maxLevelEntries / std::max (numChannels, 1);
    // The - 1 undoes the + 1 in levelEntriesFor, so this length just fits the budget at this
    // resolution; zero channels count as one.
    return static_cast<juce::int64> (entriesPerChannel - 1) * resolution;
}

int toInt32Saturated (double value)
{
    // Also taken by NaN, which fails every comparison, so NaN and non-positive rates are written
    // as 0; 44100.7 becomes 44100.
    if (! (value > 0.0))
        return 0;

    return value >= static_cast<double> (std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int> (value);
}
}

//==============================================================================
// A channel's level range over a stretch of samples, as two signed bytes scaled by 127.
struct SmoothAudioThumbnail::LevelPair
{
    juce::int8 minimum = 0;
    juce::int8 maximum = 0;

    static LevelPair fromRange (juce::Range<float> levels) noexcept
    {
        LevelPair pair;
        // Scaled by 127, rounded and clamped to the byte: a range of 0.2 to 0.6 gives 25 to 76,
        // and values past full scale stop at -128 or 127.
        pair.minimum = static_cast<juce::int8> (juce::jlimit (-128, 127, juce::roundToInt (levels.getStart() * 127.0f)));
        pair.maximum = static_cast<juce::int8> (juce::jlimit (-128, 127, juce::roundToInt (levels.getEnd() * 127.0f)));

        // Even silence gets a visible extent of one step.
        if (pair.minimum == pair.maximum)
        {
            // Silence (0, 0) becomes (0, 1); a pair clipped at (127, 127) steps its minimum down
            // instead, since the maximum cannot rise.
            if (pair.maximum == 127)
                --pair.minimum;
            else
                ++pair.maximum;
        }

        return pair;
    }

    // A default pair (0, 0) and the marker (1, 0) both hold no data, and the drawing code skips
    // them.
    bool holdsData() const noexcept { return maximum > minimum; }

    int getPeak() const noexcept
    {
        // The larger magnitude: (-100, 40) gives 100; a minimum of -128 gives 128, which
        // getApproximatePeak clamps to 127.
        return std::max (std::abs (static_cast<int> (minimum)), std::abs (static_cast<int> (maximum)));
    }
};

//==============================================================================
// One channel's pairs, one per thumbnail sample.
class SmoothAudioThumbnail::ChannelLevels
{
public:
    // Starts with the given number of default pairs, which hold no data until written.
    explicit ChannelLevels (int numThumbSamples) { ensureSize (numThumbSamples); }

    int getSize() const noexcept { return static_cast<int> (pairs.size()); }

    LevelPair get (int index) const noexcept
    {
        // Outside the stored pairs it answers with an empty pair instead of failing.
        return juce::isPositiveAndBelow (index, getSize()) ? pairs[static_cast<size_t> (index)] : LevelPair();
    }

    void set (int index, LevelPair pair)
    {
        // Writing past the end grows the vector, filling the gap with pairs that hold no data;
        // every write marks the cached peak stale.
        ensureSize (index + 1);
        pairs[static_cast<size_t> (index)] = pair;
        peak = -1;
    }

    // The range over the thumbnail samples first..last, both included and clamped to the
    // data; (1, 0), which holds no data, when nothing is left.
    LevelPair getMinMax (int first, int last) const noexcept
    {
        // Example: with 10 pairs, getMinMax (-3, 20) covers indices 0 to 9, and getMinMax (12, 15)
        // returns (1, 0).
        first = std::max (first, 0);
        last = std::min (last, getSize() - 1);

        if (first > last)
            return { 1, 0 };

        // Starting from the opposite extremes, so the first pair replaces both.
        juce::int8 lowest = 127;
        juce::int8 highest = -128;

        for (int i = first; i <= last; ++i)
        {
            lowest = std::min (lowest, pairs[static_cast<size_t> (i)].minimum);
            highest = std::max (highest, pairs[static_cast<size_t> (i)].maximum);
        }

        return { lowest, highest };
    }

    // Writes no further than maxSize pairs.
    void write (const std::vector<LevelPair>& values, int startIndex, int maxSize)
    {
        // Example: maxSize 100, startIndex 98 and 5 values write two pairs, at 98 and 99; a start
        // at or past maxSize writes nothing.
        const auto count = std::min (static_cast<int> (values.size()), maxSize - startIndex);

        if (count <= 0 || startIndex < 0)
            return;

        ensureSize (startIndex + count);
        std::copy (values.begin(), values.begin() + count, pairs.begin() + startIndex);
        peak = -1;
    }

    void truncate (int size)
    {
        // Only shrinks: a larger size leaves the pairs as they are, and a negative one empties
        // them.
        if (size < getSize())
            pairs.resize (static_cast<size_t> (std::max (size, 0)));

        peak = -1;
    }

    int getPeak() const noexcept
    {
        // -1 means stale: the peak is recomputed from every pair on the next call and kept until
        // the next set, write or truncate.
        if (peak < 0)
        {
            peak = 0;

            for (const auto& pair : pairs)
                peak = std::max (peak, pair.getPeak());
        }

        return peak;
    }

private:
    void ensureSize (int size)
    {
        if (size > getSize())
            pairs.resize (static_cast<size_t> (size));
    }

    std::vector<LevelPair> pairs;
    // Mutable so that the const getPeak can fill it in lazily.
    mutable int peak = -1;
};

//==============================================================================
// Reads the file's levels in time slices on the cache's thread, and serves finer levels
// straight from the file when a drawing zooms in below the thumbnail's resolution.
class SmoothAudioThumbnail::LevelDataSource : public juce::TimeSliceClient
{
public:
    // Built over a given reader there is no InputSource, so openReader cannot open another reader
    // and useTimeSlice never drops this one for being idle.
    LevelDataSource (SmoothAudioThumbnail& thumbnail, juce::AudioFormatReader* newReader, juce::int64 hash)
        : hashCode (hash), owner (thumbnail), reader (newReader)
    {
    }

    LevelDataSource (SmoothAudioThumbnail& thumbnail, juce::InputSource* newSource)
        : hashCode (newSource->hashCode()), owner (thumbnail), source (newSource)
    {
    }

    // Delegates to the source constructor, then keeps the file so that openReader opens it by path
    // rather than through the stream.
    LevelDataSource (SmoothAudioThumbnail& thumbnail, const juce::File& fileToOpen)
        : LevelDataSource (thumbnail, new juce::FileInputSource (fileToOpen, false))
    {
        file = fileToOpen;
    }

    ~LevelDataSource() override
    {
        // Unregistering here means no time slice runs on a deleted source.
        owner.cache.getTimeSliceThread().removeTimeSliceClient (this);
    }

    // Takes the count already read (from a partial cached image, or 0), opens the reader, sets the
    // thumbnail's resolution from the claimed length, and then either registers with the cache's
    // thread to read the rest or drops the reader when nothing is left. Called with the
    // thumbnail's lock held, so the reader lock comes after it.
    void initialise (juce::int64 samplesAlreadyFinished)
    {
        const juce::ScopedLock sl (readerLock);
        numSamplesFinished = samplesAlreadyFinished;
        openReader();

        if (reader == nullptr)
            return;

        // A file claiming no channels, or more than an image can store, is refused:
        // lengthInSamples stays 0, so installLevelSource reports failure.
        if (reader->numChannels == 0 || reader->numChannels > static_cast<unsigned int> (maxImageChannels))
        {
            reader.reset();
            return;
        }

        // The claimed length only sets the resolution; the reading stops where the data does.
        const auto channelsInFile = static_cast<int> (reader->numChannels);
        const auto resolution = resolutionFor (reader->lengthInSamples, channelsInFile);
        owner.samplesPerThumbSample = resolution;
        // A claimed length beyond what fits even at the largest resolution is read only up to
        // coverableLength.
        lengthInSamples = std::min (reader->lengthInSamples, coverableLength (channelsInFile, resolution));
        numChannels = reader->numChannels;
        sampleRate = reader->sampleRate;

        if (lengthInSamples <= 0 || isFullyLoaded())
            reader.reset();
        else
            owner.cache.getTimeSliceThread().addTimeSliceClient (this);
    }

    // Levels of every channel over numSamples samples from startSample, read from the file.
    void getLevels (juce::int64 startSample, int numSamples, juce::Array<juce::Range<float>>& levels)
    {
        const juce::ScopedLock sl (readerLock);

        if (reader == nullptr)
        {
            // A draw that zooms in can reopen a reader that the idle timeout dropped; registering
            // again lets useTimeSlice drop it once it is idle again.
            openReader();

            if (reader != nullptr)
            {
                lastReaderUseTime = juce::Time::getMillisecondCounter();
                owner.cache.getTimeSliceThread().addTimeSliceClient (this);
            }
        }

        // With no reader, levels is left as the caller passed it.
        if (reader == nullptr)
            return;

        const auto channelsInFile = static_cast<int> (reader->numChannels);

        // Grows levels to one range per channel in the file, so readMaxLevels can write every
        // channel.
        if (levels.size() < channelsInFile)
            levels.insertMultiple (levels.size(), {}, channelsInFile - levels.size());

        reader->readMaxLevels (startSample, numSamples, levels.getRawDataPointer(), channelsInFile);
        lastReaderUseTime = juce::Time::getMillisecondCounter();
    }

    int useTimeSlice() override
    {
        // Once loaded, a reader opened from a source is kept while it has been used within the
        // last 3000 ms, checked every 200 ms, then dropped, since it can be reopened from the
        // source. Returning -1 takes the client off the thread.
        if (isFullyLoaded())
        {
            const juce::ScopedLock sl (readerLock);

            if (reader != nullptr && source != nullptr)
            {
                if (juce::Time::getMillisecondCounter() <= lastReaderUseTime + readerIdleTimeoutMs)
                    return 200;

                reader.reset();
            }

            return -1;
        }

        bool justFinished = false;

        {
            const juce::ScopedLock sl (readerLock);
            openReader();

            if (reader != nullptr)
            {
                // Returning 0 asks for the next slice at once while blocks remain.
                if (! readNextBlock())
                    return 0;

                justFinished = true;
            }
        }

        // Stored after the reader lock is released: storing saves the image through saveTo, which
        // takes the thumbnail's lock, and taking that under the reader lock would reverse the lock
        // order.
        if (justFinished)
            owner.cache.storeThumb (owner, hashCode);

        // Also reached when no reader could be opened, so the next slice tries again.
        return 200;
    }

    bool isFullyLoaded() const noexcept { return numSamplesFinished >= lengthInSamples; }

    // The length this source reads to; it shrinks to dataEnd when the data turns out shorter than
    // claimed.
    juce::int64 lengthInSamples = 0;
    juce::int64 numSamplesFinished = 0;
    double sampleRate = 0.0;
    unsigned int numChannels = 0;
    juce::int64 hashCode = 0;

private:
    // Opened as every input is, so a file the checks refuse is never read here either.
    void openReader()
    {
        // Does nothing while a reader is open or when there is no source to open one from.
        if (reader != nullptr || source == nullptr)
            return;

        // The end-of-stream tracking belongs to one reader's stream, so it starts over with each
        // new reader.
        streamEndFrom = -1;
        audibleEnd = 0;

        // An input opened before: its own open file, not whatever its path names by now.
        if (auto* opened = dynamic_cast<const InputFileSource*> (source.get()))
            reader = opened->createReader (owner.formatManager);
        else if (file != juce::File())
            reader = openInputFile (owner.formatManager, file).reader;
        else
            reader = openInputStream (owner.formatManager, std::unique_ptr<juce::InputStream> (source->createInputStream())).reader;
    }

    // The levels of every channel over count samples from start, as the framework's
    // readMaxLevels gives them. False when the data ends first: dataEnd then holds where.
    bool readLevels (juce::int64 start, juce::int64 count, juce::Range<float>* results)
    {
        const auto channelsInFile = static_cast<int> (numChannels);
        // Sized on each call to the file's channels and one read's samples; the int reads hold
        // float bits when the reader uses floating-point data, which addLevels takes into account.
        scratch.setSize (channelsInFile, samplesPerRead, false, false, true);
        auto* const* ints = reinterpret_cast<int* const*> (scratch.getArrayOfWritePointers());

        // Empty ranges to start with; the first chunk replaces them.
        for (int channel = 0; channel < channelsInFile; ++channel)
            results[channel] = {};

        for (juce::int64 done = 0; done < count;)
        {
            const auto chunkStart = start + done;
            // Example: a count of 10000 is read as 4096, 4096 and 1808.
            const auto n = static_cast<int> (std::min<juce::int64> (count - done, samplesPerRead));

            if (! reader->read (ints, channelsInFile, chunkStart, n, false))
            {
                // The data ends inside this chunk: find where, halving.
                int good = 0;

                // The bisection keeps in good a length that read and in bad one that failed: for n
                // 4096 it tries 2048, then 1024 or 3072, and so on, until good is one below bad.
                for (int bad = n; bad - good > 1;)
                {
                    const auto middle = good + (bad - good) / 2;

                    if (reader->read (ints, channelsInFile, chunkStart, middle, false))
                        good = middle;
                    else
                        bad = middle;
                }

                // Read again because the last probe may have failed or been shorter, so the
                // scratch buffer need not hold these samples.
                if (good > 0 && reader->read (ints, channelsInFile, chunkStart, good, false))
                    addLevels (results, good, done == 0);

                // dataEnd marks the first sample that could not be read.
                dataEnd = chunkStart + good;
                return false;
            }

            addLevels (results, n, done == 0);
            done += n;

            // Once the reader's input reports itself exhausted, this chunk and every later one go
            // through the silence count; a reader without an input stream skips it.
            if (reader->input != nullptr && (streamEndFrom >= 0 || reader->input->isExhausted())
                && ! noteChunkAfterStreamEnd (chunkStart, n))
                return false;
        }

        return true;
    }

    // Adds the levels of the scratch buffer's first n samples to the results.
    void addLevels (juce::Range<float>* results, int n, bool first) const
    {
        for (int channel = 0; channel < scratch.getNumChannels(); ++channel)
        {
            juce::Range<float> range;

            // Float data is taken as is; integer data is divided by the int maximum, so a
            // full-scale 2147483647 becomes 1.0.
            if (reader->usesFloatingPointData)
            {
                range = juce::FloatVectorOperations::findMinAndMax (scratch.getReadPointer (channel), n);
            }
            else
            {
                const auto intRange = juce::Range<int>::findMinAndMax (reinterpret_cast<const int*> (scratch.getReadPointer (channel)), n);
                const auto fullScale = static_cast<float> (std::numeric_limits<int>::max());
                range = { static_cast<float> (intRange.getStart()) / fullScale,
                          static_cast<float> (intRange.getEnd()) / fullScale };
            }

            // The first chunk replaces the empty starting range instead of joining it, since a
            // union with the empty (0, 0) range would stretch every range to include 0.
            results[channel] = first ? range : results[channel].getUnionWith (range);
        }
    }

    // A chunk read since the stream was exhausted (by this chunk or before). False once only
    // silence has come for too long: the data then ends after the last sound since then.
    bool noteChunkAfterStreamEnd (juce::int64 chunkStart, int n)
    {
        if (streamEndFrom < 0)
        {
            // The first such chunk fixes where the stream ran out, and sound is tracked from
            // there.
            streamEndFrom = chunkStart;
            audibleEnd = chunkStart;
        }

        if (const auto lastSound = lastNonZeroSample (n); lastSound > 0)
            audibleEnd = chunkStart + lastSound;

        // Example: exhausted at chunk 100000 with the last sound ending at 100500, reading goes on
        // until a chunk ends more than 4194304 samples past 100500; dataEnd is then 100500.
        if (chunkStart + n - audibleEnd <= silenceAfterStreamEnd)
            return true;

        dataEnd = audibleEnd;
        return false;
    }

    // One past the last sample of the scratch buffer's first n that is not zero in some channel.
    int lastNonZeroSample (int n) const
    {
        // Each channel is searched from the end only down to the best found so far: if channel 0's
        // last sound is at index 9, last becomes 10 and channel 1 is searched only above it.
        int last = 0;

        for (int channel = 0; channel < scratch.getNumChannels(); ++channel)
        {
            const auto* bits = reinterpret_cast<const juce::uint32*> (scratch.getReadPointer (channel));

            // Compared as bits, so this holds for integer and floating-point data alike.
            for (int i = n; i > last; --i)
            {
                if (bits[i - 1] != 0)
                {
                    last = i;
                    break;
                }
            }
        }

        return last;
    }

    // Reads the next block of thumbnail samples and hands it to the thumbnail; true once the
    // whole file is read. Called with the reader lock held.
    bool readNextBlock()
    {
        if (isFullyLoaded())
            return true;

        const juce::int64 resolution = owner.samplesPerThumbSample;
        // Up to 256 thumbnail samples per call. Example: resolution 512, length 200000 and 131072
        // done give numToDo = min (131072, 68928) = 68928, ending at 200000.
        const auto numToDo = std::min (thumbSamplesPerBlock * resolution, lengthInSamples - numSamplesFinished);

        if (numToDo > 0)
        {
            const auto startSample = numSamplesFinished;
            const auto endSample = startSample + numToDo;
            const auto firstThumbIndex = static_cast<int> (startSample / resolution);

            // The file's last, partial stretch gets a thumbnail sample of its own, so the end
            // of the file is drawn too.
            const auto lastThumbIndex = static_cast<int> (endSample == lengthInSamples ? (endSample + resolution - 1) / resolution
                                                                                       : endSample / resolution);
            // Continuing: the first index is 131072 / 512 = 256; the end is the file's, so the
            // last index rounds up, 200000 / 512 to 391, giving 135 thumbnail samples, the last
            // over only 320 samples.
            const int numThumbSamples = lastThumbIndex - firstThumbIndex;
            const auto channelsInFile = static_cast<int> (numChannels);

            std::vector<std::vector<LevelPair>> levels (static_cast<size_t> (channelsInFile),
                                                        std::vector<LevelPair> (static_cast<size_t> (numThumbSamples)));
            std::vector<juce::Range<float>> levelsRead (static_cast<size_t> (channelsInFile));
            bool ended = false;

            // Stops at the stretch where the data ends; that stretch gets the levels read before
            // the end, and the stretches after it keep pairs that hold no data.
            for (int i = 0; i < numThumbSamples && ! ended; ++i)
            {
                const auto first = (firstThumbIndex + i) * resolution;
                ended = ! readLevels (first, std::min (resolution, lengthInSamples - first), levelsRead.data());

                for (int channel = 0; channel < channelsInFile; ++channel)
                    levels[static_cast<size_t> (channel)][static_cast<size_t> (i)] = LevelPair::fromRange (levelsRead[static_cast<size_t> (channel)]);
            }

            {
                // The thumbnail's lock is always taken before the reader lock, never after.
                const juce::ScopedUnlock su (readerLock);

                // The thumbnail is credited only up to where the data ended and then truncated
                // there, so a file shorter than it claims ends where its data does.
                if (ended)
                {
                    owner.setLevels (levels, firstThumbIndex, std::min (endSample, dataEnd));
                    owner.finishAt (dataEnd);
                }
                else
                {
                    owner.setLevels (levels, firstThumbIndex, endSample);
                }
            }

            // An early end also shortens this source's length, so isFullyLoaded now holds.
            if (ended)
                lengthInSamples = numSamplesFinished = dataEnd;
            else
                numSamplesFinished += numToDo;

            lastReaderUseTime = juce::Time::getMillisecondCounter();
        }

        return isFullyLoaded();
    }

    SmoothAudioThumbnail& owner;
    std::unique_ptr<juce::InputSource> source;
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> scratch;
    juce::int64 streamEndFrom = -1; // where the chunk began that found the stream exhausted
    juce::int64 audibleEnd = 0;     // one past the last sound since then
    // Set when a read finds where the data ends: the first unreadable sample, or the end of the
    // last sound before a long silence.
    juce::int64 dataEnd = 0;
    juce::CriticalSection readerLock;
    std::atomic<juce::uint32> lastReaderUseTime { 0 };
};

//==============================================================================
// One pair per pixel column and channel for the last drawn width and time span.
class SmoothAudioThumbnail::ColumnCache
{
public:
    void invalidate() noexcept { refillPending = true; }

    int getNumColumns() const noexcept { return numColumnsCached; }
    int getNumChannels() const noexcept { return numChannelsCached; }

    // No range check: channel must be below getNumChannels and column below getNumColumns as of
    // the last refill.
    const LevelPair& get (int channel, int column) const noexcept
    {
        return pairs[static_cast<size_t> (channel) * static_cast<size_t> (numColumnsCached) + static_cast<size_t> (column)];
    }

    // False when there is nothing to draw.
    bool refill (int numColumns, double startTime, double endTime, double rate, int numChannels, int resolution,
                 LevelDataSource* source, const std::vector<ChannelLevels>& channels)
    {
        // Example: 1000 columns over 0 to 5 s give 0.005 s per column.
        const double timePerColumn = numColumns > 0 ? (endTime - startTime) / numColumns : 0.0;

        // Zero columns, an empty or reversed span, no sample rate or non-finite times leave
        // nothing to draw and force a refill next time.
        if (numColumns <= 0 || ! (timePerColumn > 0.0) || ! (rate > 0.0) || ! std::isfinite (startTime)
            || ! std::isfinite (timePerColumn))
        {
            invalidate();
            return false;
        }

        // Reused only for exactly the same columns: a span that differs by any amount is a
        // different view.
        if (! refillPending && numColumns == numColumnsCached && numChannels == numChannelsCached
            && startTime == cachedStart && timePerColumn == cachedTimePerColumn)
            return true;

        numColumnsCached = numColumns;
        numChannelsCached = std::max (numChannels, 0);
        cachedStart = startTime;
        cachedTimePerColumn = timePerColumn;
        refillPending = false;

        const auto needed = static_cast<size_t> (numColumnsCached) * static_cast<size_t> (numChannelsCached);

        // The buffer only grows; smaller views reuse its front.
        if (pairs.size() < needed)
            pairs.resize (needed);

        // At 44100 Hz and resolution 512, 0.005 s per column is 220.5 samples, no more than one
        // pair covers, so levels come from the file; at 0.06 s, 2646 samples, they come from the
        // stored pairs at 44100 / 512, about 86.1 pairs per second. Without a source the stored
        // pairs serve at any zoom.
        if (timePerColumn * rate <= resolution && source != nullptr)
            fillFromFile (startTime, timePerColumn, rate, *source);
        else
            fillFromThumbnail (startTime, timePerColumn, rate / resolution, channels);

        return true;
    }

private:
    LevelPair& at (int channel, int column) noexcept
    {
        return pairs[static_cast<size_t> (channel) * static_cast<size_t> (numColumnsCached) + static_cast<size_t> (column)];
    }

    void fillFromFile (double time, double timePerColumn, double rate, LevelDataSource& source)
    {
        juce::Array<juce::Range<float>> levels;
        // Column edges are rounded sample positions: at 0.004 s per column and 44100 Hz from time
        // 0, column 0 reads samples 0 to 175 and column 1 reads 176 to 352.
        auto first = juce::roundToInt (time * rate);

        for (int column = 0; column < numColumnsCached; ++column)
        {
            const auto next = juce::roundToInt ((time + timePerColumn) * rate);

            if (first >= 0)
            {
                // Columns past the readable length get pairs that hold no data, which draw
                // nothing.
                if (first >= source.lengthInSamples)
                {
                    for (int channel = 0; channel < numChannelsCached; ++channel)
                        at (channel, column) = {};
                }
                else
                {
                    // At least one sample each, even when rounding puts two column edges on the
                    // same sample.
                    source.getLevels (first, std::max (1, next - first), levels);
                    // Only the channels the reader returned are written.
                    const int available = std::min (levels.size(), numChannelsCached);

                    for (int channel = 0; channel < available; ++channel)
                        at (channel, column) = LevelPair::fromRange (levels.getReference (channel));
                }
            }

            time += timePerColumn;
            first = next;
        }
    }

    void fillFromThumbnail (double startTime, double timePerColumn, double thumbSamplesPerSecond,
                            const std::vector<ChannelLevels>& channels)
    {
        for (int channel = 0; channel < numChannelsCached; ++channel)
        {
            const bool hasData = static_cast<size_t> (channel) < channels.size();
            double time = startTime;
            // Each column takes the pairs from its own first index through the next column's
            // first, both included, so no stored pair falls between two columns.
            auto first = juce::roundToInt (time * thumbSamplesPerSecond);

            for (int column = 0; column < numColumnsCached; ++column)
            {
                const auto next = juce::roundToInt ((time + timePerColumn) * thumbSamplesPerSecond);
                at (channel, column) = hasData ? channels[static_cast<size_t> (channel)].getMinMax (first, next)
                                               : LevelPair { 1, 0 };
                time += timePerColumn;
                first = next;
            }
        }
    }

    // Channel-major: channel c's columns start at c × numColumnsCached.
    std::vector<LevelPair> pairs;
    double cachedStart = 0.0;
    double cachedTimePerColumn = 0.0;
    int numChannelsCached = 0;
    int numColumnsCached = 0;
    // Starts true so that the first draw fills the cache.
    bool refillPending = true;
};

//==============================================================================
SmoothAudioThumbnail::SmoothAudioThumbnail (juce::AudioFormatManager& formatManagerToUse,
                                            juce::AudioThumbnailCache& cacheToUse)
    : formatManager (formatManagerToUse), cache (cacheToUse), columnCache (std::make_unique<ColumnCache>())
{
}

SmoothAudioThumbnail::~SmoothAudioThumbnail()
{
    clear();
}

void SmoothAudioThumbnail::clear()
{
    // Deleted outside the lock: its destructor waits for a running time slice, which may
    // itself be waiting for the lock.
    levelSource.reset();

    const juce::ScopedLock sl (lock);
    clearChannelData();
}

void SmoothAudioThumbnail::clearChannelData()
{
    // Called with the lock held; empties everything and tells change listeners.
    columnCache->invalidate();
    channels.clear();
    totalSamples = 0;
    numSamplesFinished = 0;
    numChannels = 0;
    sampleRate = 0.0;

    sendChangeMessage();
}

void SmoothAudioThumbnail::createChannels (int numThumbSamples)
{
    // Adds only missing channels, each with the given number of empty pairs; channels already
    // there keep their size.
    while (static_cast<int> (channels.size()) < numChannels)
        channels.emplace_back (numThumbSamples);
}

bool SmoothAudioThumbnail::setSource (juce::InputSource* newSource)
{
    clear();

    // A null source is refused after the old content has been cleared.
    return newSource != nullptr && installLevelSource (std::make_unique<LevelDataSource> (*this, newSource));
}

bool SmoothAudioThumbnail::setSourceFile (const juce::File& file)
{
    clear();

    return installLevelSource (std::make_unique<LevelDataSource> (*this, file));
}

void SmoothAudioThumbnail::setReader (juce::AudioFormatReader* newReader, juce::int64 hashCode)
{
    clear();

    // A null reader just leaves the thumbnail cleared.
    if (newReader != nullptr)
        installLevelSource (std::make_unique<LevelDataSource> (*this, newReader, hashCode));
}

bool SmoothAudioThumbnail::installLevelSource (std::unique_ptr<LevelDataSource> newSource)
{
    numSamplesFinished = 0;

    // Success means a known rate and at least one sample.
    const auto succeeded = [this] { return sampleRate > 0.0 && totalSamples > 0; };

    // A finished thumbnail from the cache saves reading the file.
    if (cache.loadThumb (*this, newSource->hashCode) && totalSamples > 0 && isFullyLoaded())
    {
        // From a complete cached image the source only takes over the stored numbers: it is
        // neither initialised nor added to the thread, and getLevels opens a reader only when a
        // draw zooms in.
        levelSource = std::move (newSource);
        levelSource->lengthInSamples = totalSamples;
        levelSource->sampleRate = sampleRate;
        levelSource->numChannels = static_cast<unsigned int> (numChannels.load());
        levelSource->numSamplesFinished = numSamplesFinished;
        return succeeded();
    }

    levelSource = std::move (newSource);

    const juce::ScopedLock sl (lock);
    // Otherwise the source opens the file and resumes from numSamplesFinished, which a partial
    // cached image may have set; the lock keeps the thumbnail's fields changing together.
    levelSource->initialise (numSamplesFinished);

    totalSamples = levelSource->lengthInSamples;
    sampleRate = levelSource->sampleRate;
    numChannels = static_cast<juce::int32> (levelSource->numChannels);

    // One pair per whole stretch of the claimed length plus one: 200000 samples at 512 give 391
    // pairs per channel.
    createChannels (1 + static_cast<int> (std::max<juce::int64> (totalSamples, 0) / samplesPerThumbSample));

    return succeeded();
}

juce::int64 SmoothAudioThumbnail::getHashCode() const
{
    // 0 while no source is installed.
    return levelSource == nullptr ? 0 : levelSource->hashCode;
}

//==============================================================================
bool SmoothAudioThumbnail::loadFrom (juce::InputStream& input)
{
    // The image is "jatm", a 48-byte little-endian header and then, for each thumbnail sample and
    // each channel, a minimum byte followed by a maximum byte.
    char magic[4] = {};

    if (input.read (magic, 4) != 4 || std::memcmp (magic, "jatm", 4) != 0)
        return false;

    // Everything is read and checked before anything changes, so a damaged or truncated
    // image leaves the thumbnail as it was.
    char header[headerBytes] = {};

    if (input.read (header, headerBytes) != headerBytes)
        return false;

    // Header fields: resolution at 0, total samples at 4, finished samples at 12, thumbnail
    // samples at 20, channels at 24 and sample rate at 28, as saveTo writes them.
    const auto resolution = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (header));
    const auto total = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (header + 4));
    const auto finished = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (header + 12));
    const auto numThumbSamples = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (header + 20));
    const auto channelCount = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (header + 24));
    const auto rate = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (header + 28));
    // header + 32: 16 reserved bytes

    if (resolution <= 0 || numThumbSamples < 0 || channelCount < 0 || channelCount > maxImageChannels
        || static_cast<juce::int64> (numThumbSamples) * channelCount > maxLevelEntries)
        return false;

    // Example: 1000 thumbnail samples in 2 channels need 4000 bytes.
    const auto numBytes = static_cast<juce::int64> (numThumbSamples) * channelCount * 2;
    const auto remaining = input.getNumBytesRemaining();

    // A stream that cannot tell its length gives -1 and skips this check; the chunked reads below
    // still stop on short data.
    if (remaining >= 0 && remaining < numBytes)
        return false;

    // Read in chunks, so a stream of unknown length cannot make us reserve what it lacks.
    std::vector<juce::int8> bytes;

    for (juce::int64 done = 0; done < numBytes;)
    {
        const auto chunk = static_cast<int> (std::min<juce::int64> (numBytes - done, 65536));
        // The vector grows by at most 65536 bytes before each read, so a short stream fails before
        // much is reserved.
        bytes.resize (static_cast<size_t> (done + chunk));

        if (input.read (bytes.data() + done, chunk) != chunk)
            return false;

        done += chunk;
    }

    const juce::ScopedLock sl (lock);
    // Only now, with the whole image read, is the old content cleared and replaced under the lock.
    clearChannelData();

    samplesPerThumbSample = resolution;
    totalSamples = total;
    numSamplesFinished = finished;
    numChannels = channelCount;
    sampleRate = static_cast<double> (rate);

    createChannels (numThumbSamples);

    size_t next = 0;

    for (int i = 0; i < numThumbSamples; ++i)
    {
        for (int channel = 0; channel < channelCount; ++channel)
        {
            // The bytes are taken as signed values as they stand: the first of each two is the
            // minimum.
            channels[static_cast<size_t> (channel)].set (i, { bytes[next], bytes[next + 1] });
            next += 2;
        }
    }

    return true;
}

void SmoothAudioThumbnail::saveTo (juce::OutputStream& output) const
{
    const juce::ScopedLock sl (lock);

    // The thumbnail-sample count is taken from the first channel.
    const int numThumbSamples = channels.empty() ? 0 : channels.front().getSize();
    const int channelCount = numChannels;

    output.write ("jatm", 4);
    output.writeInt (samplesPerThumbSample);
    output.writeInt64 (totalSamples);
    output.writeInt64 (numSamplesFinished);
    output.writeInt (numThumbSamples);
    output.writeInt (channelCount);
    // A rate too large for the header is written as the int maximum, and NaN or a non-positive
    // rate as 0.
    output.writeInt (toInt32Saturated (sampleRate));
    // Sixteen reserved bytes of zero complete the 48-byte header.
    output.writeInt64 (0);
    output.writeInt64 (0);

    for (int i = 0; i < numThumbSamples; ++i)
    {
        for (int channel = 0; channel < channelCount; ++channel)
        {
            // A channel count beyond the stored channels writes empty pairs.
            const auto pair = static_cast<size_t> (channel) < channels.size() ? channels[static_cast<size_t> (channel)].get (i)
                                                                              : LevelPair();
            output.writeByte (static_cast<char> (pair.minimum));
            output.writeByte (static_cast<char> (pair.maximum));
        }
    }
}

//==============================================================================
void SmoothAudioThumbnail::reset (int newNumChannels, double newSampleRate, juce::int64 totalSamplesInSource)
{
    clear();

    const juce::ScopedLock sl (lock);
    // Clamped to what an image can store; the resolution then comes from the full claimed length.
    numChannels = juce::jlimit (0, maxImageChannels, newNumChannels);
    sampleRate = newSampleRate;
    totalSamples = totalSamplesInSource;
    samplesPerThumbSample = resolutionFor (totalSamplesInSource, numChannels);

    // One channel's pairs for the coverable part of the length: 200000 samples at 512 give 391.
    createChannels (static_cast<int> (levelEntriesFor (std::min (totalSamplesInSource, coverableLength (numChannels, samplesPerThumbSample)),
                                                       1, samplesPerThumbSample)));
}

void SmoothAudioThumbnail::addBlock (juce::int64 sampleNumberInSource, const juce::AudioBuffer<float>& newData,
                                     int startOffsetInBuffer, int numSamples)
{
    const int resolution = samplesPerThumbSample;
    const auto firstThumbIndex = static_cast<int> (sampleNumberInSource / resolution);
    // Example: resolution 256 and a block of 600 samples from sample 512 give indices 2 to 5:
    // three stretches over 256, 256 and 88 samples.
    const auto lastThumbIndex = static_cast<int> ((sampleNumberInSource + numSamples + resolution - 1) / resolution);
    const int numToDo = lastThumbIndex - firstThumbIndex;

    // A block that covers no stretch or reaches outside newData is ignored.
    if (numToDo <= 0 || startOffsetInBuffer < 0 || startOffsetInBuffer + numSamples > newData.getNumSamples())
        return;

    // Channels past either the thumbnail's count or the block's are skipped.
    const int channelCount = std::min (static_cast<int> (numChannels), newData.getNumChannels());
    std::vector<std::vector<LevelPair>> levels (static_cast<size_t> (channelCount),
                                                std::vector<LevelPair> (static_cast<size_t> (numToDo)));

    for (int channel = 0; channel < channelCount; ++channel)
    {
        const float* samples = newData.getReadPointer (channel, startOffsetInBuffer);

        for (int i = 0; i < numToDo; ++i)
        {
            const int offset = i * resolution;
            const int count = std::min (resolution, numSamples - offset);

            if (count > 0)
                levels[static_cast<size_t> (channel)][static_cast<size_t> (i)]
                    = LevelPair::fromRange (juce::FloatVectorOperations::findMinAndMax (samples + offset, count));
        }
    }

    // The end is rounded up to a whole stretch: 5 × 256 = 1280 in the example.
    setLevels (levels, firstThumbIndex, static_cast<juce::int64> (lastThumbIndex) * resolution);
}

void SmoothAudioThumbnail::setLevels (const std::vector<std::vector<LevelPair>>& values, int firstThumbIndex,
                                      juce::int64 endSample)
{
    const juce::ScopedLock sl (lock);

    // Each channel may hold at most its share of maxLevelEntries; pairs beyond that are dropped.
    const auto maxSize = maxLevelEntries / std::max (static_cast<int> (channels.size()), 1);

    for (size_t channel = 0; channel < std::min (values.size(), channels.size()); ++channel)
        channels[channel].write (values[channel], firstThumbIndex, maxSize);

    const auto startSample = static_cast<juce::int64> (firstThumbIndex) * samplesPerThumbSample;

    // The finished count advances only when the block starts at or before it, so a block beyond a
    // gap does not count the gap as read: with 1024 finished, a block over 768 to 2048 moves it to
    // 2048, while one from 4096 leaves it.
    if (numSamplesFinished >= startSample && endSample > numSamplesFinished)
        numSamplesFinished = endSample;

    // The total grows to cover everything finished, so a source longer than it claimed is still
    // shown whole.
    totalSamples = std::max (numSamplesFinished.load(), totalSamples.load());
    // The stored pairs changed, so the next draw rebuilds its columns, and change listeners are
    // told.
    columnCache->invalidate();
    sendChangeMessage();
}

void SmoothAudioThumbnail::finishAt (juce::int64 endSample)
{
    const juce::ScopedLock sl (lock);
    const int resolution = samplesPerThumbSample;

    // Drops the pairs past the end but keeps a partial last stretch: 200000 samples at 512 keep
    // 391.
    for (auto& channel : channels)
        channel.truncate (static_cast<int> ((endSample + resolution - 1) / resolution));

    totalSamples = endSample;
    numSamplesFinished = endSample;
    columnCache->invalidate();
    sendChangeMessage();
}

//==============================================================================
int SmoothAudioThumbnail::getNumChannels() const noexcept
{
    return numChannels;
}

double SmoothAudioThumbnail::getTotalLength() const noexcept
{
    const double rate = sampleRate;
    return rate > 0.0 ? static_cast<double> (totalSamples) / rate : 0.0;
}

bool SmoothAudioThumbnail::isFullyLoaded() const noexcept
{
    // Within one stretch of the end counts as loaded: with 200000 samples at 512, 199488 finished
    // is enough.
    return numSamplesFinished >= totalSamples - samplesPerThumbSample;
}

juce::int64 SmoothAudioThumbnail::getNumSamplesFinished() const noexcept
{
    return numSamplesFinished;
}

float SmoothAudioThumbnail::getApproximatePeak() const
{
    const juce::ScopedLock sl (lock);
    int peak = 0;

    for (const auto& channel : channels)
        peak = std::max (peak, channel.getPeak());

    // 127 maps to 1.0; a peak of 128 from a -128 minimum is clamped first.
    return static_cast<float> (juce::jlimit (0, 127, peak)) / 127.0f;
}

void SmoothAudioThumbnail::getApproximateMinMax (double startTime, double endTime, int channelIndex, float& minValue,
                                                 float& maxValue) const noexcept
{
    const juce::ScopedLock sl (lock);
    LevelPair result;
    const double rate = sampleRate;

    if (juce::isPositiveAndBelow (channelIndex, static_cast<int> (channels.size())) && rate > 0.0)
    {
        const int resolution = samplesPerThumbSample;
        // The start rounds down and the end up to whole stretches, and getMinMax includes both: 0
        // to 1 s at 44100 Hz and resolution 512 spans indices 0 to 87.
        const auto first = static_cast<int> ((startTime * rate) / resolution);
        const auto last = static_cast<int> ((endTime * rate + resolution - 1) / resolution);
        result = channels[static_cast<size_t> (channelIndex)].getMinMax (first, last);
    }

    // The bytes are divided by 128, so a stored 127 reads about 0.992; an unknown channel or rate
    // gives 0 and 0.
    minValue = result.minimum / 128.0f;
    maxValue = result.maximum / 128.0f;
}

//==============================================================================
bool SmoothAudioThumbnail::prepareColumns (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                           double endTime, juce::Rectangle<int>& columns)
{
    // Called with the lock held. A failed refill or an area outside the clip leaves nothing to
    // draw.
    if (! columnCache->refill (area.getWidth(), startTime, endTime, sampleRate, numChannels, samplesPerThumbSample,
                               levelSource.get(), channels))
        return false;

    // Only columns that are both cached and inside the clip bounds are drawn.
    columns = g.getClipBounds().getIntersection (area.withWidth (std::min (columnCache->getNumColumns(), area.getWidth())));
    return ! columns.isEmpty();
}

void SmoothAudioThumbnail::drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area, double startTimeSeconds,
                                        double endTimeSeconds, int channelNum, float verticalZoomFactor)
{
    const juce::ScopedLock sl (lock);
    juce::Rectangle<int> columns;

    if (! prepareColumns (g, area, startTimeSeconds, endTimeSeconds, columns)
        || ! juce::isPositiveAndBelow (channelNum, columnCache->getNumChannels()))
        return;

    const auto topY = static_cast<float> (area.getY());
    const auto bottomY = static_cast<float> (area.getBottom());
    const auto midY = (topY + bottomY) * 0.5f;
    // 128 steps fill half the area at zoom 1: in an area 100 high the scale is 100 / 256, about
    // 0.39, and a maximum of 127 lands about 49.6 pixels above the middle.
    const auto scale = verticalZoomFactor * (bottomY - topY) / 256.0f;

    juce::RectangleList<float> waveform;
    waveform.ensureStorageAllocated (columns.getWidth());
    auto x = static_cast<float> (columns.getX());

    // column counts from the area's left edge and x from the clipped left edge; the two step
    // together.
    for (int column = columns.getX() - area.getX(); column < columns.getRight() - area.getX(); ++column, x += 1.0f)
    {
        const auto& pair = columnCache->get (channelNum, column);

        if (! pair.holdsData())
            continue;

        // Widened by 0.3 above and below as well, then kept inside the area.
        const auto top = std::max (midY - pair.maximum * scale - 0.3f, topY);
        const auto bottom = std::min (midY - pair.minimum * scale + 0.3f, bottomY);

        // A little wider than the column, so neighbouring columns close up without seams.
        waveform.addWithoutMerging ({ x - 0.3f, top, 1.3f, bottom - top });
    }

    g.fillRectList (waveform);
}

void SmoothAudioThumbnail::drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTimeSeconds,
                                         double endTimeSeconds, float verticalZoomFactor)
{
    const int channelCount = numChannels;

    for (int i = 0; i < channelCount; ++i)
    {
        // Heights are split by integer division: 100 pixels over 3 channels give bands 0 to 33, 33
        // to 66 and 66 to 100.
        const int top = (i * area.getHeight()) / channelCount;
        const int bottom = ((i + 1) * area.getHeight()) / channelCount;

        drawChannel (g, { area.getX(), area.getY() + top, area.getWidth(), bottom - top }, startTimeSeconds,
                     endTimeSeconds, i, verticalZoomFactor);
    }
}

void SmoothAudioThumbnail::drawChannelsMerged (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                               double endTime, float verticalZoom)
{
    const juce::ScopedLock sl (lock);
    juce::Rectangle<int> columns;

    if (! prepareColumns (g, area, startTime, endTime, columns))
        return;

    const auto topY = static_cast<float> (area.getY());
    const auto bottomY = static_cast<float> (area.getBottom());
    const auto midY = (topY + bottomY) * 0.5f;
    const auto scale = verticalZoom * (bottomY - topY) / 256.0f;
    const int channelCount = columnCache->getNumChannels();

    juce::RectangleList<float> band;
    band.ensureStorageAllocated (columns.getWidth());
    auto x = static_cast<float> (columns.getX());

    for (int column = columns.getX() - area.getX(); column < columns.getRight() - area.getX(); ++column, x += 1.0f)
    {
        // Each column takes the widest range over the channels that hold data.
        int highest = -127;
        int lowest = 127;

        for (int channel = 0; channel < channelCount; ++channel)
        {
            const auto& pair = columnCache->get (channel, column);

            if (pair.holdsData())
            {
                highest = std::max (highest, static_cast<int> (pair.maximum));
                lowest = std::min (lowest, static_cast<int> (pair.minimum));
            }
        }

        // Without data the bounds cross and the column gives nothing.
        const auto top = std::max (topY, midY - highest * scale - 0.5f);
        const auto bottom = std::min (bottomY, midY - lowest * scale + 0.5f);

        if (bottom - top > 0.0f)
            band.addWithoutMerging ({ x, top, 1.0f, bottom - top });
    }

    g.fillRectList (band);
}

void SmoothAudioThumbnail::drawChannelsSmooth (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                               double endTime, float verticalZoom)
{
    const juce::ScopedLock sl (lock);
    juce::Rectangle<int> columns;

    if (! prepareColumns (g, area, startTime, endTime, columns))
        return;

    // With at most one file sample per column, runs of equal columns are flat and need
    // points only where they end.
    const bool dense = (endTime - startTime) * sampleRate / columns.getWidth() > 1.0;
    const int channelCount = columnCache->getNumChannels();

    if (channelCount <= 0)
        return;

    const auto topY = static_cast<float> (area.getY());
    const auto bottomY = static_cast<float> (area.getBottom());
    const auto midY = (topY + bottomY) * 0.5f;
    const auto scale = verticalZoom * (bottomY - topY) / 256.0f;
    const int firstColumn = columns.getX() - area.getX();
    const int lastColumn = columns.getRight() - area.getX() - 1;

    // The colour is set here and replaces whatever the caller set.
    g.setColour (juce::Colours::white.withAlpha (0.5f));

    // Before the first column the line stands where its path begins, on the centre line, so
    // the first column compares with silence. Later channels compare with the end of the
    // channel before.
    int previousHigh = 0;
    int previousLow = 0;
    float previousMid = 0.0f;

    for (int channel = 0; channel < channelCount; ++channel)
    {
        juce::Path line;
        line.startNewSubPath (static_cast<float> (columns.getX()), static_cast<float> (columns.getHeight() / 2));
        auto x = static_cast<float> (columns.getX());

        for (int column = firstColumn; column <= lastColumn; ++column, x += 1.0f)
        {
            const auto& pair = columnCache->get (channel, column);
            // A column without data is drawn as silence at 0.
            const int high = pair.holdsData() ? pair.maximum : 0;
            const int low = pair.holdsData() ? pair.minimum : 0;
            const float mid = static_cast<float> (high + low) * 0.5f;

            // Example: when not dense, a column of (40, 20) after one of (40, 20) adds no points
            // unless it is the last column, and the straight segment to the next change passes
            // through it.
            if (dense || high != previousHigh || low != previousLow || column == lastColumn)
            {
                // Example: after a column with mid 10, one with high 40 and low 20 has mid 30 and
                // so rises: the bottom point comes first, then the top.
                const auto top = std::max (topY, midY - high * scale);
                const auto bottom = std::min (bottomY, midY - low * scale);

                // Enter the column from the side the line comes from.
                if (mid < previousMid)
                {
                    line.lineTo (x - 0.5f, top);
                    line.lineTo (x + 0.5f, bottom);
                }
                else
                {
                    line.lineTo (x - 0.5f, bottom);
                    line.lineTo (x + 0.5f, top);
                }
            }

            previousHigh = high;
            previousLow = low;
            previousMid = mid;
        }

        // Each channel is stroked as its own path, in the same colour and over the same area.
        g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}
