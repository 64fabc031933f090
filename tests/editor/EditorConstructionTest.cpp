/*
 * Checks how the editor is built and wired to the processor: its opening size from stored values,
 * its texts and look and feel, and how each toggle and the gain box mirror processor fields and
 * write edits back. The table-driven suites use pointers to members, so one test body can read and
 * write the field a row names on whichever editor or processor is current. Tests that close and
 * reopen an editor show that settings outlive it only through the processor. Clicks are made with
 * triggerClick and awaited on the message loop before checking.
 */
#include "EditorTestSupport.h"

#include "support/MessageLoop.h"

using editor_testing::EditorTest;

namespace
{
// One opening-size case: the size stored in the processor and the size the editor must open at.
struct SizeCase
{
    int storedWidth, storedHeight;
    int expectedWidth, expectedHeight;
};

class EditorOpeningSize : public EditorTest,
                          public ::testing::WithParamInterface<SizeCase>
{
};
}

TEST_P (EditorOpeningSize, OpensAtTheStoredSizeOrTheDefault)
{
    const auto& c = GetParam();
    processor->editorWidth = c.storedWidth;
    processor->editorHeight = c.storedHeight;

    openEditor();

    EXPECT_EQ (editor->getWidth(), c.expectedWidth);
    EXPECT_EQ (editor->getHeight(), c.expectedHeight);
    // The processor's stored size is rewritten to the size the editor opened at, so a rejected
    // stored value does not outlive the editor.
    EXPECT_EQ (processor->editorWidth, c.expectedWidth);
    EXPECT_EQ (processor->editorHeight, c.expectedHeight);
}

// Zero or negative sizes fall back to 990 by 504. A zero width alone falls back only in width, so
// {0, 450} opens at 990 by 450. Sizes in the billions are capped at 8192 by 8190.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorOpeningSize,
                          ::testing::Values (SizeCase { 0, 0, 990, 504 },
                                             SizeCase { 800, 450, 800, 450 },
                                             SizeCase { 1200, 702, 1200, 702 },
                                             // Stored sizes still pass the editor's own rules.
                                             SizeCase { 990, 500, 990, 495 },
                                             SizeCase { 600, 300, 693, 414 },
                                             SizeCase { 0, 450, 990, 450 },
                                             // A state's size beyond any screen is limited.
                                             SizeCase { 1000000000, 2000000000, 8192, 8190 },
                                             SizeCase { -5, -7, 990, 504 }));

TEST_F (EditorTest, ProcessorHasAnEditorOnItself)
{
    EXPECT_TRUE (processor->hasEditor());

    // createEditor returns a new editor that the caller owns, and the unique_ptr deletes it.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    ASSERT_NE (dynamic_cast<DevuvuduzavAudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getAudioProcessor(), processor.get());
}

TEST_F (EditorTest, LabelsAndButtonsCarryTheirTexts)
{
    openEditor();

    EXPECT_EQ (editor->modelCaptionLabel.getText(), "model:");
    EXPECT_EQ (editor->modelLabel.getText(), "kick/ulo.v1  -");
    EXPECT_EQ (editor->analysisCaptionLabel.getText(), "analysis:");
    EXPECT_EQ (editor->statusLabel.getText(), "waiting for input");
    EXPECT_EQ (editor->controlsCaptionLabel.getText(), "controls:");
    EXPECT_EQ (editor->modsCaptionLabel.getText(), "mods:");

    EXPECT_EQ (editor->fileButton.getButtonText(), "Select an audio file");
    EXPECT_EQ (editor->extractButton.getButtonText(), "extract");
    EXPECT_EQ (editor->saveButton.getButtonText(), "save as");
    EXPECT_EQ (editor->inputPlayButton.getButtonText(), "input");
    EXPECT_EQ (editor->outputPlayButton.getButtonText(), "output");
    EXPECT_EQ (editor->gainBox.getTitle(), "gain");
    // Gain runs from -12 to 6 with an interval of 0, so any value in that range is kept exactly as
    // set.
    EXPECT_EQ (editor->gainBox.getMinimum(), -12.0);
    EXPECT_EQ (editor->gainBox.getMaximum(), 6.0);
    EXPECT_EQ (editor->gainBox.getInterval(), 0.0);
    EXPECT_EQ (&editor->gainBox.getLookAndFeel(), &editor->customLookAndFeel);
}

TEST_F (EditorTest, BrandButtonShowsTheBrandWithTheArrowCursor)
{
    openEditor();

    const auto text = editor->brandButton.getButtonText();
    EXPECT_EQ (text, DevuvuduzavAudioProcessorEditor::makeBrandText());
    // The brand text has ten characters: four before the separator, the separator itself, and five
    // after it.
    ASSERT_EQ (text.length(), 10);
    EXPECT_EQ (text.substring (0, 4), "VEL ");
    EXPECT_EQ (static_cast<juce::juce_wchar> (text[4]), static_cast<juce::juce_wchar> (0x2044));
    EXPECT_EQ (text.substring (5), " MORA");
    EXPECT_EQ (editor->brandButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (editor->fileButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Clicking it does nothing.
    EXPECT_FALSE (editor->brandButton.onClick);
}

TEST_F (EditorTest, CustomLookAndFeelIsTheDefaultWhileTheEditorLives)
{
    openEditor();
    auto& desktop = juce::Desktop::getInstance();
    // The editor's look and feel is the desktop default while it lives, and closing the editor
    // must remove it.
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &editor->customLookAndFeel);
    EXPECT_EQ (&editor->statusLabel.getLookAndFeel(), &editor->customLookAndFeel);

    // The default sans-serif face is the theme's typeface.
    const auto face = editor->customLookAndFeel.getTypefaceForFont (juce::Font (14.0f));
    // A plain 14-point font resolves to the theme's typeface through the look and feel.
    EXPECT_EQ (face.get(), editor->theme.getThemeTypeface().get());

    closeEditor();
    EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (&desktop.getDefaultLookAndFeel()), nullptr);
}

namespace
{
// One toggle's expected appearance. The button and the colour are given as member pointers, so
// each row can be applied to any open editor and its theme.
struct ToggleCase
{
    const char* name;
    PlainToggleButton DevuvuduzavAudioProcessorEditor::* toggle;
    const char* text;
    const char* tooltip;
    juce::Colour Theme::* colour; // null: the widget's own default colour
    int roundBox;
    bool onScreen;
};

const ToggleCase toggleCases[] = {
    { "recover", &DevuvuduzavAudioProcessorEditor::recoverToggle, "recover",
      "Adjust to recover the character of the original by mixing between resynthesized and extracted signals.",
      &Theme::mixEnvelopeColor, 0, true },
    { "sensitivity", &DevuvuduzavAudioProcessorEditor::sensitivityToggle, "sensitivity",
      "Adjusts the impact of higher frequencies. Low sensitivity results in a cleaner sound.",
      &Theme::sensitivityEnvelopeColor, 0, true },
    { "noise", &DevuvuduzavAudioProcessorEditor::noiseToggle, "noise",
      "Control the amount of noise-like signal to recover from the original.", &Theme::noiseEnvelopeColor, 0, true },
    { "tonality", &DevuvuduzavAudioProcessorEditor::tonalityToggle, "tonality",
      "Control the amount of tonal signal to recover from the original.", &Theme::tonalEnvelopeColor, 0, true },
    { "pitch", &DevuvuduzavAudioProcessorEditor::pitchToggle, "pitch", "", &Theme::pitchEnvelopeColor, 1, false },
    { "amplitude", &DevuvuduzavAudioProcessorEditor::amplitudeToggle, "amplitude", "",
      &Theme::amplitudeEnvelopeColor, 1, true },
    { "smoothRelease", &DevuvuduzavAudioProcessorEditor::smoothReleaseToggle, "smooth release",
      "Adds a few extra milliseconds of decay to avoid low end distortion.", nullptr, 0, false },
    { "mono", &DevuvuduzavAudioProcessorEditor::monoToggle, "mono", "Makes the output mono.", nullptr, 0, true },
    { "autoplay", &DevuvuduzavAudioProcessorEditor::autoplayToggle, "autoplay",
      "Enable to play the extraction result automatically after every change.", nullptr, 0, true },
};

class EditorToggle : public EditorTest,
                     public ::testing::WithParamInterface<ToggleCase>
{
};
}

TEST_P (EditorToggle, HasItsTextTooltipColourAndBox)
{
    const auto& c = GetParam();
    openEditor();
    // Applying the row's member pointer to the open editor yields that row's toggle.
    auto& toggle = (*editor).*(c.toggle);

    EXPECT_EQ (toggle.getButtonText(), c.text);
    EXPECT_EQ (toggle.getTooltip(), c.tooltip);
    EXPECT_EQ (toggle.roundBox, c.roundBox);

    if (c.colour != nullptr)
        EXPECT_EQ (toggle.tickColour, &(editor->theme.*(c.colour)));
    else
        EXPECT_EQ (toggle.tickColour, &editor->theme.fontDim1Color);

    // Only the pitch and smoothRelease rows expect their toggle to be off screen.
    EXPECT_EQ (editor_testing::isOnScreen (toggle, *editor), c.onScreen);
}

INSTANTIATE_TEST_SUITE_P (Toggles, EditorToggle, ::testing::ValuesIn (toggleCases),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// inverse marks a toggle that shows the opposite of its flag, as mono does with
// stereoOutputEnabled. schedules says whether a click starts the debounce timer, and it is false
// only for autoplay.
struct FlagCase
{
    const char* name;
    PlainToggleButton DevuvuduzavAudioProcessorEditor::* toggle;
    bool DevuvuduzavAudioProcessor::* flag;
    bool inverse;
    bool schedules;
};

const FlagCase flagCases[] = {
    { "recover", &DevuvuduzavAudioProcessorEditor::recoverToggle, &DevuvuduzavAudioProcessor::mixEnvelopeEnabled,
      false, true },
    { "sensitivity", &DevuvuduzavAudioProcessorEditor::sensitivityToggle,
      &DevuvuduzavAudioProcessor::sensitivityEnvelopeEnabled, false, true },
    { "noise", &DevuvuduzavAudioProcessorEditor::noiseToggle, &DevuvuduzavAudioProcessor::noiseEnvelopeEnabled,
      false, true },
    { "tonality", &DevuvuduzavAudioProcessorEditor::tonalityToggle, &DevuvuduzavAudioProcessor::tonalEnvelopeEnabled,
      false, true },
    { "pitch", &DevuvuduzavAudioProcessorEditor::pitchToggle, &DevuvuduzavAudioProcessor::pitchEnvelopeEnabled,
      false, true },
    { "amplitude", &DevuvuduzavAudioProcessorEditor::amplitudeToggle,
      &DevuvuduzavAudioProcessor::amplitudeEnvelopeEnabled, false, true },
    { "smoothRelease", &DevuvuduzavAudioProcessorEditor::smoothReleaseToggle,
      &DevuvuduzavAudioProcessor::smoothReleaseEnabled, false, true },
    { "mono", &DevuvuduzavAudioProcessorEditor::monoToggle, &DevuvuduzavAudioProcessor::stereoOutputEnabled, true,
      true },
    { "autoplay", &DevuvuduzavAudioProcessorEditor::autoplayToggle, &DevuvuduzavAudioProcessor::playOutputOnChange,
      false, false },
};

class EditorToggleFlag : public EditorTest,
                         public ::testing::WithParamInterface<FlagCase>
{
};
}

TEST_P (EditorToggleFlag, MirrorsTheProcessorFlagAndWritesItBack)
{
    const auto& c = GetParam();

    // Both starting values are tried, each with a fresh editor, so the toggle's first state is
    // read from the flag.
    for (const auto initial : { false, true })
    {
        (*processor).*(c.flag) = initial;
        openEditor();
        auto& toggle = (*editor).*(c.toggle);
        EXPECT_EQ (toggle.getToggleState(), c.inverse ? ! initial : initial) << "opened with " << initial;

        // Clicking flips the toggle, and the processor's flag follows it. (Without an input
        // or a result the toggle is disabled and would take no click.)
        toggle.setEnabled (true);
        const auto shownBefore = toggle.getToggleState();
        toggle.triggerClick();
        // triggerClick delivers the click through the message loop, so the test pumps until the
        // shown state flips, for at most 1 s.
        testing_support::runMessageLoopUntil ([&toggle, shownBefore] { return toggle.getToggleState() != shownBefore; },
                                              1000);
        EXPECT_EQ ((*processor).*(c.flag), ! initial) << "after a click from " << initial;
        EXPECT_EQ (toggle.getToggleState(), c.inverse ? initial : ! initial);
        // Every toggle except autoplay starts the debounce timer after its click.
        EXPECT_EQ (editor->debounceTimer.isTimerRunning(), c.schedules);

        // The editor is closed so the next pass opens a new one on the changed flag.
        closeEditor();
    }
}

INSTANTIATE_TEST_SUITE_P (Flags, EditorToggleFlag, ::testing::ValuesIn (flagCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorTest, GainBoxMirrorsTheLevelAndWritesItBack)
{
    processor->level = -3.5;
    openEditor();
    EXPECT_DOUBLE_EQ (editor->gainBox.getValue(), -3.5);
    // Opening sets the box from the level without scheduling an extraction.
    EXPECT_FALSE (editor->debounceTimer.isTimerRunning());

    // A synchronous change writes the level back and starts the debounce timer.
    editor->gainBox.setValue (2.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (processor->level, 2.25);
    EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
}

TEST_F (EditorTest, SelectionChangesGoToTheProcessorAndSchedule)
{
    openEditor();
    // The view is loaded with no file, so it has a sample range in which the selection below can
    // lie.
    editor->inputComponent.loadFile (juce::File(), 100000, 44100.0, 100, 9000);
    ASSERT_TRUE (editor->inputComponent.onSelectionChanged);

    editor->inputComponent.setSelection (1234, 5678);
    // The callback is called by hand after setSelection. It copies the view's selection into the
    // processor and schedules an extraction.
    editor->inputComponent.onSelectionChanged();

    EXPECT_EQ (processor->selectionStart, 1234);
    EXPECT_EQ (processor->selectionEnd, 5678);
    EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
}

TEST_F (EditorTest, EnvelopeEditsSchedule)
{
    openEditor();
    ASSERT_TRUE (editor->outputComponent.onEnvelopeEdited);

    editor->outputComponent.onEnvelopeEdited();
    EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
}

TEST_F (EditorTest, UntickingAToggleDisablesItsEnvelopeEditorAtOnce)
{
    processor->noiseEnvelopeEnabled = true;
    openEditor();
    // The success enables the envelope editors, and the noise editor is enabled because its toggle
    // is on.
    deliverOutcome (true);

    auto& noiseEditor = editor->outputComponent.getEnvelopeComponent (OutputComponent::noiseEditor);
    ASSERT_TRUE (editor->noiseToggle.getToggleState());
    ASSERT_TRUE (noiseEditor.isEnabled());

    editor->noiseToggle.triggerClick();
    testing_support::runMessageLoopUntil ([this] { return ! editor->noiseToggle.getToggleState(); }, 1000);

    // Before any extraction could have run.
    EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
    // The envelope editor follows the toggle at once, not the next result.
    EXPECT_FALSE (noiseEditor.isEnabled());
    EXPECT_FALSE (processor->noiseEnvelopeEnabled);

    editor->noiseToggle.triggerClick();
    testing_support::runMessageLoopUntil ([this] { return editor->noiseToggle.getToggleState(); }, 1000);
    EXPECT_TRUE (noiseEditor.isEnabled());
    EXPECT_TRUE (processor->noiseEnvelopeEnabled);
}

TEST_F (EditorTest, AnEditWithAutoplayOffLeavesThePendingPlayAlone)
{
    processor->playOutputOnChange = false;
    openEditor();

    // With autoplay off, scheduling neither sets nor clears playPending, whichever value it held.
    for (const auto pending : { false, true })
    {
        editor->playPending = pending;
        editor->scheduleExtraction();
        EXPECT_EQ (editor->playPending, pending);
        EXPECT_TRUE (editor->debounceTimer.isTimerRunning());
    }

    processor->playOutputOnChange = true;
    editor->playPending = false;
    editor->scheduleExtraction();
    // With autoplay on, scheduling sets playPending.
    EXPECT_TRUE (editor->playPending);
}

TEST_F (EditorTest, AutoplayToggleStartsNoExtraction)
{
    const auto file = editor_testing::writeKickFile (folder, "kick.wav");
    ASSERT_TRUE (processor->loadInputFile (file));
    openEditor();
    ASSERT_TRUE (waitForIdleEngine());
    const auto gainBefore = processor->extractor.getParameters().gainDecibels;
    // The level is changed in the processor only. Had the autoplay click scheduled an extraction,
    // -7 would have reached the extractor.
    processor->level = -7.0;

    editor->autoplayToggle.triggerClick();
    testing_support::runMessageLoopFor (400);

    EXPECT_FALSE (processor->playOutputOnChange);
    EXPECT_FALSE (editor->debounceTimer.isTimerRunning());
    EXPECT_FALSE (editor->playPending);
    // No work may be queued or running after the click.
    EXPECT_FALSE (processor->extractor.isWorkPending() || processor->extractor.isBusy());
    EXPECT_EQ (processor->extractor.getParameters().gainDecibels, gainBefore);
}

TEST_F (EditorTest, KeyListenerAnswersOnlyForShiftAlone)
{
    openEditor();
    using M = juce::ModifierKeys;

    // Only shift with no other modifier returns true. Shift with ctrl, alt alone, and no modifier
    // all return false.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a', M::shiftModifier, 0), nullptr));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', M::noModifiers, 0), nullptr));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', M (M::shiftModifier | M::ctrlModifier), 0), nullptr));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', M::altModifier, 0), nullptr));
}

TEST_F (EditorTest, ClosingAndReopeningStartsFromTheProcessorState)
{
    openEditor();
    // The size, gain and mono setting are changed through the editor, so each must travel through
    // the processor to reach the next editor.
    editor->setSize (800, 450);
    editor->gainBox.setValue (-4.0, juce::sendNotificationSync);
    // The toggle is enabled by hand, since with no input it would take no click.
    editor->monoToggle.setEnabled (true);
    editor->monoToggle.triggerClick();
    testing_support::runMessageLoopUntil ([this] { return ! processor->stereoOutputEnabled; }, 1000);
    closeEditor();

    openEditor();
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 450);
    EXPECT_DOUBLE_EQ (editor->gainBox.getValue(), -4.0);
    EXPECT_TRUE (editor->monoToggle.getToggleState());
    EXPECT_FALSE (processor->stereoOutputEnabled);
    // The pending play and the bubble start empty in the new editor, and with no input the status
    // reads "waiting for input".
    EXPECT_FALSE (editor->playPending);
    EXPECT_EQ (editor->bubbleMessage, nullptr);
    EXPECT_EQ (editor->statusLabel.getText(), "waiting for input");
}
