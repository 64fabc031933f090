#pragma once

#include "audiofiles/InputFileReaders.h"
#include "extraction/ExtractionRegion.h"
#include "extraction/ExtractionTestSupport.h"
#include "extraction/reference/ReferencePipeline.h"

// The straightforward pipeline run on a request for a file, given what the engine's job has:
// the region it reads for the selection and the envelopes as it stores them.
namespace reference
{
// The file's samples that a job reads for a request's selection, and where the selection lies in them.
struct RequestRegion
{
    juce::String error; // empty when read
    double sampleRate = 0.0;
    ExtractionRegion region;
    juce::AudioBuffer<float> samples;
};

inline RequestRegion readRequestRegion (const juce::File& file, const extraction_testing::Request& request)
{
    RequestRegion read;
    juce::AudioFormatManager formats;
    registerInputFormats (formats);
    const auto opened = openInputFile (formats, file);

    if (opened.reader == nullptr)
    {
        read.error = "could not open " + file.getFullPathName() + ": " + opened.refusal;
        return read;
    }

    read.sampleRate = opened.reader->sampleRate;
    read.region = planExtractionRegion (request.startSample, request.endSample, opened.reader->lengthInSamples,
                                        read.sampleRate);
    read.samples.setSize (static_cast<int> (opened.reader->numChannels), read.region.getLength());

    if (! opened.reader->read (&read.samples, 0, read.region.getLength(), read.region.readStart, true, true))
        read.error = "could not read " + file.getFullPathName();

    return read;
}

// An envelope as the engine stores a request's: rendered afresh from its breakpoints.
inline Envelope stored (const Envelope& envelope)
{
    Envelope copy;
    copy.set (envelope.getLength(), envelope.minValue, envelope.maxValue, envelope.segments);
    return copy;
}

inline Extraction extractKick (const RequestRegion& read, double hostRate, const extraction_testing::Request& request,
                               TableLengths lengths = TableLengths::fixedByRequest)
{
    return extractKick (read.samples, read.sampleRate, hostRate, read.region.start, read.region.end,
                        request.smoothRelease, request.stereo, request.mixEnabled, stored (request.mix),
                        request.sensitivityEnabled, stored (request.sensitivity), request.noiseEnabled,
                        stored (request.noise), request.tonalEnabled, stored (request.tonal), request.amplitudeEnabled,
                        stored (request.amplitude), request.gainDecibels, lengths);
}
}
