/*
 * Runs extraction jobs on a thread of its own. A request sets workPending. run polls that flag,
 * marks busy, runs runJob and records a failure status on any exception, then broadcasts a change
 * and readies the resampler cache. The status and the three result buffers each have their own
 * lock, so the message thread reads copies while the worker writes.
 */
#include "extraction/Extractor.h"

#include "audiofiles/InputFileReaders.h"

#include <exception>

Extractor::Extractor()
    : juce::Thread ("Extractor")
{
    registerInputFormats (formatManager);
    // The input formats are registered before the thread starts.
    startThread();
}

Extractor::~Extractor()
{
    // A running job ends at its next stage once the exit is requested. Wait for it however
    // long that takes: a thread killed by force can leave a lock or the heap in use.
    signalThreadShouldExit();
    notify();
    // A timeout of -1 waits without limit, so stopThread then finds the thread already ended.
    waitForThreadToExit (-1);
    stopThread (2000);
}

void Extractor::run()
{
    while (! threadShouldExit())
    {
        if (! workPending.load())
        {
            // Polls every 100 ms, or sooner when notify wakes the thread.
            wait (100);
            continue;
        }

        {
            // busy and workPending change together under readerLock, so code holding that lock
            // sees both flags move at once.
            const juce::ScopedLock lock (readerLock);
            busy = true;
            // The flag is cleared before the job runs, so a request that arrives during the job
            // sets it again and runs on the next turn of the loop.
            workPending = false;
        }

        try
        {
            runJob();
        }
        catch (const std::exception&)
        {
            // An exception ends only this job, and the loop goes on to the next request.
            setStatus ({ false, "extraction failed" });
        }
        catch (...)
        {
            setStatus ({ false, "extraction failed" });
        }

        // busy is cleared before the change message, so listeners that react to it find the engine
        // idle.
        busy = false;

        // A job abandoned for the engine's destruction has set no status; nobody waits
        // for its message.
        if (! threadShouldExit())
        {
            sendChangeMessage();
            // This runs after the message is sent, so delivering the result does not wait for it.
            prepareForNextExtraction();
        }
    }
}

void Extractor::prepareForNextExtraction()
{
    resamplerCache.prepareForNextConversion();
}

bool Extractor::hasReader() const
{
    const juce::ScopedLock lock (readerLock);
    return reader != nullptr;
}

void Extractor::setStatus (ExtractionStatus newStatus)
{
    const juce::ScopedLock lock (statusLock);
    status = std::move (newStatus);
}

ExtractionStatus Extractor::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return status;
}

void Extractor::setAnalysedRegion (juce::AudioBuffer<float> buffer)
{
    const juce::ScopedLock lock (resultLock);
    analysedRegion = std::move (buffer);
}

void Extractor::setResult (juce::AudioBuffer<float> buffer)
{
    const juce::ScopedLock lock (resultLock);
    result = std::move (buffer);
}

void Extractor::setResampledResult (juce::AudioBuffer<float> buffer)
{
    const juce::ScopedLock lock (resultLock);
    resampledResult = std::move (buffer);
}

void Extractor::swapIntoResults (juce::AudioBuffer<float>& analysed, juce::AudioBuffer<float>& output,
                                 juce::AudioBuffer<float>& resampled)
{
    // The lock is taken once per pair. Between two swaps, a reader can see the new analysed region
    // next to the old result.
    for (auto [buffer, member] : { std::pair { &analysed, &analysedRegion }, { &output, &result }, { &resampled, &resampledResult } })
    {
        const juce::ScopedLock lock (resultLock);
        // Swapping instead of copying hands the new buffers over without allocating. The working
        // buffers receive the previous results' memory for the next job.
        std::swap (*buffer, *member);
    }
}

juce::AudioBuffer<float> Extractor::getAnalysedRegion() const
{
    const juce::ScopedLock lock (resultLock);
    return analysedRegion;
}

juce::AudioBuffer<float> Extractor::getResult() const
{
    const juce::ScopedLock lock (resultLock);
    return result;
}

juce::AudioBuffer<float> Extractor::getResampledResult() const
{
    const juce::ScopedLock lock (resultLock);
    return resampledResult;
}
