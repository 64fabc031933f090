#include "ExtractionTestSupport.h"
#include "extraction/reference/ReferenceRequest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << actual.getNumChannels() << " x " << actual.getNumSamples() << " instead of "
                                             << expected.getNumChannels() << " x " << expected.getNumSamples();

    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp (actual.getReadPointer (c) + i, expected.getReadPointer (c) + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": " << actual.getSample (c, i)
                                                     << " instead of " << expected.getSample (c, i);

    return ::testing::AssertionSuccess();
}
}

// The longest selection of a stereo kick with a snare burst and noise, every envelope on,
// extracted by the engine through a request, against the straightforward pipeline run on the
// same region: the analysed region, the result and the resampled result agree sample for
// sample, at 44.1 kHz (played at 48 kHz) and at 96 kHz (played at 44.1 kHz).
TEST (ExtractorReferencePipeline, LongestSelectionMatchesTheStraightforwardPipeline)
{
    for (const auto& [fileRate, hostRate] : { std::pair { 44100.0, 48000.0 }, { 96000.0, 44100.0 } })
    {
        SCOPED_TRACE (juce::String (fileRate) + " Hz");

        testing_support::SyntheticKick kick;
        kick.sampleRate = fileRate;
        kick.numChannels = 2;
        kick.lengthSeconds = 1.8;
        kick.snare = true;
        kick.noiseLevel = 0.01;

        testing_support::TemporaryFolder folder;
        const auto file = folder.getFile ("kick.wav");
        ASSERT_TRUE (testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), fileRate));

        Extractor extractor;
        extraction_testing::ChangeCounter changes (extractor);
        extractor.setFile (file);
        ASSERT_TRUE (extractor.hasReader());
        extractor.setHostSampleRate (hostRate);

        // 1.7 s from 50 ms in: the engine keeps its first 1.5 s.
        auto request = extraction_testing::Request::defaults (fileRate, static_cast<int> (0.05 * fileRate),
                                                              static_cast<int> (1.75 * fileRate));
        request.smoothRelease = true;
        request.sendTo (extractor);
        ASSERT_TRUE (changes.waitFor (1, 60000));

        const auto status = extractor.getStatus();
        ASSERT_TRUE (status.success) << status.message;

        // The same region, read the way the engine reads it.
        const auto region = reference::readRequestRegion (file, request);
        ASSERT_TRUE (region.error.isEmpty()) << region.error;

        const auto expected = reference::extractKick (region, hostRate, request);
        ASSERT_TRUE (expected.success) << expected.message;

        EXPECT_TRUE (sameSamples (extractor.getAnalysedRegion(), expected.analysedRegion)) << "analysed region";
        EXPECT_TRUE (sameSamples (extractor.getResult(), expected.result)) << "result";
        EXPECT_TRUE (sameSamples (extractor.getResampledResult(), expected.resampledResult)) << "resampled result";
    }
}
