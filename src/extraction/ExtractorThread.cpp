/*
 * Runs extraction as a job on a worker thread and keeps the input reader and the request
 * consistent with that job. extract packs its arguments into an ExtractionParameters, stores it
 * under parameterLock and wakes the thread. runJob takes a copy of that request, plans and reads
 * the region under readerLock, and hands the copy's envelopes to extractKick. Changes to the
 * reader and the sample rate go through whileIdle, which applies them only while busy is clear and
 * while holding readerLock. parameterLock guards the stored request; readerLock guards reader and
 * the reads into inputBuffer.
 */
#include "audiofiles/InputFileReaders.h"
#include "audiofiles/NonFiniteSamples.h"
#include "extraction/ExtractionRegion.h"
#include "extraction/Extractor.h"

void Extractor::extract (int startSample, int endSample, bool smoothRelease, bool stereo,
                         bool mixEnabled, Envelope mixEnvelope,
                         bool sensitivityEnabled, Envelope sensitivityEnvelope,
                         bool noiseEnabled, Envelope noiseEnvelope,
                         bool tonalEnabled, Envelope tonalEnvelope,
                         bool pitchEnabled, Envelope pitchEnvelope,
                         bool amplitudeEnabled, Envelope amplitudeEnvelope,
                         double gainDecibels)
{
    // Without a reader the request is dropped entirely: the stored parameters keep their previous
    // values and no job is signalled.
    if (! hasReader())
        return;

    ExtractionParameters request;
    request.startSample = startSample;
    request.endSample = endSample;
    // Requests made here always keep the start position; runJob passes the flag to extractKick
    // unchanged.
    request.keepStartPosition = true;
    request.smoothRelease = smoothRelease;
    request.stereo = stereo;
    request.mixEnabled = mixEnabled;
    request.mixEnvelope = std::move (mixEnvelope);
    request.sensitivityEnabled = sensitivityEnabled;
    request.sensitivityEnvelope = std::move (sensitivityEnvelope);
    request.noiseEnabled = noiseEnabled;
    request.noiseEnvelope = std::move (noiseEnvelope);
    request.tonalEnabled = tonalEnabled;
    request.tonalEnvelope = std::move (tonalEnvelope);
    request.pitchEnabled = pitchEnabled;
    request.pitchEnvelope = std::move (pitchEnvelope);
    request.amplitudeEnabled = amplitudeEnabled;
    request.amplitudeEnvelope = std::move (amplitudeEnvelope);
    request.gainDecibels = gainDecibels;

    setParameters (std::move (request));

    // Woken before the flag is set: a thread that wakes too early takes the job at its
    // next time-out.
    notify();
    workPending = true;
}

static void copyEnvelope (Envelope& destination, const Envelope& source)
{
    // The envelope is rebuilt through set from its length, range and segments, rather than
    // assigned.
    destination.set (source.getLength(), source.minValue, source.maxValue, source.segments);
}

void Extractor::setParameters (ExtractionParameters newParameters)
{
    const juce::ScopedLock lock (parameterLock);

    parameters.startSample = newParameters.startSample;
    parameters.endSample = newParameters.endSample;
    parameters.keepStartPosition = newParameters.keepStartPosition;
    parameters.smoothRelease = newParameters.smoothRelease;
    parameters.stereo = newParameters.stereo;
    parameters.mixEnabled = newParameters.mixEnabled;
    parameters.sensitivityEnabled = newParameters.sensitivityEnabled;
    parameters.noiseEnabled = newParameters.noiseEnabled;
    parameters.tonalEnabled = newParameters.tonalEnabled;
    parameters.pitchEnabled = newParameters.pitchEnabled;
    parameters.amplitudeEnabled = newParameters.amplitudeEnabled;
    parameters.gainDecibels = newParameters.gainDecibels;

    copyEnvelope (parameters.mixEnvelope, newParameters.mixEnvelope);
    copyEnvelope (parameters.sensitivityEnvelope, newParameters.sensitivityEnvelope);
    copyEnvelope (parameters.noiseEnvelope, newParameters.noiseEnvelope);
    copyEnvelope (parameters.tonalEnvelope, newParameters.tonalEnvelope);
    copyEnvelope (parameters.pitchEnvelope, newParameters.pitchEnvelope);
    copyEnvelope (parameters.amplitudeEnvelope, newParameters.amplitudeEnvelope);
}

ExtractionParameters Extractor::getParameters() const
{
    const juce::ScopedLock lock (parameterLock);
    // Returns a copy taken under the lock, so a job keeps a consistent request even if extract
    // stores a new one meanwhile.
    return parameters;
}

void Extractor::setFile (const juce::File& file)
{
    // An empty path leaves the current reader in place and only waits until a running job ends.
    if (file.getFullPathName().isEmpty())
    {
        waitWhileBusy();
        return;
    }

    whileIdle ([this, &file]
    {
        // The reader is replaced even when openInputFile refuses the file, which leaves no reader;
        // fileSampleRate then keeps its previous value.
        reader = openInputFile (formatManager, file).reader;

        if (reader != nullptr)
            fileSampleRate = reader->sampleRate;
    });
}

std::unique_ptr<juce::AudioFormatReader> Extractor::setReader (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    whileIdle ([this, &newReader]
    {
        if (newReader != nullptr)
            fileSampleRate = newReader->sampleRate;

        // After the swap, newReader owns the previous reader, which is returned to the caller.
        // Passing null removes the reader without changing fileSampleRate.
        std::swap (reader, newReader);
    });

    return newReader;
}

void Extractor::clearFile()
{
    whileIdle ([this] { reader.reset(); });
}

void Extractor::setFileSampleRate (double newRate)
{
    whileIdle ([this, newRate] { fileSampleRate = newRate; });
}

void Extractor::whileIdle (const std::function<void()>& change)
{
    // The job loop sets busy under readerLock, so a job cannot start between the test and
    // the change and see half of it.
    for (;;)
    {
        {
            const juce::ScopedLock lock (readerLock);

            if (! busy.load())
            {
                change();
                return;
            }
        }

        // The lock is released before the wait, so the job loop can finish and clear busy.
        wait (10);
    }
}

void Extractor::waitWhileBusy()
{
    // Unlike whileIdle, this takes no lock, so a job may start again right after it returns.
    while (busy.load())
        wait (10);
}

void Extractor::loadRegion (int from, int to)
{
    // The success flag returned by readRegion is discarded here.
    readRegion (from, to);
}

bool Extractor::readRegion (juce::int64 from, juce::int64 to)
{
    // juce::CriticalSection is re-entrant, so runJob can call this while it already holds
    // readerLock.
    const juce::ScopedLock lock (readerLock);

    if (reader == nullptr || reader->numChannels == 0)
        return false;

    // A reversed range gives a length of 0: the buffer is resized to zero samples, and that counts
    // as success.
    const auto length = static_cast<int> (juce::jmax ((juce::int64) 0, to - from));
    inputBuffer.setSize (static_cast<int> (reader->numChannels), length);

    if (length == 0)
        return true;

    // Reads length samples, starting at file position from, into the start of inputBuffer, with
    // both the left and the right reader channels enabled.
    if (! reader->read (&inputBuffer, 0, length, from, true, true))
        return false;

    silenceNonFiniteSamples (inputBuffer, 0, length);
    return true;
}

void Extractor::runJob()
{
    auto request = getParameters();
    const double sampleRate = fileSampleRate.load();

    ExtractionRegion region;
    bool hasFile = false;
    bool regionRead = false;

    {
        const juce::ScopedLock lock (readerLock);

        // Without a reader (a request accepted before the reader was removed) there is
        // nothing to read, and inputBuffer still holds the previous job's region.
        if (reader != nullptr)
        {
            hasFile = true;
            region = planExtractionRegion (request.startSample, request.endSample,
                                           reader->lengthInSamples, sampleRate);

            if (region.hasSelection())
                regionRead = readRegion (region.readStart, region.readEnd);
        }
    }

    // Three cases end the job here. With no reader, hasFile and regionRead are both false, giving
    // "extraction failed". A reader with too short a selection gives the short-area status. A
    // selection whose read failed also gives "extraction failed".
    if (hasFile && ! region.hasSelection())
    {
        setStatus ({ false, "the selected area is too short" });
        return;
    }

    if (! regionRead)
    {
        setStatus ({ false, "extraction failed" });
        return;
    }

    // The request is this job's own copy: its envelopes move into the extraction.
    extractKick (region.start, region.end, request.keepStartPosition, request.smoothRelease, request.stereo,
                 request.mixEnabled, std::move (request.mixEnvelope),
                 request.sensitivityEnabled, std::move (request.sensitivityEnvelope),
                 request.noiseEnabled, std::move (request.noiseEnvelope),
                 request.tonalEnabled, std::move (request.tonalEnvelope),
                 request.pitchEnabled, std::move (request.pitchEnvelope),
                 request.amplitudeEnabled, std::move (request.amplitudeEnvelope),
                 request.gainDecibels);
}
