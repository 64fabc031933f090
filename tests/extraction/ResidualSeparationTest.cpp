/*
 * Exercises the residual-separation helpers and Extractor::separateTonalAndNoise. Blending,
 * subtraction, envelope gain, padding and soft-mask cases use small hand-filled buffers whose
 * expected values can be worked out by hand. The separation cases use synthetic residuals
 * (silence, a sine with clicks, noise) and check the shape of both outputs and where the energy
 * lands. Thresholds reach the separation only through Envelope tables built by envelopeOf, either
 * single-entry or per sample.
 */
#include "extraction/Extractor.h"
#include "support/BufferChecks.h"
#include "extraction/ResidualSeparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Fills only the values member of a default Envelope.
Envelope envelopeOf (std::vector<double> values)
{
    Envelope envelope;
    envelope.values = std::move (values);
    return envelope;
}

// Takes a plain function pointer, so only captureless lambdas can be passed, as every call here
// does.
juce::AudioBuffer<float> filledBuffer (int numChannels, int numSamples, float (*value) (int channel, int index))
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (c, i));
    return buffer;
}

// Fails when nothing is thrown and compares what() exactly; an exception of any other type is not
// caught here and escapes to the test framework.
template <typename Function>
void expectOutOfRangeWithMessage (Function&& function, const std::string& message)
{
    try
    {
        function();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ (std::string (e.what()), message);
    }
}
}

//==============================================================================
TEST (BlendWithEnvelope, MixesTheSineIntoEveryChannel)
{
    const auto sine = filledBuffer (1, 8, [] (int, int i) { return static_cast<float> (i + 1); });
    const auto filtered = filledBuffer (2, 8, [] (int c, int i) { return c == 0 ? -1.0f : 10.0f * static_cast<float> (i); });

    // Starts as 5×3 so the checks show blendWithEnvelope reshaping output to the filtered buffer's
    // two channels and the sine's eight samples.
    juce::AudioBuffer<float> output (5, 3);

    // An envelope of 0 copies the one-channel sine into each channel and 1 gives the filtered
    // buffer; the short case below shows that a value e yields (1 − e) × sine + e × filtered.
    blendWithEnvelope (sine, filtered, output, envelopeOf (std::vector<double> (8, 0.0)));
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (output.getSample (c, i), sine.getSample (0, i));

    blendWithEnvelope (sine, filtered, output, envelopeOf (std::vector<double> (8, 1.0)));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (output.getSample (c, i), filtered.getSample (c, i));

    // A shorter filtered buffer: past its end only half of the sine remains.
    const auto shortFiltered = filledBuffer (2, 5, [] (int, int) { return 4.0f; });
    // With e = 0.5 and filtered = 4 over samples 0..4, sample 2 is 0.5 × 3 + 0.5 × 4 = 3.5; from
    // sample 5 on there is no filtered term, leaving 0.5 × sine.
    blendWithEnvelope (sine, shortFiltered, output, envelopeOf (std::vector<double> (8, 0.5)));
    ASSERT_EQ (output.getNumSamples(), 8);
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (output.getSample (c, i), 0.5f * static_cast<float> (i + 1) + 2.0f);
        for (int i = 5; i < 8; ++i)
            EXPECT_FLOAT_EQ (output.getSample (c, i), 0.5f * static_cast<float> (i + 1));
    }
}

TEST (BlendWithEnvelope, ShortMixTableFailsAtTheFirstUnreachedSample)
{
    const auto sine = filledBuffer (1, 6, [] (int, int) { return 1.0f; });
    const auto filtered = filledBuffer (1, 6, [] (int, int) { return 3.0f; });
    juce::AudioBuffer<float> output (1, 6);
    // Cleared so a sample the blend never reached reads exactly 0.
    output.clear();

    // Three entries cover samples 0..2, each 0.5 × 1 + 0.5 × 3 = 2. The read for sample 3 throws
    // and leaves those earlier writes in place.
    EXPECT_THROW (blendWithEnvelope (sine, filtered, output, envelopeOf ({ 0.5, 0.5, 0.5 })), std::out_of_range);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (output.getSample (0, i), 2.0f);
    EXPECT_EQ (output.getSample (0, 3), 0.0f);
}

TEST (SubtractBuffers, SmallerChannelCountAndGivenLength)
{
    const auto a = filledBuffer (2, 10, [] (int c, int i) { return static_cast<float> (100 * c + i); });
    const auto b = filledBuffer (1, 8, [] (int, int i) { return 0.5f * static_cast<float> (i); });
    juce::AudioBuffer<float> output;

    // The output takes the smaller channel count (1) and the given length; channel 0 gives i − 0.5
    // i = 0.5 i.
    subtractBuffers (a, b, output, 7);
    ASSERT_EQ (output.getNumChannels(), 1);
    ASSERT_EQ (output.getNumSamples(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ (output.getSample (0, i), 0.5f * static_cast<float> (i));

    // Into one of its own inputs.
    auto inPlace = a;
    // Input and output are the same buffer; sample 7 is 7 − 3.5 = 3.5, and the channel count still
    // drops to 1.
    subtractBuffers (inPlace, b, inPlace, 8);
    ASSERT_EQ (inPlace.getNumChannels(), 1);
    ASSERT_EQ (inPlace.getNumSamples(), 8);
    EXPECT_FLOAT_EQ (inPlace.getSample (0, 7), 3.5f);

    // A length past the shorter input (b has 8 samples) or below 0 throws.
    EXPECT_THROW (subtractBuffers (a, b, output, 9), std::out_of_range);
    EXPECT_THROW (subtractBuffers (a, b, output, -1), std::out_of_range);
}

//==============================================================================
TEST (ApplyEnvelope, MapsTheCurveAndHoldsItsLastEntry)
{
    auto buffer = filledBuffer (2, 5, [] (int c, int) { return c == 0 ? 1.0f : -2.0f; });
    int calls = 0;
    // Ten calls for ten samples show the gain function is called per sample, not cached per curve
    // entry. Entries 0.1, 0.2 and 0.3 give gains 1, 2 and 3, and the last one holds for samples 3
    // and 4.
    applyEnvelope (buffer, { 0.1, 0.2, 0.3 }, [&calls] (double x) { ++calls; return 10.0 * x; });

    EXPECT_EQ (calls, 10); // once per sample of each channel
    const float expected[] = { 1.0f, 2.0f, 3.0f, 3.0f, 3.0f };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected[i]) << i;
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), -2.0f * expected[i]) << i;
    }

    // An empty std::function throws when first called; an empty curve throws out_of_range.
    EXPECT_THROW (applyEnvelope (buffer, { 0.5 }, {}), std::bad_function_call);
    EXPECT_THROW (applyEnvelope (buffer, {}, [] (double x) { return x; }), std::out_of_range);
}

TEST (ResidualGainCurve, TableAndRange)
{
    // Reference values are checked to within 5e-6; the two endpoints are also expected exactly
    // below.
    const struct { double x, gain; } cases[] = {
        { 0.0, 1.0 }, { 0.1, 0.72125 }, { 0.25, 0.48812 }, { 0.5, 0.25964 }, { 0.75, 0.11070 }, { 1.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (residualGainCurve (c.x), c.gain, 5e-6) << c.x;

    EXPECT_EQ (residualGainCurve (0.0), 1.0);
    EXPECT_EQ (residualGainCurve (1.0), 0.0);

    const std::string message = "Input value must be between 0.0 and 1.0";
    // NaN fails the range test just as values outside [0, 1] do, and each gives the same message
    // as throwValueOutOfRange.
    for (const double x : { -0.01, 1.01, std::nan ("") })
        expectOutOfRangeWithMessage ([x] { residualGainCurve (x); }, message);
    expectOutOfRangeWithMessage ([] { throwValueOutOfRange(); }, message);

    // Through applyEnvelope the samples before the bad value stay scaled.
    auto buffer = filledBuffer (1, 3, [] (int, int) { return 1.0f; });
    // Sample 0 is scaled by the gain for 0.5 before entry 1.1 throws, so sample 1 keeps its value
    // of 1.
    EXPECT_THROW (applyEnvelope (buffer, { 0.5, 1.1 }, residualGainCurve), std::out_of_range);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.25964f, 1e-5f);
    EXPECT_EQ (buffer.getSample (0, 1), 1.0f);
}

TEST (PadToLength, ExtendsOnlyShorterTables)
{
    // fill is appended up to minLength only when the table is shorter. Longer or equal tables, and
    // a negative minLength, come back unchanged; an empty table becomes all fill.
    const struct { std::vector<double> values; int minLength; double fill; std::vector<double> expected; } cases[] = {
        { { 0.2, 0.4 }, 5, 0.4, { 0.2, 0.4, 0.4, 0.4, 0.4 } },
        { {}, 3, 0.0, { 0.0, 0.0, 0.0 } },
        { std::vector<double> (10, 0.7), 5, 0.0, std::vector<double> (10, 0.7) },
        { { 1.0, 2.0 }, 2, 9.0, { 1.0, 2.0 } },
        { { 1.0 }, -4, 9.0, { 1.0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (padToLength (c.values, c.minLength, c.fill), c.expected) << c.minLength;
}

TEST (ComputeSoftMask, RatioWithThreshold)
{
    // The expected values fit r = numerator / (other + numerator) mapped to (r − t) / (1 − t) and
    // clamped at 0. For 1, 1 at t = 0.25 that is (0.5 − 0.25) / 0.75 = 1/3; for 1, 3 at t = 0.5 it
    // is (0.75 − 0.5) / 0.5 = 0.5.
    const struct { float other, numerator; double threshold; float expected; } cases[] = {
        { 1.0f, 1.0f, 0.0, 0.5f },
        { 1.0f, 1.0f, 0.25, 1.0f / 3.0f },
        { 1.0f, 1.0f, 0.9, 0.0f },     // thresholds above 0.5 act as 0.5
        { 1.0f, 3.0f, 0.5, 0.5f },
        { 0.0f, 0.0f, 0.0, 0.0f },     // no energy: no mask
        { 0.5f, -1.0f, 0.0, 0.0f },    // a sum below 0 (signed edge bins)
        { 0.0f, 2.0f, 0.3, 1.0f },
        { 3.0f, 1.0f, 0.5, 0.0f },     // below the threshold: clamped to 0
        { 3.0f, -1.0f, 0.0, 0.0f },    // negative ratio: clamped to 0
    };

    std::vector<float> output;
    for (const auto& c : cases)
    {
        computeSoftMask ({ c.other }, { c.numerator }, output, { c.threshold });
        ASSERT_EQ (output.size(), 1u);
        EXPECT_FLOAT_EQ (output[0], c.expected) << c.other << ", " << c.numerator << ", " << c.threshold;
    }

    // One threshold per index; the last one holds beyond the vector's end.
    computeSoftMask ({ 1, 1, 1, 1 }, { 1, 1, 1, 1 }, output, { 0.0, 0.25 });
    // Index 0 uses threshold 0 (mask 0.5); indices 1..3 use the held 0.25 (mask 1/3).
    EXPECT_EQ (output, (std::vector<float> { 0.5f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f }));

    // Values with no threshold throw, but empty inputs with no thresholds give an empty mask.
    EXPECT_THROW (computeSoftMask ({ 1.0f }, { 1.0f }, output, {}), std::out_of_range);
    computeSoftMask ({}, {}, output, {});
    EXPECT_TRUE (output.empty());
}

//==============================================================================
namespace
{
// Runs one separation in the constructor and keeps both outputs; each constant threshold is passed
// as a single-entry envelope.
struct Separation
{
    Separation (const juce::AudioBuffer<float>& residual, int sampleRate, double noiseValue = 0.0,
                double tonalValue = 0.0)
    {
        const Extractor extractor;
        extractor.separateTonalAndNoise (residual, sampleRate, noise, tonal, envelopeOf ({ noiseValue }),
                                         envelopeOf ({ tonalValue }));
    }

    juce::AudioBuffer<float> noise, tonal;
};

// Sums the squared samples over [start, end), accumulated in double.
double energy (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return sum;
}

using testing_support::isSilent;
}

TEST (SeparateTonalAndNoise, SilentAndShortResiduals)
{
    // 76800 samples is 1.6 s at 48 kHz.
    juce::AudioBuffer<float> zeros (2, 76800);
    zeros.clear();
    const Separation silent (zeros, 48000);
    EXPECT_EQ (silent.noise.getNumChannels(), 2);
    EXPECT_EQ (silent.noise.getNumSamples(), 76800);
    EXPECT_EQ (silent.tonal.getNumChannels(), 2);
    EXPECT_EQ (silent.tonal.getNumSamples(), 76800);
    EXPECT_TRUE (isSilent (silent.noise));
    EXPECT_TRUE (isSilent (silent.tonal));

    // Shorter than one frame (1024 at 48 kHz): two silent parts of the residual's shape.
    const auto shortResidual = filledBuffer (2, 1000, [] (int, int i) { return std::sin (0.1f * static_cast<float> (i)); });
    const Separation tooShort (shortResidual, 48000);
    EXPECT_EQ (tooShort.noise.getNumSamples(), 1000);
    EXPECT_EQ (tooShort.tonal.getNumChannels(), 2);
    EXPECT_TRUE (isSilent (tooShort.noise));
    EXPECT_TRUE (isSilent (tooShort.tonal));

    // Exactly one frame leaves no threshold to read; one sample more works.
    const auto oneFrame = filledBuffer (1, 1024, [] (int, int i) { return std::sin (0.1f * static_cast<float> (i)); });
    // A residual of exactly one frame throws out_of_range, while 1025 samples give a tonal part
    // that is not silent.
    EXPECT_THROW (Separation (oneFrame, 48000), std::out_of_range);

    const auto justLonger = filledBuffer (1, 1025, [] (int, int i) { return std::sin (0.1f * static_cast<float> (i)); });
    const Separation longer (justLonger, 48000);
    EXPECT_FALSE (isSilent (longer.tonal));

    // A sample rate of 0 is rejected with invalid_argument, not out_of_range.
    EXPECT_THROW (Separation (justLonger, 0), std::invalid_argument);
}

TEST (SeparateTonalAndNoise, SineGoesToTheTonalPartClicksToTheNoisePart)
{
    constexpr int sampleRate = 48000;
    constexpr int numSamples = 48000;
    constexpr int clickSpacing = 4800;
    constexpr int firstClick = 2400;
    constexpr double amplitude = 0.25;

    juce::AudioBuffer<float> residual (2, numSamples), sine (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = static_cast<float> (amplitude * std::sin (2.0 * pi * 1000.0 * i / sampleRate));
        // Clicks of +1 land at 2400, 7200, 12000, … every 4800 samples, on top of a 1 kHz sine of
        // amplitude 0.25.
        const bool click = i >= firstClick && (i - firstClick) % clickSpacing == 0;
        sine.setSample (0, i, s);
        residual.setSample (0, i, s + (click ? 1.0f : 0.0f));
        residual.setSample (1, i, 0.0f); // a silent channel stays silent
    }

    const Separation parts (residual, sampleRate);
    ASSERT_EQ (parts.noise.getNumChannels(), 2);
    ASSERT_EQ (parts.noise.getNumSamples(), numSamples);
    // The silent channel must give exactly zero energy in both parts, not merely a little.
    EXPECT_EQ (energy (parts.noise, 1, 0, numSamples), 0.0);
    EXPECT_EQ (energy (parts.tonal, 1, 0, numSamples), 0.0);

    // Starts at the second click (7200) and stops while click < 43200, so each checked window has
    // a click on both sides.
    for (int click = firstClick + clickSpacing; click < numSamples - clickSpacing; click += clickSpacing)
    {
        // Between the clicks the tonal part is the sine and the noise part nearly nothing.
        const int from = click - clickSpacing + 1200, to = click - 1200;
        // Each window keeps 1200 samples away from both neighbouring clicks; for click 12000 it
        // covers 8400..10799.
        const double sineEnergy = energy (sine, 0, from, to);

        double error = 0.0;
        for (int i = from; i < to; ++i)
            error += std::pow (parts.tonal.getSample (0, i) - sine.getSample (0, i), 2.0);

        EXPECT_LT (error, 1e-3 * sineEnergy) << "before click " << click;
        EXPECT_LT (energy (parts.noise, 0, from, to), 1e-3 * sineEnergy) << "before click " << click;

        // Around a click the noise part peaks at the click; the tonal part barely moves.
        int peakAt = click - 32;
        // Searches ±32 samples around the click for the largest absolute noise sample; the strict
        // comparison keeps the first of equal maxima.
        for (int i = click - 32; i < click + 32; ++i)
            if (std::abs (parts.noise.getSample (0, i)) > std::abs (parts.noise.getSample (0, peakAt)))
                peakAt = i;

        EXPECT_EQ (peakAt, click) << "click " << click;
        EXPECT_GT (parts.noise.getSample (0, peakAt), 0.8f) << "click " << click;

        double tonalClick = 0.0;
        for (int i = click - 4; i <= click + 4; ++i)
            tonalClick = std::max (tonalClick, std::abs (static_cast<double> (parts.tonal.getSample (0, i) - sine.getSample (0, i))));
        // Within ±4 samples of the click, the tonal part may differ from the sine by less than a
        // tenth of the noise peak.
        EXPECT_LT (tonalClick, 0.1 * parts.noise.getSample (0, peakAt)) << "click " << click;
    }
}

TEST (SeparateTonalAndNoise, ThresholdsRemoveMore)
{
    juce::AudioBuffer<float> residual (1, 24000);
    juce::Random random (3);
    for (int i = 0; i < residual.getNumSamples(); ++i)
        residual.setSample (0, i, 0.2f * (random.nextFloat() - 0.5f) + 0.3f * std::sin (0.13f * static_cast<float> (i)));

    const Separation open (residual, 44100, 0.0, 0.0);
    // Thresholds of 0.4 must cut the energy of both parts below 80 % of the threshold-0 result.
    const Separation strict (residual, 44100, 0.4, 0.4);
    const int n = residual.getNumSamples();

    EXPECT_GT (energy (open.noise, 0, 0, n), 0.0);
    EXPECT_GT (energy (open.tonal, 0, 0, n), 0.0);
    EXPECT_LT (energy (strict.noise, 0, 0, n), 0.8 * energy (open.noise, 0, 0, n));
    EXPECT_LT (energy (strict.tonal, 0, 0, n), 0.8 * energy (open.tonal, 0, 0, n));
}

TEST (SeparateTonalAndNoise, ThresholdsFollowTheEnvelopeOverTime)
{
    // Noise: threshold 0 over the first half, 0.5 from the middle on; the table is shorter
    // than the residual and its last entry holds to the end.
    constexpr int numSamples = 48000;
    juce::AudioBuffer<float> residual (1, numSamples);
    juce::Random random (9);
    for (int i = 0; i < numSamples; ++i)
        residual.setSample (0, i, random.nextFloat() - 0.5f);

    // Entries 0..23999 are 0 and 24000..29999 are 0.5. The table ends at 30000 of the 48000
    // samples, so the last entry, 0.5, must hold to the end.
    std::vector<double> table (30000, 0.0);
    for (std::size_t i = 24000; i < table.size(); ++i)
        table[i] = 0.5;

    const Extractor extractor;
    juce::AudioBuffer<float> openNoise, openTonal, steppedNoise, steppedTonal;
    extractor.separateTonalAndNoise (residual, 48000, openNoise, openTonal, envelopeOf ({ 0.0 }), envelopeOf ({ 0.0 }));
    extractor.separateTonalAndNoise (residual, 48000, steppedNoise, steppedTonal, envelopeOf (table), envelopeOf ({ 0.0 }));

    const int quarter = numSamples / 4;
    // The first quarter (0..11999) lies wholly under threshold 0, so its energy must match the
    // open run within 1 %. The last quarter lies under 0.5 and must lose more than half its
    // energy.
    EXPECT_NEAR (energy (steppedNoise, 0, 0, quarter), energy (openNoise, 0, 0, quarter),
                 0.01 * energy (openNoise, 0, 0, quarter));
    EXPECT_LT (energy (steppedNoise, 0, 3 * quarter, numSamples), 0.5 * energy (openNoise, 0, 3 * quarter, numSamples));

    // The tonal part does not read the noise envelope.
    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (steppedTonal.getSample (0, i), openTonal.getSample (0, i)) << i;
}
