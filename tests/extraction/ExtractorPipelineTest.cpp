#include "ExtractionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using extraction_testing::ChangeCounter;
using extraction_testing::Request;

namespace
{
// The synthetic kick's fundamental: 45 Hz plus 105 Hz falling with a time constant of 80 ms
// from the hit on. Mean frequency between two times after the hit.
double syntheticMeanFrequency (double from, double to)
{
    const double cycles = 45.0 * (to - from) + 105.0 * 0.08 * (std::exp (-from / 0.08) - std::exp (-to / 0.08));
    return cycles / (to - from);
}

// Mean frequency of channel 0 between two sample positions, from its sign changes.
double measuredMeanFrequency (const juce::AudioBuffer<float>& buffer, int from, int to, double sampleRate)
{
    int firstCrossing = -1, lastCrossing = -1, crossings = 0;
    const auto* samples = buffer.getReadPointer (0);

    for (int i = from + 1; i < to; ++i)
    {
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;

            lastCrossing = i;
        }
    }

    if (crossings == 0)
        return 0.0;

    return crossings / 2.0 / ((lastCrossing - firstCrossing) / sampleRate);
}

bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

// An engine with a file, a listener and the request that the test sends.
class EngineWithFile : public ::testing::Test
{
protected:
    void open (const juce::File& file)
    {
        ASSERT_TRUE (file.existsAsFile());
        extractor.setFile (file);
        ASSERT_TRUE (extractor.hasReader());
        sampleRate = extractor.getFileSampleRate();
    }

    int samples (double seconds) const { return static_cast<int> (seconds * sampleRate); }

    // Sends the request and runs the message loop until its change message has arrived.
    ExtractionStatus run (const Request& request)
    {
        const int target = changes.getCount() + 1;
        request.sendTo (extractor);
        EXPECT_TRUE (changes.waitFor (target));
        return extractor.getStatus();
    }

    testing_support::TemporaryFolder folder;
    Extractor extractor;
    ChangeCounter changes { extractor };
    double sampleRate = 44100.0;
};

struct KickCase
{
    double fileRate;
    int channels;
    bool snare;
    bool mixEnabled;
    double hostRate; // 0 leaves the engine's default of 44100 Hz
};

std::ostream& operator<< (std::ostream& stream, const KickCase& kick)
{
    return stream << kick.fileRate << " Hz, " << kick.channels << " channels" << (kick.snare ? ", snare" : "")
                  << (kick.mixEnabled ? ", mix" : ", no mix") << ", host " << kick.hostRate;
}

class ExtractKickFromFile : public EngineWithFile, public ::testing::WithParamInterface<KickCase>
{
};
}

TEST_P (ExtractKickFromFile, ExtractsTheKickThroughTheThread)
{
    const auto kick = GetParam();
    open (extraction_testing::writeKickFile (folder, "kick.wav", kick.fileRate, kick.channels, kick.snare));

    if (kick.hostRate > 0.0)
        extractor.setHostSampleRate (kick.hostRate);

    const double hostRate = extractor.getHostSampleRate();

    // The hit is 100 ms into the file; the selection starts 50 ms before it.
    auto request = Request::defaults (sampleRate, samples (0.05), samples (0.55));
    request.mixEnabled = kick.mixEnabled;

    const auto status = run (request);
    ASSERT_TRUE (status.success) << status.message;
    EXPECT_TRUE (status.message.isEmpty());

    const auto result = extractor.getResult();
    const auto resampled = extractor.getResampledResult();
    const auto analysed = extractor.getAnalysedRegion();

    EXPECT_EQ (result.getNumChannels(), kick.mixEnabled ? 2 : 1);
    EXPECT_GE (result.getNumSamples(), samples (0.18));
    EXPECT_TRUE (isFinite (result));
    EXPECT_GT (result.getMagnitude (0, result.getNumSamples()), 0.01f);

    EXPECT_EQ (resampled.getNumChannels(), result.getNumChannels());
    EXPECT_NEAR (resampled.getNumSamples(), result.getNumSamples() * hostRate / sampleRate, 1.0);

    if (hostRate == sampleRate)
    {
        EXPECT_TRUE (buffersEqual (resampled, result));
    }

    EXPECT_EQ (analysed.getNumChannels(), 2);
    EXPECT_EQ (analysed.getNumSamples(), request.endSample - request.startSample - 1);

    // The re-synthesised fundamental follows the synthetic one once it has settled (100 to
    // 300 ms after the hit) and, when the burst gives the hit a detectable onset, also as it
    // falls (20 to 100 ms after it). A bare sine starts too smoothly to reach the onset
    // threshold, and its cutoff curve then starts falling at the selection start.
    const auto& sine = extractor.getTonalBuffer();
    ASSERT_GE (sine.getNumSamples(), samples (0.35));

    const double settled = syntheticMeanFrequency (0.1, 0.3);
    EXPECT_NEAR (measuredMeanFrequency (sine, samples (0.15), samples (0.35), sampleRate), settled, 0.03 * settled);

    if (kick.snare)
    {
        const double falling = syntheticMeanFrequency (0.02, 0.1);
        EXPECT_NEAR (measuredMeanFrequency (sine, samples (0.07), samples (0.15), sampleRate), falling,
                     0.05 * falling);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, ExtractKickFromFile,
                          ::testing::Values (KickCase { 44100.0, 1, false, true, 48000.0 },
                                             KickCase { 44100.0, 2, true, false, 0.0 },
                                             KickCase { 44100.0, 2, false, true, 44100.0 },
                                             KickCase { 48000.0, 1, true, true, 0.0 },
                                             KickCase { 48000.0, 2, false, false, 96000.0 },
                                             KickCase { 48000.0, 2, true, true, 48000.0 },
                                             KickCase { 96000.0, 1, false, false, 44100.0 },
                                             KickCase { 96000.0, 2, true, true, 96000.0 },
                                             KickCase { 96000.0, 1, true, true, 48000.0 }));

TEST_F (EngineWithFile, FailuresReportTheirReasonAndKeepThePreviousResults)
{
    open (extraction_testing::writeKickFile (folder, "kick.wav", 48000.0, 2, true, 0.05));
    const auto good = Request::defaults (sampleRate, samples (0.05), samples (0.55));
    ASSERT_TRUE (run (good).success);

    const auto result = extractor.getResult();
    const auto resampled = extractor.getResampledResult();
    const auto analysed = extractor.getAnalysedRegion();

    const auto expectPreviousResults = [&] (const char* what)
    {
        EXPECT_TRUE (buffersEqual (extractor.getResult(), result)) << what;
        EXPECT_TRUE (buffersEqual (extractor.getResampledResult(), resampled)) << what;
        EXPECT_TRUE (buffersEqual (extractor.getAnalysedRegion(), analysed)) << what;
    };

    // Shorter than 8 ms, in a noisy recording whose zero crossings lie close together.
    auto tooShort = good;
    tooShort.startSample = samples (0.2);
    tooShort.endSample = tooShort.startSample + samples (0.005);
    auto status = run (tooShort);
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "the selected area is too short");
    expectPreviousResults ("too short");

    // A noise value above 1, as a saved state's range of 0..1.1 allows.
    auto badNoise = good;
    badNoise.noise.set (badNoise.noise.getLength(), 0.0, 1.1, { { 0, 1.05, 0.0 } });
    status = run (badNoise);
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "extraction failed");
    expectPreviousResults ("noise above 1");

    // The same value with the noise part off is never read.
    badNoise.noiseEnabled = false;
    badNoise.tonalEnabled = false;
    EXPECT_TRUE (run (badNoise).success);

    // The engine stays ready after its failures.
    EXPECT_FALSE (extractor.isBusy());
    EXPECT_FALSE (extractor.isWorkPending());
}

TEST_F (EngineWithFile, OptionsShapeTheResult)
{
    // A stereo file whose right channel is 0.9 times its left.
    open (extraction_testing::writeKickFile (folder, "kick.wav", 44100.0, 2, true));
    const auto base = Request::defaults (sampleRate, samples (0.05), samples (0.55));

    ASSERT_TRUE (run (base).success);
    const auto stereoResult = extractor.getResult();
    ASSERT_EQ (stereoResult.getNumChannels(), 2);

    bool channelsDiffer = false;
    for (int i = 0; i < stereoResult.getNumSamples() && ! channelsDiffer; ++i)
        channelsDiffer = stereoResult.getSample (0, i) != stereoResult.getSample (1, i);
    EXPECT_TRUE (channelsDiffer);

    // Mono: the filtered recording and the residual take the mean of the channels.
    auto mono = base;
    mono.stereo = false;
    ASSERT_TRUE (run (mono).success);
    const auto monoResult = extractor.getResult();
    ASSERT_EQ (monoResult.getNumChannels(), 2);
    for (int i = 0; i < monoResult.getNumSamples(); ++i)
        ASSERT_EQ (monoResult.getSample (0, i), monoResult.getSample (1, i)) << "sample " << i;

    // The gain scales the finished result.
    auto quieter = base;
    quieter.gainDecibels = -6.0;
    ASSERT_TRUE (run (quieter).success);
    const auto quieterResult = extractor.getResult();
    ASSERT_EQ (quieterResult.getNumSamples(), stereoResult.getNumSamples());
    EXPECT_NEAR (quieterResult.getMagnitude (0, quieterResult.getNumSamples())
                     / stereoResult.getMagnitude (0, stereoResult.getNumSamples()),
                 0.501187, 1e-4);

    // A kick shorter than 180 ms is lengthened with silence to 180 ms, at both rates.
    extractor.setHostSampleRate (48000.0);
    auto shortSelection = base;
    shortSelection.endSample = samples (0.15);
    ASSERT_TRUE (run (shortSelection).success);
    EXPECT_EQ (extractor.getResult().getNumSamples(), samples (0.18));
    EXPECT_NEAR (extractor.getResampledResult().getNumSamples(), 0.18 * 48000.0, 1.0);
}

TEST_F (EngineWithFile, NonFiniteInputSamplesCountAsSilence)
{
    // A float file of a stereo kick (the hit 100 ms in) with NaN, +Inf and -Inf before the hit,
    // in it, in its tail and in the margin read after the selection; and the same file with
    // those samples silent.
    constexpr double rate = 44100.0;
    testing_support::SyntheticKick kick;
    kick.sampleRate = rate;
    kick.numChannels = 2;
    kick.lengthSeconds = 1.2;
    kick.snare = true;

    std::vector<int> positions;
    for (const double seconds : { 0.07, 0.1, 0.2, 0.5, 0.85, 0.89 })
        positions.push_back (static_cast<int> (seconds * rate));

    const auto files = testing_support::writeNonFiniteFiles (folder, testing_support::makeSyntheticKick (kick), positions, rate);
    ASSERT_TRUE (files.damaged.existsAsFile() && files.silenced.existsAsFile());

    {
        // The damaged file does hold them.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files.damaged));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> read (2, static_cast<int> (reader->lengthInSamples));
        ASSERT_TRUE (reader->read (&read, 0, read.getNumSamples(), 0, true, true));
        ASSERT_FALSE (isFinite (read));
    }

    struct Extraction
    {
        ExtractionStatus status;
        juce::AudioBuffer<float> analysed, result, resampled;
    };

    const auto extract = [this] (const juce::File& file, int start, int end)
    {
        open (file);
        const auto status = run (Request::defaults (sampleRate, start, end));
        return Extraction { status, extractor.getAnalysedRegion(), extractor.getResult(), extractor.getResampledResult() };
    };

    extractor.setHostSampleRate (48000.0);

    // The 0.82 s selection from 50 ms in; a selection that starts on a damaged sample; the
    // longest selection, over all of them.
    const std::pair<double, double> selections[] = { { 0.05, 0.87 }, { 0.1, 0.4 }, { 0.0, 1.5 } };

    for (const auto& [from, to] : selections)
    {
        SCOPED_TRACE (juce::String (from) + " s to " + juce::String (to) + " s");
        const auto start = static_cast<int> (from * rate), end = static_cast<int> (to * rate);
        const auto silenced = extract (files.silenced, start, end);
        ASSERT_TRUE (silenced.status.success) << silenced.status.message;

        const auto damaged = extract (files.damaged, start, end);
        EXPECT_TRUE (damaged.status.success) << damaged.status.message;
        EXPECT_TRUE (buffersEqual (damaged.analysed, silenced.analysed));
        EXPECT_TRUE (buffersEqual (damaged.result, silenced.result));
        EXPECT_TRUE (buffersEqual (damaged.resampled, silenced.resampled));
        EXPECT_TRUE (isFinite (damaged.result));
        EXPECT_TRUE (isFinite (damaged.resampled));
    }
}

TEST_F (EngineWithFile, TinySelectionsEndWithAStatus)
{
    // Selections of a few samples whose end can snap to a far zero crossing.
    open (extraction_testing::writeKickFile (folder, "kick.wav", 48000.0, 1));
    const juce::StringArray failures { "the selected area is too short",
                                       "not enough information to generate kick drum", "extraction failed" };

    for (double position : { 0.0, 0.1, 0.12, 0.2, 0.25, 0.3, 0.4, 0.5, 0.59 })
    {
        for (int length : { 1, 2, 3, 40, 70, 200, 300 })
        {
            const int start = samples (position);
            const auto status = run (Request::defaults (sampleRate, start, start + length));
            EXPECT_TRUE (status.success || failures.contains (status.message))
                << position << " s, " << length << " samples: " << status.message;
            EXPECT_TRUE (isFinite (extractor.getResult()));
        }
    }
}

TEST_F (EngineWithFile, SilentFileEndsWithEitherOfItsTwoFailures)
{
    // Without a zero crossing the end snaps to the farther end of the region read.
    open (extraction_testing::writeSilentFile (folder, "silence.wav", 44100.0, 44100));

    auto status = run (Request::defaults (sampleRate, 10000, 20000));
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "the selected area is too short");

    // An end nearer the region's start than its end snaps to the region's end.
    status = run (Request::defaults (sampleRate, 0, 1000));
    EXPECT_FALSE (status.success);
    EXPECT_EQ (status.message, "not enough information to generate kick drum");

    EXPECT_EQ (extractor.getResult().getNumSamples(), 0);
}

TEST_F (EngineWithFile, SelectionsAtTheFilesEdgesAndBeyondTheLongestOne)
{
    open (extraction_testing::writeKickFile (folder, "long.wav", 44100.0, 2, false, 0.0, 2.5));
    const int fileLength = samples (2.5);

    // Longer than 1.5 s: only its first 1.5 s are analysed (less one sample).
    auto status = run (Request::defaults (sampleRate, samples (0.05), samples (2.3)));
    ASSERT_TRUE (status.success) << status.message;
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), samples (1.5) - 1);

    // At the file's start.
    status = run (Request::defaults (sampleRate, 0, samples (0.5)));
    ASSERT_TRUE (status.success) << status.message;
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), samples (0.5) - 1);

    // At the file's end.
    open (extraction_testing::writeKickFile (folder, "short.wav", 44100.0, 1, true));
    status = run (Request::defaults (sampleRate, samples (0.05), samples (0.6)));
    ASSERT_TRUE (status.success) << status.message;
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), samples (0.55) - 1);

    // Reaching past the file's end (a state saved with a longer file) is clamped to it.
    status = run (Request::defaults (sampleRate, samples (0.05), fileLength));
    ASSERT_TRUE (status.success) << status.message;
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), samples (0.55) - 1);
}

TEST_F (EngineWithFile, RequestsDuringAJobCollapseIntoOneJobWithTheLatest)
{
    open (extraction_testing::writeKickFile (folder, "kick.wav", 96000.0, 2, true, 0.01, 2.0));

    Request::defaults (sampleRate, samples (0.05), samples (1.9)).sendTo (extractor);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return extractor.isBusy(); }));

    auto second = Request::defaults (sampleRate, samples (0.05), samples (0.45));
    auto third = Request::defaults (sampleRate, samples (0.05), samples (0.55));
    third.mixEnabled = false;
    second.sendTo (extractor);
    third.sendTo (extractor);

    ASSERT_TRUE (changes.waitFor (2));
    testing_support::runMessageLoopUntil ([this] { return ! extractor.isBusy() && ! extractor.isWorkPending(); });
    testing_support::runMessageLoopFor (500);

    EXPECT_EQ (changes.getCount(), 2);
    ASSERT_TRUE (extractor.getStatus().success);
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), third.endSample - third.startSample - 1);
    EXPECT_EQ (extractor.getResult().getNumChannels(), 1);
}

TEST_F (EngineWithFile, RequestsBetweenTwoTurnsMakeOneJob)
{
    open (extraction_testing::writeKickFile (folder, "kick.wav", 44100.0, 1));

    ASSERT_TRUE (extractor.stopThread (2000));
    auto first = Request::defaults (sampleRate, samples (0.05), samples (0.45));
    auto second = Request::defaults (sampleRate, samples (0.05), samples (0.5));
    second.gainDecibels = -100.0;
    first.sendTo (extractor);
    second.sendTo (extractor);
    extractor.startThread();

    ASSERT_TRUE (changes.waitFor (1));
    testing_support::runMessageLoopFor (400);
    EXPECT_EQ (changes.getCount(), 1);
    ASSERT_TRUE (extractor.getStatus().success);
    EXPECT_EQ (extractor.getAnalysedRegion().getNumSamples(), second.endSample - second.startSample - 1);

    // -100 dB silences the result.
    const auto result = extractor.getResult();
    EXPECT_EQ (result.getMagnitude (0, result.getNumSamples()), 0.0f);
}

namespace
{
// Records what JUCE logs, to see whether a thread was ever killed by force.
class RecordingLogger : public juce::Logger
{
public:
    RecordingLogger() { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
}

TEST (ExtractorLifetime, DestructionWhileAJobRunsWaitsForItWithoutKillingTheThread)
{
    testing_support::TemporaryFolder folder;
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", 96000.0, 2, true, 0.02, 2.0);
    RecordingLogger logger;

    // Destroyed at different points of the job, so that it stops at different stages.
    for (int delay : { 0, 5, 20, 60, 150, 300 })
    {
        auto extractor = std::make_unique<Extractor>();
        extractor->setFile (file);
        Request::defaults (96000.0, 4800, 182400).sendTo (*extractor);
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return extractor->isBusy(); }));
        juce::Thread::sleep (delay);

        extractor.reset();
        EXPECT_FALSE (logger.messages.joinIntoString ("\n").contains ("killing thread")) << "delay " << delay;
    }

    // Change messages still pending from abandoned jobs go nowhere.
    testing_support::runMessageLoopFor (200);
}

TEST (ExtractorLifetime, DestructionRightAfterARequest)
{
    testing_support::TemporaryFolder folder;
    const auto file = extraction_testing::writeKickFile (folder, "kick.wav", 48000.0, 1);

    for (int i = 0; i < 5; ++i)
    {
        Extractor extractor;
        extractor.setFile (file);
        Request::defaults (48000.0, 2400, 26400).sendTo (extractor);
    }

    testing_support::runMessageLoopFor (100);
}
