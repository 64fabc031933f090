#include "EditorTestSupport.h"

#include "support/MessageLoop.h"

using editor_testing::EditorTest;

namespace
{
class EditorState : public EditorTest
{
protected:
    // A state saved by another instance of the plug-in, with its own input and settings.
    juce::MemoryBlock makeSavedState (const juce::File& input)
    {
        DevuvuduzavAudioProcessor other;
        EXPECT_TRUE (other.loadInputFile (input));
        other.selectionStart = 500;
        other.selectionEnd = 5000;
        other.level = -4.5;
        other.stereoOutputEnabled = false;
        other.playOutputOnChange = false;
        other.noiseEnvelopeEnabled = true;
        other.sensitivityEnvelopeEnabled = false;
        other.editorWidth = 800;
        other.editorHeight = 450;

        juce::MemoryBlock block;
        other.getStateInformation (block);
        auto& engine = other.extractor;
        testing_support::runMessageLoopUntil ([&engine] { return ! engine.isBusy() && ! engine.isWorkPending(); });
        testing_support::runMessageLoopFor (150);
        testing_support::runMessageLoopUntil ([&engine] { return ! engine.isBusy() && ! engine.isWorkPending(); });
        return block;
    }

    void applyState (const juce::MemoryBlock& block)
    {
        editor_testing::ChangeCounter states (processor->stateBroadcaster);
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_TRUE (states.waitForMoreThan (0));
        ASSERT_TRUE (waitForIdleEngine());
    }
};
}

TEST_F (EditorState, ALoadedStateShowsInTheControlsAndNothingIsWrittenBack)
{
    const auto input = editor_testing::writeKickFile (folder, "saved.wav");
    const auto state = makeSavedState (input);
    openEditor();
    countDebouncedRequests();

    applyState (state);

    EXPECT_EQ (editor->fileButton.getButtonText(), input.getFullPathName());
    EXPECT_TRUE (editor->inputComponent.isEnabled());
    EXPECT_EQ (editor->inputComponent.getStart(), 500);
    EXPECT_EQ (editor->inputComponent.getEnd(), 5000);
    EXPECT_DOUBLE_EQ (editor->gainBox.getValue(), -4.5);
    EXPECT_TRUE (editor->monoToggle.getToggleState());
    EXPECT_FALSE (editor->autoplayToggle.getToggleState());
    EXPECT_TRUE (editor->noiseToggle.getToggleState());
    EXPECT_FALSE (editor->sensitivityToggle.getToggleState());
    EXPECT_EQ (editor->statusLabel.getText(), "finished");

    // The editor requested nothing of its own and changed nothing in the processor.
    EXPECT_TRUE (requestTimesMs.empty());
    EXPECT_FALSE (editor->debounceTimer.isTimerRunning());
    EXPECT_EQ (processor->selectionStart, 500);
    EXPECT_EQ (processor->selectionEnd, 5000);
    EXPECT_EQ (processor->level, -4.5);
    EXPECT_FALSE (processor->stereoOutputEnabled);
    EXPECT_EQ (processor->extractor.getParameters().startSample, 500);

    // The open editor keeps its size; the stored one is for the next editor.
    EXPECT_EQ (editor->getWidth(), 990);
    EXPECT_EQ (processor->editorWidth, 800);
    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 450);
}

TEST_F (EditorState, AStateThatFailsToApplyShowsItsErrorInABubble)
{
    const auto input = editor_testing::writeKickFile (folder, "saved.wav");
    const auto good = makeSavedState (input);

    auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), static_cast<int> (good.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* end = xml->getChildByName ("SLIDERENDSAMPLE");
    ASSERT_NE (end, nullptr);
    xml->removeChildElement (end, true);
    juce::MemoryBlock bad;
    juce::AudioProcessor::copyXmlToBinary (*xml, bad);

    openEditor();
    EXPECT_EQ (editor->bubbleMessage, nullptr);

    // The state's input file loads before the missing element stops it; that load's own
    // announcement refreshes the editor, which finds the error.
    applyState (bad);

    EXPECT_EQ (processor->stateErrorMessage, "Preset is in a bad state and causes an error when trying to load.");
    ASSERT_NE (editor->bubbleMessage, nullptr);
    EXPECT_TRUE (editor->bubbleMessage->isVisible());
    EXPECT_EQ (editor->bubbleMessage->getParentComponent(), editor.get());

    // The message stays in the processor, so a new editor shows it again.
    closeEditor();
    openEditor();
    EXPECT_NE (editor->bubbleMessage, nullptr);
}
