/*
 * Drives the plugin editor against a live processor on the message loop and checks what it shows
 * and what it asks for: debounced extraction requests, success and failure outcomes, refreshes
 * from processor state, bubble messages, dropped files, and the result dragged out as a file. Each
 * test opens an editor over the fixture's processor and feeds it edits, broadcaster messages or
 * outcomes through deliverOutcome. It then pumps the message loop until the expected effect
 * appears or a timeout passes. Several tests close and reopen the editor to show that what
 * survives lives in the processor, not the editor. The drag-out tests replace the external drag
 * with a recorder, so the written files can be inspected.
 */
#include "EditorTestSupport.h"

#include "PaintTestHelpers.h"

#include "editor/DragOutFile.h"
#include "support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

using editor_testing::EditorTest;

//==============================================================================
// Extraction requests.

TEST_F (EditorTest, ThreeEditsInABurstGiveOneRequestAfterTheLast)
{
    ASSERT_TRUE (processor->loadInputFile (editor_testing::writeKickFile (folder, "kick.wav")));
    openEditor();
    ASSERT_TRUE (waitForIdleEngine());
    // From here the fixture fills requestTimesMs and statusAfterRequests, which the assertions
    // read. Counting starts only after the load has settled, so just the edits below can add
    // entries, and the test expects exactly one.
    countDebouncedRequests();

    // The edits are 100 ms apart, closer than the wait. Since only one request may result, each
    // edit must restart the wait rather than queue a request of its own.
    editor->gainBox.setValue (-1.0, juce::sendNotificationSync);
    testing_support::runMessageLoopFor (100);
    editor->gainBox.setValue (-2.0, juce::sendNotificationSync);
    testing_support::runMessageLoopFor (100);
    // Taken before the edit: the wait starts inside it, however long the edit then takes.
    const auto lastEditMs = juce::Time::getMillisecondCounterHiRes();
    editor->gainBox.setValue (-3.0, juce::sendNotificationSync);

    // The test waits up to 3 s for the first request, then pumps 400 ms more so that a second,
    // late request would still show up in the count.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return ! requestTimesMs.empty(); }, 3000));
    testing_support::runMessageLoopFor (400);

    ASSERT_EQ (requestTimesMs.size(), 1u);
    // The single request comes no sooner than 198 ms and no later than 1.5 s after the last edit.
    // For example, edits at 0, 100 and 200 ms give one request at 398 ms or later, never one at
    // 198 ms.
    EXPECT_GE (requestTimesMs[0] - lastEditMs, 198.0);
    EXPECT_LT (requestTimesMs[0] - lastEditMs, 1500.0);
    // This is the label as it stood right after the request. With an input loaded, the request
    // reads "in progress".
    EXPECT_EQ (statusAfterRequests[0], "in progress");

    // The one request carries the last edit.
    EXPECT_EQ (processor->extractor.getParameters().gainDecibels, -3.0);
}

TEST_F (EditorTest, AnEditWithoutInputRequestsNothing)
{
    // No input is loaded. The request still fires after the wait, but the label stays on "waiting
    // for input" and the extractor gets no work.
    openEditor();
    countDebouncedRequests();

    editor->gainBox.setValue (1.5, juce::sendNotificationSync);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return ! requestTimesMs.empty(); }, 3000));

    EXPECT_EQ (statusAfterRequests[0], "waiting for input");
    EXPECT_FALSE (processor->extractor.isWorkPending());
    EXPECT_FALSE (processor->inputLoaded);
}

TEST_F (EditorTest, HiddenExtractButtonRequestsAtOnce)
{
    ASSERT_TRUE (processor->loadInputFile (editor_testing::writeKickFile (folder, "kick.wav")));
    openEditor();
    ASSERT_TRUE (waitForIdleEngine());
    // The level is set on the processor without touching the gain box. The click must copy it into
    // the extractor's parameters, as the check for -5 below shows.
    processor->level = -5.0;
    editor_testing::ChangeCounter results (processor->resultBroadcaster);

    // The button may be hidden, so the test calls its onClick directly. No debounce applies, so
    // the status and parameters change before any message loop runs.
    ASSERT_TRUE (editor->extractButton.onClick);
    editor->extractButton.onClick();

    EXPECT_EQ (editor->statusLabel.getText(), "in progress");
    EXPECT_EQ (processor->extractor.getParameters().gainDecibels, -5.0);
    // ChangeCounter counts messages from resultBroadcaster. A result must follow the click.
    EXPECT_TRUE (results.waitForMoreThan (0));
}

//==============================================================================
// Outcomes.

TEST_F (EditorTest, ARealExtractionEndsFinishedWithTheOutputControlsEnabled)
{
    openEditor();
    // Before any result, both the output view and the save button are disabled.
    EXPECT_FALSE (editor->outputComponent.isEnabled());
    EXPECT_FALSE (editor->saveButton.isEnabled());

    dropKickAndWaitForResult();

    ASSERT_TRUE (processor->extractionSucceeded);
    EXPECT_EQ (editor->statusLabel.getText(), "finished");
    EXPECT_FALSE (editor->alertLabel.isEnabled());

    for (auto* c : std::initializer_list<juce::Component*> { &editor->outputComponent, &editor->outputPlayButton,
                                                             &editor->saveButton, &editor->fileDraggable,
                                                             &editor->gainBox, &editor->recoverToggle,
                                                             &editor->amplitudeToggle, &editor->pitchToggle })
        EXPECT_TRUE (c->isEnabled()) << c->getName();

    // These are the toggle states after a first success: recover and sensitivity on, noise off.
    EXPECT_TRUE (editor->recoverToggle.getToggleState());
    EXPECT_TRUE (editor->sensitivityToggle.getToggleState());
    EXPECT_FALSE (editor->noiseToggle.getToggleState());

    // The output view spans the whole result.
    auto& zoom = editor->outputComponent.getZoomSlider();
    // getVisibleEnd is the last visible sample index, so a view spanning N samples ends at N - 1.
    EXPECT_EQ (zoom.getVisibleEnd(), processor->extractionOutputBuffer.getNumSamples() - 1);
}

TEST_F (EditorTest, AFailureAfterASuccessKeepsTheViewAndDisablesTheOutputControls)
{
    openEditor();
    dropKickAndWaitForResult();
    ASSERT_EQ (editor->statusLabel.getText(), "finished");
    // The length and gain are recorded so the failure below can be shown to keep both the view and
    // the gain as they were.
    const auto resultLength = processor->extractionOutputBuffer.getNumSamples();
    const auto gain = editor->gainBox.getValue();

    // A failure outcome with its message is handed to the editor. That message becomes the alert
    // text.
    deliverOutcome (false, "the selected area is too short");

    ASSERT_FALSE (processor->extractionSucceeded);
    EXPECT_EQ (editor->statusLabel.getText(), "failed");
    EXPECT_TRUE (editor->alertLabel.isEnabled());
    // The alert reads the processor's extractionMessage, so the two checks tie the label to the
    // processor and to the literal text.
    EXPECT_EQ (editor->alertLabel.getText(), processor->extractionMessage);
    EXPECT_EQ (editor->alertLabel.getText(), "the selected area is too short");
    EXPECT_FALSE (editor->outputPlayButton.isEnabled());
    EXPECT_FALSE (editor->saveButton.isEnabled());
    EXPECT_FALSE (editor->fileDraggable.isEnabled());

    // The last good result stays on show, with the controls that shaped it.
    EXPECT_TRUE (editor->outputComponent.isEnabled());
    // The view still spans the earlier result, ending at its length minus one.
    EXPECT_EQ (editor->outputComponent.getZoomSlider().getVisibleEnd(), resultLength - 1);
    EXPECT_TRUE (editor->recoverToggle.isEnabled());
    EXPECT_TRUE (editor->gainBox.isEnabled());
    EXPECT_EQ (editor->gainBox.getValue(), gain);

    // The next success clears the alert.
    deliverOutcome (true);
    EXPECT_EQ (editor->statusLabel.getText(), "finished");
    EXPECT_FALSE (editor->alertLabel.isEnabled());
    EXPECT_TRUE (editor->saveButton.isEnabled());
}

TEST_F (EditorTest, ANewEditorShowsTheOutcomeOfTheLastExtractionMadeWithoutOne)
{
    // Loaded and extracted with no editor open, as after a reloaded project.
    const auto file = editor_testing::writeKickFile (folder, "kick.wav");
    {
        // The counter's scope ends before the editor exists. The load alone starts an extraction,
        // whose result is awaited here.
        editor_testing::ChangeCounter results (processor->resultBroadcaster);
        ASSERT_TRUE (processor->loadInputFile (file));
        ASSERT_TRUE (results.waitForMoreThan (0));
        ASSERT_TRUE (waitForIdleEngine());
    }
    ASSERT_TRUE (processor->extractionSucceeded);

    openEditor();
    EXPECT_EQ (editor->statusLabel.getText(), "finished");
    EXPECT_FALSE (editor->alertLabel.isEnabled());

    for (auto* c : std::initializer_list<juce::Component*> { &editor->outputPlayButton, &editor->saveButton,
                                                             &editor->fileDraggable, &editor->outputComponent })
        EXPECT_TRUE (c->isEnabled()) << c->getName();

    // Opening an editor on a stored success must not start playing it.
    EXPECT_FALSE (editor_testing::isPlayingResult (*processor));
    closeEditor();

    // A silent selection (the lead-in before the kick) fails, again with no editor.
    processor->selectionStart = 0;
    processor->selectionEnd = 600;
    {
        editor_testing::ChangeCounter results (processor->resultBroadcaster);
        // The extraction is started on the processor directly, since no editor is open to schedule
        // it.
        processor->startExtraction();
        ASSERT_TRUE (results.waitForMoreThan (0));
        ASSERT_TRUE (waitForIdleEngine());
    }
    ASSERT_FALSE (processor->extractionSucceeded);
    ASSERT_TRUE (processor->extractionMessage.isNotEmpty());

    // A fresh editor must read the failure and its message from the processor state alone.
    openEditor();
    EXPECT_EQ (editor->statusLabel.getText(), "failed");
    EXPECT_TRUE (editor->alertLabel.isEnabled());
    EXPECT_EQ (editor->alertLabel.getText(), processor->extractionMessage);
    EXPECT_FALSE (editor->outputPlayButton.isEnabled());
    EXPECT_FALSE (editor->saveButton.isEnabled());
    EXPECT_FALSE (editor->fileDraggable.isEnabled());
}

TEST_F (EditorTest, AnEditWithAutoplayPlaysTheNextResultOnce)
{
    openEditor();
    // A new processor has autoplay on, which the rest of the test relies on.
    ASSERT_TRUE (processor->playOutputOnChange);

    // Scheduling while autoplay is on sets playPending. The next successful outcome plays the
    // result and clears the flag.
    editor->scheduleExtraction();
    EXPECT_TRUE (editor->playPending);
    deliverOutcome (true);
    EXPECT_TRUE (editor_testing::isPlayingResult (*processor));
    EXPECT_FALSE (editor->playPending);

    // A second result without a new edit is not played.
    deliverOutcome (true);
    EXPECT_FALSE (editor_testing::isPlayingResult (*processor));
}

TEST_F (EditorTest, AFailureKeepsThePendingPlayForTheNextSuccess)
{
    openEditor();
    editor->scheduleExtraction();

    // A failed outcome has nothing to play, so playPending survives until a success arrives.
    deliverOutcome (false, "extraction failed");
    EXPECT_TRUE (editor->playPending);
    EXPECT_EQ (editor->statusLabel.getText(), "failed");

    deliverOutcome (true);
    EXPECT_TRUE (editor_testing::isPlayingResult (*processor));
    EXPECT_FALSE (editor->playPending);
}

TEST_F (EditorTest, AutoplaySwitchedAfterTheEditDoesNotPlay)
{
    openEditor();

    // Switched on after the edit: the edit did not ask for a play.
    processor->playOutputOnChange = false;
    editor->scheduleExtraction();
    processor->playOutputOnChange = true;
    // Autoplay is read when the edit is scheduled, not when the outcome arrives.
    deliverOutcome (true);
    EXPECT_FALSE (editor_testing::isPlayingResult (*processor));

    // Switched off after the edit: the pending play is dropped.
    editor->scheduleExtraction();
    processor->playOutputOnChange = false;
    // Autoplay is read again on arrival. Being off then drops the play and clears playPending
    // instead of keeping it for later.
    deliverOutcome (true);
    EXPECT_FALSE (editor_testing::isPlayingResult (*processor));
    EXPECT_FALSE (editor->playPending);
}

TEST_F (EditorTest, OtherBroadcastersAreIgnored)
{
    openEditor();
    juce::ChangeBroadcaster stranger;
    // The editor's change callback reacts only to broadcasters it knows. A stranger's message
    // leaves the status at its starting text.
    editor->changeListenerCallback (&stranger);
    EXPECT_EQ (editor->statusLabel.getText(), "waiting for input");
}

//==============================================================================
// Refresh from the processor.

TEST_F (EditorTest, RefreshTakesTheProcessorStateWithoutWritingBack)
{
    ASSERT_TRUE (processor->loadInputFile (editor_testing::writeKickFile (folder, "kick.wav")));
    openEditor();
    ASSERT_TRUE (waitForIdleEngine());
    // The status and the request count are taken before the refresh, to prove the refresh changes
    // neither.
    const auto statusBefore = editor->statusLabel.getText();
    countDebouncedRequests();

    // What a loaded state leaves in the processor, some of it out of the controls' range.
    processor->level = 20.0;
    processor->stereoOutputEnabled = false;
    processor->smoothReleaseEnabled = false;
    processor->playOutputOnChange = false;
    processor->noiseEnvelopeEnabled = true;
    processor->mixEnvelopeEnabled = false;
    processor->selectionStart = 300;
    processor->selectionEnd = 4000;
    // Only the state broadcaster is signalled. The editor picks up the new values on the message
    // loop, hence the 400 ms pump.
    processor->stateBroadcaster.sendChangeMessage();
    testing_support::runMessageLoopFor (400);

    // 20 dB lies above the gain box's 6 dB maximum, so the box shows 6 while the processor keeps
    // 20.
    EXPECT_EQ (editor->gainBox.getValue(), 6.0);
    // monoToggle shows the opposite of stereoOutputEnabled, so a false flag reads as ticked.
    EXPECT_TRUE (editor->monoToggle.getToggleState());
    EXPECT_FALSE (editor->smoothReleaseToggle.getToggleState());
    EXPECT_FALSE (editor->autoplayToggle.getToggleState());
    EXPECT_TRUE (editor->noiseToggle.getToggleState());
    // recoverToggle mirrors mixEnvelopeEnabled.
    EXPECT_FALSE (editor->recoverToggle.getToggleState());
    EXPECT_EQ (editor->inputComponent.getStart(), 300);
    EXPECT_EQ (editor->inputComponent.getEnd(), 4000);
    EXPECT_EQ (editor->fileButton.getButtonText(), processor->inputFilePath);
    EXPECT_TRUE (editor->inputComponent.isEnabled());
    EXPECT_TRUE (editor->inputPlayButton.isEnabled());

    // Nothing went back into the processor, and nothing was scheduled.
    EXPECT_EQ (processor->level, 20.0);
    EXPECT_FALSE (processor->stereoOutputEnabled);
    EXPECT_EQ (processor->selectionStart, 300);
    EXPECT_EQ (processor->selectionEnd, 4000);
    EXPECT_TRUE (requestTimesMs.empty());
    EXPECT_FALSE (editor->playPending);
    EXPECT_EQ (editor->statusLabel.getText(), statusBefore);
    // A refresh with no state error leaves no bubble.
    EXPECT_EQ (editor->bubbleMessage, nullptr);
}

// The overview reads the file that the processor opened, as the preview and the engine do:
// a link loaded as the input and then switched to a pipe or to another recording shows the
// loaded mono kick.
TEST_F (EditorTest, TheOverviewShowsTheLoadedFileWhateverItsPathNamesNow)
{
    const auto kick = editor_testing::writeKickFile (folder, "kick.wav", 44100.0, 0.6);
    testing_support::SyntheticKick stereoKick;
    stereoKick.numChannels = 2;
    stereoKick.lengthSeconds = 2.0;
    const auto stereo = folder.getFile ("stereo.wav");
    ASSERT_TRUE (testing_support::writeWavFile (stereo, testing_support::makeSyntheticKick (stereoKick), 44100.0));
    const auto pipe = folder.getFile ("pipe.wav");
    // mkfifo makes a named pipe. Opening it for reading would wait for a writer, so the overview
    // must not reopen the path.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getFile ("input.wav");

    // On each pass the link points at the kick for the load, then at the pipe or the stereo file
    // before the editor opens.
    for (const auto& target : { pipe, stereo })
    {
        SCOPED_TRACE (target.getFileName());
        // The editor is closed first, so each pass's editor opens only after the link has moved.
        closeEditor();
        link.deleteFile();
        ASSERT_TRUE (kick.createSymbolicLink (link, true));
        ASSERT_TRUE (processor->loadInputFile (link));
        ASSERT_TRUE (waitForIdleEngine());

        link.deleteFile();
        ASSERT_TRUE (target.createSymbolicLink (link, true));
        openEditor();

        const auto& thumbnail = editor->inputComponent.getThumbnail();
        // The thumbnail loads in the background, and up to 10 s is allowed for it.
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&thumbnail] { return thumbnail.isFullyLoaded(); }, 10000));
        EXPECT_EQ (thumbnail.getNumChannels(), 1);
        // The kick is 0.6 s long, matched within one sample at 44100 Hz. The stereo file is 2 s
        // and has two channels, so one channel and 0.6 s mean the kick was read.
        EXPECT_NEAR (thumbnail.getTotalLength(), 0.6, 1.0 / 44100.0);
    }
}

TEST_F (EditorTest, RefreshEnablesByInputAndResult)
{
    openEditor();
    // Taken from the editor that is open when called.
    const auto inputControls = [this]
    {
        return std::vector<juce::Component*> { &editor->inputComponent, &editor->inputPlayButton, &editor->extractButton,
                                               &editor->smoothReleaseToggle, &editor->monoToggle, &editor->autoplayToggle };
    };
    const auto resultControls = [this]
    {
        return std::vector<juce::Component*> { &editor->outputComponent, &editor->outputPlayButton, &editor->recoverToggle,
                                               &editor->sensitivityToggle, &editor->noiseToggle, &editor->tonalityToggle,
                                               &editor->pitchToggle, &editor->amplitudeToggle, &editor->gainBox,
                                               &editor->saveButton, &editor->fileDraggable };
    };

    for (auto* c : inputControls())
        EXPECT_FALSE (c->isEnabled());
    for (auto* c : resultControls())
        EXPECT_FALSE (c->isEnabled());

    // Once a result exists, a refresh enables both the input group and the result group.
    dropKickAndWaitForResult();
    editor->refreshFromProcessor();

    for (auto* c : inputControls())
        EXPECT_TRUE (c->isEnabled());
    for (auto* c : resultControls())
        EXPECT_TRUE (c->isEnabled());

    // A new editor on the same processor starts enabled the same way, showing the last outcome.
    closeEditor();
    openEditor();
    // The lambdas are called again, so they name the reopened editor's controls.
    for (auto* c : resultControls())
        EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (editor->statusLabel.getText(), "finished");
}

namespace
{
// Above every child except those that the framework keeps always on top (its resizer).
bool isAboveTheOtherChildren (juce::Component& parent, juce::Component& child)
{
    const auto index = parent.getIndexOfChildComponent (&child);

    // A component that is not a child at all counts as not above the others.
    if (index < 0)
        return false;

    // Later children are painted in front. Any later child that is not always-on-top covers this
    // one.
    for (int i = index + 1; i < parent.getNumChildComponents(); ++i)
        if (! parent.getChildComponent (i)->isAlwaysOnTop())
            return false;

    return true;
}
}

TEST_F (EditorTest, AStateErrorShowsInABubbleOnEveryRefresh)
{
    // The error is set before the editor opens, so opening alone must show the bubble.
    const juce::String error ("Preset is in a bad state and causes an error when trying to load.");
    processor->stateErrorMessage = error;
    openEditor();

    ASSERT_NE (editor->bubbleMessage, nullptr);
    auto* first = editor->bubbleMessage.get();
    EXPECT_EQ (first->getParentComponent(), editor.get());
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (isAboveTheOtherChildren (*editor, *first));

    // The body is drawn by the custom look and feel: dark red.
    first->setSize (juce::jmax (first->getWidth(), 40), juce::jmax (first->getHeight(), 20));
    const auto image = paint_test::snapshot (*first);
    bool sawBody = false;
    // The scan stops at the first pixel that equals bubbleColour exactly.
    for (int y = 0; y < image.getHeight() && ! sawBody; ++y)
        for (int x = 0; x < image.getWidth() && ! sawBody; ++x)
            sawBody = paint_test::argbAt (image, x, y) == CustomLookAndFeel::bubbleColour;
    EXPECT_TRUE (sawBody);

    // Each refresh shows it again in a new bubble.
    editor->refreshFromProcessor();
    ASSERT_NE (editor->bubbleMessage, nullptr);
    // The refresh produces a new bubble object, not the old one shown again.
    EXPECT_NE (editor->bubbleMessage.get(), first);
    EXPECT_TRUE (isAboveTheOtherChildren (*editor, *editor->bubbleMessage));
}

TEST_F (EditorTest, AnEmptyMessageKeepsTheEarlierBubble)
{
    openEditor();
    EXPECT_EQ (editor->bubbleMessage, nullptr);

    editor->showBubbleMessage ("first", editor->inputComponent.getBounds());
    auto* first = editor->bubbleMessage.get();
    ASSERT_NE (first, nullptr);

    // An empty message, whether passed here or coming from a refresh with no error, leaves the
    // current bubble in place.
    editor->showBubbleMessage ({}, editor->inputComponent.getBounds());
    EXPECT_EQ (editor->bubbleMessage.get(), first);
    editor->refreshFromProcessor();
    EXPECT_EQ (editor->bubbleMessage.get(), first);

    editor->showBubbleMessage ("second", editor->inputComponent.getBounds());
    EXPECT_NE (editor->bubbleMessage.get(), first);
    EXPECT_TRUE (isAboveTheOtherChildren (*editor, *editor->bubbleMessage));
    // The replaced bubble is no longer a child of the editor.
    EXPECT_LT (editor->getIndexOfChildComponent (first), 0);
}

//==============================================================================
// Files dropped in.

TEST_F (EditorTest, ADroppedFileShowsAQuarterSecondUntilTheProcessorSelectionArrives)
{
    openEditor();
    const auto file = editor_testing::writeKickFile (folder, "kick.wav", 44100.0, 0.6);
    countDebouncedRequests();
    editor_testing::ChangeCounter states (processor->stateBroadcaster);

    // The drop loads the file at once: the path, the button text and the enabled input view are
    // all set before any message loop runs.
    editor->filesDropped (juce::StringArray (file.getFullPathName()), 100, 100);

    EXPECT_EQ (processor->inputFilePath, file.getFullPathName());
    EXPECT_EQ (editor->fileButton.getButtonText(), file.getFullPathName());
    EXPECT_TRUE (editor->inputComponent.isEnabled());
    EXPECT_TRUE (editor->inputPlayButton.isEnabled());
    EXPECT_EQ (editor->inputComponent.getStart(), 0);
    // 11025 samples is a quarter second at 44100 Hz, which is the editor's own first selection.
    EXPECT_EQ (editor->inputComponent.getEnd(), 11025);
    EXPECT_EQ (editor->statusLabel.getText(), "waiting for input");
    EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
    // The input view's share of the rows changed at once.
    EXPECT_EQ (editor->inputComponent.getHeight(), 55);

    // The processor then broadcasts its state. Its selection end of 6615 samples, 0.15 s at 44100
    // Hz, replaces the quarter second in both the view and the processor.
    ASSERT_TRUE (states.waitForMoreThan (0));
    EXPECT_EQ (editor->inputComponent.getEnd(), 6615);
    EXPECT_EQ (processor->selectionEnd, 6615);

    // The drop is an edit: it ends in one debounced request.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return ! requestTimesMs.empty(); }, 3000));
    // The request fires with an input loaded, so it reads "in progress".
    EXPECT_EQ (statusAfterRequests[0], "in progress");
}

TEST_F (EditorTest, OnlyTheFirstOfSeveralDroppedFilesLoads)
{
    openEditor();
    const auto first = editor_testing::writeKickFile (folder, "first.wav");
    const auto second = editor_testing::writeKickFile (folder, "second.wav");
    const auto third = editor_testing::writeKickFile (folder, "third.wav");

    juce::StringArray files;
    files.add (first.getFullPathName());
    files.add (second.getFullPathName());
    files.add (third.getFullPathName());
    // The drag is accepted for the whole list, yet only the first path loads.
    EXPECT_TRUE (editor->isInterestedInFileDrag (files));
    editor->filesDropped (files, 0, 0);

    EXPECT_EQ (processor->inputFilePath, first.getFullPathName());
    EXPECT_EQ (editor->fileButton.getButtonText(), first.getFullPathName());
}

TEST_F (EditorTest, AFileThatCannotBeReadChangesNothing)
{
    openEditor();
    const auto kick = dropKickAndWaitForResult();
    ASSERT_EQ (editor->statusLabel.getText(), "finished");
    ASSERT_TRUE (waitForIdleEngine());

    const auto broken = folder.getFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio at all"));

    // The selection and result length are recorded so that each refused drop can be shown to leave
    // them untouched.
    const auto selection = std::make_pair (processor->selectionStart, processor->selectionEnd);
    const auto resultLength = processor->extractionOutputBuffer.getNumSamples();
    ASSERT_GT (resultLength, 0);

    // The bubble says why a file was refused; a path that names no file says nothing.
    const struct
    {
        juce::String path;
        const char* bubble;
    } drops[] = {
        { broken.getFullPathName(), "could not read this file" },
        { folder.getFile ("missing.wav").getFullPathName(), "could not read this file" },
        { "relative/kick.wav", nullptr },
        { {}, nullptr },
    };

    for (const auto& [path, bubble] : drops)
    {
        SCOPED_TRACE (path);
        // Each drop starts with no bubble, so any bubble seen afterwards came from that drop.
        editor->bubbleMessage.reset();
        // Every path, even an empty one, is accepted for dragging. Refusal happens only on drop.
        EXPECT_TRUE (editor->isInterestedInFileDrag (juce::StringArray (path)));
        editor->filesDropped (juce::StringArray (path), 0, 0);

        EXPECT_EQ (processor->inputFilePath, kick.getFullPathName());
        EXPECT_EQ (editor->fileButton.getButtonText(), kick.getFullPathName());
        EXPECT_EQ (editor->statusLabel.getText(), "finished");
        // A refused drop is no edit: no debounce starts and the status stays "finished".
        EXPECT_FALSE (editor->debounceTimer.isTimerRunning());
        EXPECT_EQ (std::make_pair (processor->selectionStart, processor->selectionEnd), selection);
        EXPECT_EQ (editor->inputComponent.getStart(), selection.first);
        EXPECT_EQ (editor->inputComponent.getEnd(), selection.second);
        EXPECT_EQ (processor->extractionOutputBuffer.getNumSamples(), resultLength);
        EXPECT_TRUE (editor->outputPlayButton.isEnabled());

        // A relative or empty path is refused silently. A missing absolute path or a non-audio
        // file gets the bubble.
        if (bubble == nullptr)
        {
            EXPECT_EQ (editor->bubbleMessage, nullptr);
        }
        else
        {
            ASSERT_NE (editor->bubbleMessage, nullptr);
            EXPECT_EQ (editor->bubbleMessage->getTitle(), bubble);
            EXPECT_TRUE (editor->bubbleMessage->isVisible());
        }
    }

    // An empty list of files loads nothing either.
    editor->filesDropped ({}, 0, 0);
    EXPECT_EQ (processor->inputFilePath, kick.getFullPathName());
}

TEST_F (EditorTest, AFileRefusedInTheOpenDialogSaysWhyInABubble)
{
    openEditor();
    const auto kick = dropKickAndWaitForResult();
    ASSERT_TRUE (waitForIdleEngine());

    const auto broken = folder.getFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio at all"));
    // refusalBroadcaster is how the processor reports a refused file to whichever editor is
    // listening.
    editor_testing::ChangeCounter refusals (processor->refusalBroadcaster);

    // The dialog's result arrives without the editor: it hears of the refusal from the processor.
    processor->loadChosenInputFile (broken);
    ASSERT_TRUE (refusals.waitForMoreThan (0));
    ASSERT_NE (editor->bubbleMessage, nullptr);
    EXPECT_EQ (editor->bubbleMessage->getTitle(), "could not read this file");
    EXPECT_EQ (processor->inputFilePath, kick.getFullPathName());
    EXPECT_EQ (editor->fileButton.getButtonText(), kick.getFullPathName());

    // A cancelled dialog is no refusal, whatever was refused before.
    auto* shown = editor->bubbleMessage.get();
    // An empty juce::File stands for a cancelled dialog. It must neither broadcast a refusal nor
    // replace the bubble.
    processor->loadChosenInputFile (juce::File());
    testing_support::runMessageLoopFor (200);
    EXPECT_EQ (refusals.getCount(), 1);
    EXPECT_EQ (editor->bubbleMessage.get(), shown);
}

//==============================================================================
// The result dragged out.

namespace
{
// This fixture holds a successful 48 kHz result. Its editor writes drag-out files under the test
// folder and records the file lists instead of starting a system drag.
class EditorDragOut : public EditorTest
{
protected:
    void SetUp() override
    {
        openEditor();
        // The 48000 Hz input lets the written file's rate be checked against the input rather than
        // a default.
        input = dropKickAndWaitForResult (48000.0);
        ASSERT_TRUE (processor->extractionSucceeded);

        editor->dragOutDocumentsFolder = folder.getFile ("Documents");
        editor->performExternalDrag = [this] (const juce::StringArray& files) { drags.push_back (files); };
    }

    // The written files are expected in the documents folder under ruzaduv/zazirovir.
    juce::File outputFolder() const { return folder.getFile ("Documents").getChildFile ("ruzaduv/zazirovir"); }

    juce::File input;
    std::vector<juce::StringArray> drags;
};

// A captured juce::Logger for the messages of one test.
struct CapturingLogger : juce::Logger
{
    // The logger installs itself as JUCE's current logger for its lifetime and clears it on
    // destruction. It must therefore outlive every call whose messages the test reads.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
}

TEST_F (EditorDragOut, EachGestureWritesTheResultUnderAFreeNameAndDragsIt)
{
    // The drag event's mouse-down time marks the gesture, so drag events carrying the same time
    // belong to one gesture.
    const auto downTime1 = juce::Time::getCurrentTime();
    editor->fileDraggable.mouseDrag (editor_testing::makeDragEvent (editor->fileDraggable, downTime1));

    const auto first = outputFolder().getChildFile ("zazirovir.wav");
    ASSERT_EQ (drags.size(), 1u);
    EXPECT_EQ (drags[0], juce::StringArray (first.getFullPathName()));
    ASSERT_TRUE (first.existsAsFile());

    // Further drag events of the same gesture start nothing more.
    editor->fileDraggable.mouseDrag (editor_testing::makeDragEvent (editor->fileDraggable, downTime1));
    editor->fileDraggable.mouseDrag (editor_testing::makeDragEvent (editor->fileDraggable, downTime1));
    EXPECT_EQ (drags.size(), 1u);

    // A mouse-down 700 ms later starts a new gesture, which writes a new file.
    const auto downTime2 = downTime1 + juce::RelativeTime::milliseconds (700);
    editor->fileDraggable.mouseDrag (editor_testing::makeDragEvent (editor->fileDraggable, downTime2));

    // The first file still exists, so the second one takes the (2) suffix.
    const auto second = outputFolder().getChildFile ("zazirovir(2).wav");
    ASSERT_EQ (drags.size(), 2u);
    EXPECT_EQ (drags[1], juce::StringArray (second.getFullPathName()));
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (outputFolder().getNumberOfChildFiles (juce::File::findFiles), 2);

    // The result itself, at the input file's rate, in 24 bits.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (second));
    ASSERT_NE (reader, nullptr);
    // The sample rate follows the input file, 48000 Hz, and the samples are written in 24 bits.
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, processor->extractionOutputBuffer.getNumSamples());
    EXPECT_EQ (static_cast<int> (reader->numChannels), processor->extractionOutputBuffer.getNumChannels());
}

TEST_F (EditorDragOut, AFolderThatCannotBeMadeIsLoggedAndNothingIsDragged)
{
    // A file where the vendor folder should be.
    ASSERT_TRUE (folder.getFile ("Documents").createDirectory().wasOk());
    ASSERT_TRUE (folder.getFile ("Documents").getChildFile ("ruzaduv").replaceWithText ("in the way"));

    CapturingLogger logger;
    // dragResultOut is called directly, without a mouse gesture. The folder failure goes to the
    // logger and no drag starts.
    editor->dragResultOut();

    EXPECT_TRUE (logger.lines.contains ("Failed to create directory."));
    EXPECT_TRUE (drags.empty());
}

TEST (DragOutFile, NamesTheFileInTheVendorFolderAndAvoidsExistingOnes)
{
    testing_support::TemporaryFolder documents;

    // prepare creates the folders but not the file, so the name it returns is free.
    const auto first = DragOutFile::prepare (documents.getFolder());
    EXPECT_EQ (first, documents.getFolder().getChildFile ("ruzaduv").getChildFile ("zazirovir").getChildFile ("zazirovir.wav"));
    EXPECT_TRUE (first.getParentDirectory().isDirectory());
    EXPECT_FALSE (first.exists());

    ASSERT_TRUE (first.create().wasOk());
    const auto second = DragOutFile::prepare (documents.getFolder());
    EXPECT_EQ (second.getFileName(), "zazirovir(2).wav");
    EXPECT_EQ (second.getParentDirectory(), first.getParentDirectory());

    ASSERT_TRUE (second.create().wasOk());
    // With zazirovir.wav and zazirovir(2).wav present, the next free name is zazirovir(3).wav.
    EXPECT_EQ (DragOutFile::prepare (documents.getFolder()).getFileName(), "zazirovir(3).wav");
}
