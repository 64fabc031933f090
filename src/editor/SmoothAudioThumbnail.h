#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

// The reduced waveform of an audio file: per channel one minimum/maximum pair of 8-bit
// levels for every 512 samples (more for very long or wide files), read in time slices on
// the thumbnail cache's thread while the view is already usable, up to where the file's
// data ends. Finished thumbnails go to the cache, so loading the same file again shows its
// waveform at once.
//
// Besides the usual per-channel drawing it draws all channels merged into one filled band
// (fast, for interaction) and as thin lines through the column extremes (for a still view).
// The counters that a view asks for on every repaint are atomics and take no lock.
class SmoothAudioThumbnail : public juce::AudioThumbnailBase
{
public:
    static constexpr int defaultSamplesPerThumbSample = 512;

    // The most level pairs kept over all channels (4 MB): a longer or wider input gets
    // coarser thumbnail samples, whatever its header claims.
    static constexpr int maxLevelEntries = 1 << 21;

    SmoothAudioThumbnail (juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& cache);
    ~SmoothAudioThumbnail() override;

    void clear() override;
    bool setSource (juce::InputSource* newSource) override;

    // Shows a file, opened as every input file is; hashed by its path.
    bool setSourceFile (const juce::File& file);
    void setReader (juce::AudioFormatReader* newReader, juce::int64 hashCode) override;

    // The cache's image of the levels: "jatm", a 48-byte little-endian header, then the
    // pairs sample by sample, channel by channel (minimum byte first).
    bool loadFrom (juce::InputStream& input) override;
    void saveTo (juce::OutputStream& output) const override;

    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;

    void drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area, double startTimeSeconds,
                      double endTimeSeconds, int channelNum, float verticalZoomFactor) override;
    void drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTimeSeconds,
                       double endTimeSeconds, float verticalZoomFactor) override;

    bool isFullyLoaded() const noexcept override;
    juce::int64 getNumSamplesFinished() const noexcept override;
    float getApproximatePeak() const override;
    void getApproximateMinMax (double startTime, double endTime, int channelIndex, float& minValue,
                               float& maxValue) const noexcept override;
    juce::int64 getHashCode() const override;

    void reset (int newNumChannels, double newSampleRate, juce::int64 totalSamplesInSource) override;
    void addBlock (juce::int64 sampleNumberInSource, const juce::AudioBuffer<float>& newData,
                   int startOffsetInBuffer, int numSamples) override;

    // All channels as one filled band (the union of their ranges per column), in the
    // graphics context's current colour.
    void drawChannelsMerged (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                             double endTime, float verticalZoom);

    // Every channel as a thin half-transparent white line through the column extremes,
    // all over the whole area.
    void drawChannelsSmooth (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                             double endTime, float verticalZoom);

private:
    struct LevelPair;
    class LevelDataSource;
    class ChannelLevels;
    class ColumnCache;

    bool installLevelSource (std::unique_ptr<LevelDataSource> newSource);
    void clearChannelData();
    void createChannels (int numThumbSamples);
    void setLevels (const std::vector<std::vector<LevelPair>>& values, int firstThumbIndex,
                    juce::int64 endSample);
    // The data ended before the reader's claimed length: the levels stop there.
    void finishAt (juce::int64 endSample);

    // Refills the column cache and works out the columns to draw; false when there are none.
    bool prepareColumns (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                         double endTime, juce::Rectangle<int>& columns);

    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& cache;
    std::unique_ptr<LevelDataSource> levelSource;
    std::unique_ptr<ColumnCache> columnCache;
    std::vector<ChannelLevels> channels;
    std::atomic<juce::int32> samplesPerThumbSample { defaultSamplesPerThumbSample };
    std::atomic<juce::int64> totalSamples { 0 };
    std::atomic<juce::int64> numSamplesFinished { 0 };
    std::atomic<juce::int32> numChannels { 0 };
    std::atomic<double> sampleRate { 0.0 };
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothAudioThumbnail)
};
