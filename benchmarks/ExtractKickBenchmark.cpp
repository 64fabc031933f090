#include "extraction/Extractor.h"
#include "extraction/LevelScale.h"
#include "support/AudioFixtures.h"

#include <benchmark/benchmark.h>

namespace
{
Envelope makeEnvelope (double minValue, double maxValue, std::vector<EnvelopeSegment> points, double sampleRate)
{
    Envelope envelope;
    envelope.set (44100, minValue, maxValue, points);
    envelope.scale (sampleRate / 44100.0);
    return envelope;
}

// The longest selection: 1.5 s of a stereo kick with a snare burst and background noise,
// with 50 ms before and after it, every envelope on (the processor's defaults). The time is
// that of a result: the job loop's preparation for the next job comes after it.
void extractLongestSelection (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));

    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.numChannels = 2;
    kick.lengthSeconds = 1.7;
    kick.leadInSeconds = 0.1;
    kick.snare = true;
    kick.noiseLevel = 0.01;

    testing_support::TemporaryFolder folder;
    const auto file = folder.getFile ("kick.wav");
    if (! testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), sampleRate))
    {
        state.SkipWithError ("could not write the input file");
        return;
    }

    Extractor extractor;
    extractor.setFile (file);
    extractor.setHostSampleRate (sampleRate == 44100.0 ? 48000.0 : 44100.0);

    const int margin = static_cast<int> (0.05 * sampleRate);
    const int length = static_cast<int> (1.5 * sampleRate);
    extractor.loadRegion (0, length + 2 * margin);

    const auto level = static_cast<double> (decibelsToPosition (0.0f));
    const auto mix = makeEnvelope (0.0, 1.0, { { 0, 1.0, 0.0 }, { 1014, 1.0, 0.0 }, { 2072, 0.0, 0.0 }, { 3087, 0.0, 0.0 } },
                                   sampleRate);
    const auto sensitivity = makeEnvelope (0.0, 1.0,
                                           { { 30, 0.5, 0.0 }, { 88, 0.5, 0.0 }, { 220, 0.5, 0.0 }, { 529, 0.5, 0.0 },
                                             { 1014, 0.5, 0.0 }, { 2072, 0.5, 0.0 }, { 4851, 0.5, 0.0 } },
                                           sampleRate);
    const auto noise = makeEnvelope (0.0, 1.0, { { 99, 1.0, 0.0 }, { 543, 0.54, 0.0 }, { 4760, 0.96, 0.0 } }, sampleRate);
    const auto tonal = makeEnvelope (0.0, 1.0, { { 18, 1.0, 0.0 }, { 733, 0.62, 0.0 }, { 5985, 1.0, 0.0 } }, sampleRate);
    const auto pitch = makeEnvelope (-1.0, 1.0, { { 18, 0.0, 0.0 }, { 733, 0.0, 0.0 }, { 5985, 0.0, 0.0 } }, sampleRate);
    const auto amplitude = makeEnvelope (0.0, 1.0, { { 18, level, 0.0 }, { 733, level, 0.0 }, { 5985, level, 0.0 } },
                                         sampleRate);

    for (auto _ : state)
    {
        extractor.extractKick (margin, margin + length - 1, true, true, true, true, mix, true, sensitivity, true, noise,
                               true, tonal, true, pitch, true, amplitude, 0.0);

        // What the job loop does once the result is out, before it waits for the next request.
        state.PauseTiming();
        extractor.prepareForNextExtraction();
        state.ResumeTiming();
    }

    const auto status = extractor.getStatus();
    if (! status.success)
        state.SkipWithError (status.message.toRawUTF8());
}
}

BENCHMARK (extractLongestSelection)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
