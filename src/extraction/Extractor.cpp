#include "extraction/Extractor.h"

Extractor::Extractor()
    : juce::Thread ("Extractor")
{
    formatManager.registerBasicFormats();
}

Extractor::~Extractor() = default;

void Extractor::run()
{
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
