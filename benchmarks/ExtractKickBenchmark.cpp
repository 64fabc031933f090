#include "extraction/ExtractionTestSupport.h"
#include "extraction/reference/ReferenceRequest.h"

#include <benchmark/benchmark.h>

namespace
{
// The longest selection: 1.5 s of a stereo kick with a snare burst and background noise,
// with 50 ms before and after it, every envelope on (the processor's defaults), played at
// 48 kHz (44.1 kHz for a 48 or 96 kHz file).
struct LongestSelection
{
    explicit LongestSelection (double rate)
        : sampleRate (rate),
          hostRate (rate == 44100.0 ? 48000.0 : 44100.0),
          request (extraction_testing::Request::defaults (rate, static_cast<int> (0.05 * rate),
                                                          static_cast<int> (0.05 * rate) + static_cast<int> (1.5 * rate)))
    {
        request.smoothRelease = true;

        testing_support::SyntheticKick kick;
        kick.sampleRate = sampleRate;
        kick.numChannels = 2;
        kick.lengthSeconds = 1.7;
        kick.leadInSeconds = 0.1;
        kick.snare = true;
        kick.noiseLevel = 0.01;
        written = testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), sampleRate);
    }

    double sampleRate, hostRate;
    extraction_testing::Request request;
    testing_support::TemporaryFolder folder;
    juce::File file = folder.getFile ("kick.wav");
    bool written = false;
};

// The engine, timed for a result: the job loop's preparation for the next job comes after it.
void extractLongestSelection (benchmark::State& state)
{
    const LongestSelection selection (static_cast<double> (state.range (0)));
    if (! selection.written)
    {
        state.SkipWithError ("could not write the input file");
        return;
    }

    Extractor extractor;
    extractor.setFile (selection.file);
    extractor.setHostSampleRate (selection.hostRate);

    // The region the engine's job reads for this selection.
    const auto& request = selection.request;
    const auto region = reference::readRequestRegion (selection.file, request).region;
    extractor.loadRegion (static_cast<int> (region.readStart), static_cast<int> (region.readEnd));

    for (auto _ : state)
    {
        extractor.extractKick (region.start, region.end, true, request.smoothRelease, request.stereo,
                               request.mixEnabled, request.mix, request.sensitivityEnabled, request.sensitivity,
                               request.noiseEnabled, request.noise, request.tonalEnabled, request.tonal,
                               request.pitchEnabled, request.pitch, request.amplitudeEnabled, request.amplitude,
                               request.gainDecibels);

        // What the job loop does once the result is out, before it waits for the next request.
        state.PauseTiming();
        extractor.prepareForNextExtraction();
        state.ResumeTiming();
    }

    const auto status = extractor.getStatus();
    if (! status.success)
        state.SkipWithError (status.message.toRawUTF8());
}

// The straightforward pipeline that the engine's results are tested against, on the same
// region: its time over the engine's is the speed-up, whatever the machine's speed.
void extractLongestSelectionReference (benchmark::State& state)
{
    const LongestSelection selection (static_cast<double> (state.range (0)));
    if (! selection.written)
    {
        state.SkipWithError ("could not write the input file");
        return;
    }

    const auto region = reference::readRequestRegion (selection.file, selection.request);
    if (region.error.isNotEmpty())
    {
        state.SkipWithError (region.error.toRawUTF8());
        return;
    }

    reference::Extraction extraction;

    for (auto _ : state)
        extraction = reference::extractKick (region, selection.hostRate, selection.request);

    if (! extraction.success)
        state.SkipWithError (extraction.message.toRawUTF8());
}
}

BENCHMARK (extractLongestSelection)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (extractLongestSelectionReference)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
