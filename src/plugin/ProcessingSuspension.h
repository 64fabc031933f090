#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Counts the scopes that hold a processor's processing suspended. The framework's suspension
// is a flag, so an inner resume would end an outer suspension early; here only the end of
// the outermost scope resumes, and a scope left by an exception resumes all the same.
class ProcessingSuspension
{
public:
    explicit ProcessingSuspension (juce::AudioProcessor& processorToSuspend) noexcept;

    // Holds processing suspended while it lives.
    class Scope
    {
    public:
        explicit Scope (ProcessingSuspension& suspension);
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ProcessingSuspension& owner;
    };

private:
    void enter();
    void leave();

    juce::AudioProcessor& processor;
    // The count and the framework's flag change together, whichever thread holds a scope.
    juce::CriticalSection lock;
    int depth = 0;

    JUCE_DECLARE_NON_COPYABLE (ProcessingSuspension)
};
