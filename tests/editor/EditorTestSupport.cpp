/*
 * Gives editor tests a processor built in the constructor, an editor opened and closed on demand,
 * and helpers that pump the message loop until the processor's extraction engine is idle. Tests
 * either drive the editor (file drops, debounced requests) or push outcomes straight into the
 * engine, then wait on a ChangeCounter attached to one of the processor's broadcasters before
 * checking anything. The destructor closes the editor, waits for the engine and only then destroys
 * the processor. The free functions check a child's placement, build synthetic drag events and ask
 * whether the sampler's first voice is still playing.
 */
#include "EditorTestSupport.h"

#include "plugin/SampVoice.h"
#include "support/MessageLoop.h"

namespace editor_testing
{
juce::File writeKickFile (const testing_support::TemporaryFolder& folder, const juce::String& name,
                          double sampleRate, double lengthSeconds)
{
    testing_support::SyntheticKick kick;
    kick.sampleRate = sampleRate;
    kick.lengthSeconds = lengthSeconds;
    kick.leadInSeconds = 0.02;

    const auto file = folder.getFile (name);
    // A failed write is reported through gtest but the path is still returned, so the calling test
    // carries on with that file.
    EXPECT_TRUE (testing_support::writeWavFile (file, testing_support::makeSyntheticKick (kick), sampleRate));
    return file;
}

EditorTest::EditorTest()
    : processor (std::make_unique<DevuvuduzavAudioProcessor>())
{
}

EditorTest::~EditorTest()
{
    closeEditor();
    waitForIdleEngine();
    processor.reset();

    // Fonts resolved while the editor's look and feel was the default keep its typeface in
    // the framework's cache; later tests expect the framework's own default face.
    juce::Typeface::clearTypefaceCache();
}

void EditorTest::openEditor()
{
    editor = std::make_unique<DevuvuduzavAudioProcessorEditor> (*processor);
}

void EditorTest::closeEditor()
{
    editor.reset();
}

bool EditorTest::waitForIdleEngine (int timeoutMs)
{
    auto& engine = processor->extractor;
    // Idle needs both checks: no job running and none queued behind it.
    auto idle = [&engine] { return ! engine.isBusy() && ! engine.isWorkPending(); };

    const auto first = testing_support::runMessageLoopUntil (idle, timeoutMs);
    // The thread may sit between taking the request and setting its busy flag.
    testing_support::runMessageLoopFor (150);
    const auto second = testing_support::runMessageLoopUntil (idle, timeoutMs);
    // The trailing pump hands over change messages the engine posted as it finished, so listeners
    // have run before the caller checks. The result is true only if both waits met the condition
    // within their timeouts.
    testing_support::runMessageLoopFor (50);
    return first && second;
}

juce::File EditorTest::dropKickAndWaitForResult (double sampleRate, double lengthSeconds)
{
    const auto file = writeKickFile (folder, "kick.wav", sampleRate, lengthSeconds);
    // Created before the drop so it counts only the announcements this drop causes.
    ChangeCounter results (processor->resultBroadcaster);

    // The point (10, 10) is just a position inside the editor.
    editor->filesDropped (juce::StringArray (file.getFullPathName()), 10, 10);
    EXPECT_EQ (processor->inputFilePath, file.getFullPathName());
    EXPECT_TRUE (results.waitForMoreThan (0));

    // The drop also schedules the editor's own request: wait for it and for its outcome.
    auto& engine = processor->extractor;
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([this, &engine]
    {
        return ! editor->debounceTimer.isTimerRunning() && editor->statusLabel.getText() != "in progress"
               && ! engine.isBusy() && ! engine.isWorkPending();
    }, 60000));
    EXPECT_TRUE (waitForIdleEngine());
    return file;
}

void EditorTest::deliverOutcome (bool success, const juce::String& message, int numSamples, int numChannels)
{
    ASSERT_TRUE (waitForIdleEngine());
    ChangeCounter results (processor->resultBroadcaster);
    auto& engine = processor->extractor;

    // On success the same constant buffer (0.5 on every channel and sample) becomes the analysed
    // region, the result and the resampled result. On failure the engine's buffers are left as
    // they were and only the status changes.
    if (success)
    {
        juce::AudioBuffer<float> result (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (result.getWritePointer (channel), 0.5f, numSamples);

        engine.setAnalysedRegion (result);
        engine.setResult (result);
        engine.setResampledResult (result);
    }

    engine.setStatus ({ success, message });
    // The change message is delivered asynchronously, so the wait pumps the loop until the result
    // broadcaster has fired.
    engine.sendChangeMessage();
    ASSERT_TRUE (results.waitForMoreThan (0));
}

void EditorTest::countDebouncedRequests()
{
    // The original callback is copied so the wrapper can still run it. The time is taken before
    // the request and the status label after it, so each status entry shows what that request set.
    // Calling this twice wraps the wrapper, which records every request twice.
    auto original = editor->debounceTimer.callback;
    editor->debounceTimer.callback = [this, original]
    {
        requestTimesMs.push_back (juce::Time::getMillisecondCounterHiRes());
        original();
        statusAfterRequests.push_back (editor->statusLabel.getText());
    };
}

bool isOnScreen (const juce::Component& component, const juce::Component& editor)
{
    // The component must be a direct child of the editor, so deeper nesting fails. It must also
    // have its own visible flag set and non-empty bounds.
    return component.getParentComponent() == &editor && component.isVisible() && ! component.getBounds().isEmpty();
}

juce::MouseEvent makeDragEvent (juce::Component& component, juce::Time mouseDownTime)
{
    // The event is at (10, 10) with its mouse-down point 5 pixels to the left, a left button, one
    // click, and the flag marking it as dragged since mouse-down.
    const juce::Point<float> position (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                             &component, juce::Time::getCurrentTime(), position.translated (-5.0f, 0.0f),
                             mouseDownTime, 1, true);
}

bool isPlayingResult (DevuvuduzavAudioProcessor& processor)
{
    // The synth's lock is held while voice 0 is inspected. A voice that is not a SampVoice counts
    // as not playing.
    const juce::ScopedLock lock (processor.synth.getLock());
    auto* voice = dynamic_cast<SampVoice*> (processor.synth.getVoice (0));
    return voice != nullptr && ! voice->isFinished();
}
}
