#pragma once

#include "editor/DevuvuduzavAudioProcessorEditor.h"
#include "plugin/DevuvuduzavAudioProcessor.h"
#include "support/AudioFixtures.h"
#include "support/ChangeCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editor_testing
{
using testing_support::ChangeCounter;

// A short synthetic kick written as a 24-bit WAV file.
juce::File writeKickFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                          double sampleRate = 44100.0, double lengthSeconds = 0.6);

// A processor with an editor on it, torn down in the host's order: the editor first, and
// the processor only once its engine has no extraction left.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest();
    ~EditorTest() override;

    void openEditor();
    void closeEditor();

    // Pumps the message loop until the engine has no request left and its messages have
    // been delivered.
    bool waitForIdleEngine (int timeoutMs = 60000);

    // Drops a kick file on the editor and waits until the extraction that the load requests
    // has been taken over and shown.
    juce::File dropKickAndWaitForResult (double sampleRate = 44100.0, double lengthSeconds = 0.6);

    // Hands the processor an outcome as the engine's thread would, and waits until the
    // editor has been told. A success carries a constant result of the given length.
    void deliverOutcome (bool success, const juce::String& message = {}, int numSamples = 8000,
                         int numChannels = 2);

    // Counts the debounced requests that the editor makes, with the time of each.
    void countDebouncedRequests();
    std::vector<double> requestTimesMs;
    std::vector<juce::String> statusAfterRequests;

    testing_support::TemporaryFolder folder;
    std::unique_ptr<DevuvuduzavAudioProcessor> processor;
    std::unique_ptr<DevuvuduzavAudioProcessorEditor> editor;
};

bool isOnScreen (const juce::Component& component, const juce::Component& editor);

// A mouse-drag event on the component, of the gesture whose button went down at the time.
juce::MouseEvent makeDragEvent (juce::Component& component, juce::Time mouseDownTime);

// Whether the sampler's voice is playing the result (started and not yet at its end; the
// tests render no audio, so a started voice stays unfinished).
bool isPlayingResult (DevuvuduzavAudioProcessor& processor);
}
