/*
 * Builds the processor's window: wires each control to a field of the processor, listens to the
 * processor's three broadcasters, and lays everything out on a grid of theme units. Every edit to
 * an extraction setting goes through scheduleExtraction, which restarts a debounce timer so that
 * one extraction runs after a burst of changes, and marks a pending playback when autoplay is on.
 * resized keeps the height a whole number of grid units and the size above the theme's minimum,
 * storing each accepted size back in the processor for the next opening.
 */
#include "editor/DevuvuduzavAudioProcessorEditor.h"

namespace
{
constexpr const char* recoverTooltip =
    "Adjust to recover the character of the original by mixing between resynthesized and extracted signals.";
constexpr const char* sensitivityTooltip =
    "Adjusts the impact of higher frequencies. Low sensitivity results in a cleaner sound.";
constexpr const char* noiseTooltip = "Control the amount of noise-like signal to recover from the original.";
constexpr const char* tonalityTooltip = "Control the amount of tonal signal to recover from the original.";
constexpr const char* smoothReleaseTooltip = "Adds a few extra milliseconds of decay to avoid low end distortion.";
constexpr const char* monoTooltip = "Makes the output mono.";
constexpr const char* autoplayTooltip = "Enable to play the extraction result automatically after every change.";
}

DevuvuduzavAudioProcessorEditor::DevuvuduzavAudioProcessorEditor (DevuvuduzavAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      themeEditor (&theme),
      inputComponent (theme),
      outputComponent (theme),
      customLookAndFeel (&theme),
      audioProcessor (processor),
      header (&theme),
      alertLabel (theme),
      fileButton (FileButton::noFileText, theme, juce::Font::underlined, juce::Justification::left, true,
                  juce::MouseCursor::NormalCursor),
      saveButton (&theme, "save as"),
      fileDraggable (&theme),
      verticalBreak1 (theme),
      verticalBreak2 (theme),
      verticalBreak3 (theme),
      recoverToggle (&theme),
      sensitivityToggle (&theme),
      noiseToggle (&theme),
      tonalityToggle (&theme),
      pitchToggle (&theme),
      amplitudeToggle (&theme),
      smoothReleaseToggle (&theme),
      monoToggle (&theme),
      autoplayToggle (&theme),
      inputPlayButton (&theme),
      outputPlayButton (&theme),
      brandButton ({}, theme, juce::Font::plain, juce::Justification::right, false,
                   juce::MouseCursor::PointingHandCursor)
{
    // Dragging result files out goes through this function object; by default the files are handed
    // to the operating system as an external drag that allows moving, with no source component.
    performExternalDrag = [] (const juce::StringArray& files)
    {
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true, nullptr, [] {});
    };

    // Each registration here is matched by a removal in the destructor; a listener left registered
    // would be called after the editor is gone.
    audioProcessor.resultBroadcaster.addChangeListener (this);
    audioProcessor.stateBroadcaster.addChangeListener (this);
    audioProcessor.refusalBroadcaster.addChangeListener (this);

    // Both the debounced path and the extract button end in startExtraction.
    debounceTimer.callback = [this] { startExtraction(); };

    setResizable (true, true);

    // Set as the desktop-wide default, so framework components without a look-and-feel of their
    // own, the tooltip window among them, draw in the theme.
    customLookAndFeel.setDefaultSansSerifTypeface (theme.getThemeTypeface());
    juce::Desktop::getInstance().setDefaultLookAndFeel (&customLookAndFeel);

    tooltipWindow.setOpaque (false);
    // Zero delay: a tooltip shows as soon as the pointer rests on a control.
    tooltipWindow.setMillisecondsBeforeTipAppears (0);

    addAndMakeVisible (header);

    fileButton.onClick = [this] { audioProcessor.chooseInputFileAndLoad(); };
    addAndMakeVisible (fileButton);

    inputComponent.setOpaque (true);
    // The new bounds are copied into the processor before scheduling, so the extraction that
    // follows reads the new range.
    inputComponent.onSelectionChanged = [this]
    {
        audioProcessor.selectionStart = inputComponent.getStart();
        audioProcessor.selectionEnd = inputComponent.getEnd();
        scheduleExtraction();
    };
    addAndMakeVisible (inputComponent);

    addAndMakeVisible (verticalBreak2);

    // An edited envelope only schedules an extraction; its values are read by the extraction
    // itself.
    outputComponent.onEnvelopeEdited = [this] { scheduleExtraction(); };
    addAndMakeVisible (outputComponent);

    addAndMakeVisible (verticalBreak3);
    addAndMakeVisible (verticalBreak1);

    extractButton.setButtonText ("extract");
    extractButton.onClick = [this] { startExtraction(); };
    addAndMakeVisible (extractButton);

    modelCaptionLabel.setText ("model:", juce::dontSendNotification);
    addAndMakeVisible (modelCaptionLabel);
    modelLabel.setText ("kick/ulo.v1  -", juce::dontSendNotification);
    addAndMakeVisible (modelLabel);
    analysisCaptionLabel.setText ("analysis:", juce::dontSendNotification);
    addAndMakeVisible (analysisCaptionLabel);
    statusLabel.setText ("waiting for input", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    setUpToggles();

    saveButton.onClick = [this] { audioProcessor.chooseOutputFileAndSave(); };
    addAndMakeVisible (saveButton);

    // onDrag fires for every move of one gesture; the gesture's mouse-down time tells gestures
    // apart, so the files are dragged out once per gesture.
    fileDraggable.onDrag = [this] (const juce::MouseEvent& event)
    {
        if (event.mouseDownTime == dragOutGestureStart)
            return;

        dragOutGestureStart = event.mouseDownTime;
        dragResultOut();
    };
    addAndMakeVisible (fileDraggable);

    inputPlayButton.setButtonText ("input");
    inputPlayButton.onClick = [this] { audioProcessor.playInputSelection(); };
    addAndMakeVisible (inputPlayButton);

    outputPlayButton.setButtonText ("output");
    outputPlayButton.onClick = [this] { audioProcessor.playOutput(); };
    addAndMakeVisible (outputPlayButton);

    // The processor's last extraction message is shown from the moment the editor opens.
    alertLabel.setText (audioProcessor.extractionMessage);
    addAndMakeVisible (alertLabel);

    brandButton.setButtonText (makeBrandText());
    addAndMakeVisible (brandButton);

    refreshFromProcessor();

    // Reopened over an extracted input, the editor shows how the last extraction ended, as
    // the editor open at the time did. A failure always carries its reason.
    if (audioProcessor.inputLoaded
        && (audioProcessor.extractionSucceeded || audioProcessor.extractionMessage.isNotEmpty()))
        onExtractionFinished();

    // The stored size may come from any saved state: keep it within what a screen can show.
    const auto openingSize = [] (int stored, int fallback)
    {
        // Example: a stored width of 0 or less falls back to the theme's default width; a stored
        // width above largestOpeningSize is cut down to it.
        return stored > 0 ? juce::jmin (stored, largestOpeningSize) : fallback;
    };

    setSize (openingSize (audioProcessor.editorWidth, theme.defaultWidth),
             openingSize (audioProcessor.editorHeight, theme.defaultHeight));
}

DevuvuduzavAudioProcessorEditor::~DevuvuduzavAudioProcessorEditor()
{
    audioProcessor.resultBroadcaster.removeChangeListener (this);
    audioProcessor.stateBroadcaster.removeChangeListener (this);
    audioProcessor.refusalBroadcaster.removeChangeListener (this);
}

void DevuvuduzavAudioProcessorEditor::setUpEnvelopeToggle (PlainToggleButton& toggle, const juce::String& text,
                                                           const juce::String& tooltip, juce::Colour& colour,
                                                           int roundBox, bool& flag,
                                                           std::function<void (bool)> enableEditor)
{
    toggle.setButtonText (text);
    toggle.setTooltip (tooltip);
    toggle.tickColour = &colour;
    toggle.roundBox = roundBox;
    // The lambda keeps references to the toggle and to the processor's flag, so both must live as
    // long as the toggle's callback; it writes the flag first, then enables or disables the
    // matching envelope in the output view, then schedules an extraction.
    toggle.onClick = [this, &toggle, &flag, enableEditor = std::move (enableEditor)]
    {
        flag = toggle.getToggleState();
        enableEditor (flag);
        scheduleExtraction();
    };
}

void DevuvuduzavAudioProcessorEditor::setUpToggles()
{
    auto& p = audioProcessor;
    auto& view = outputComponent;

    controlsCaptionLabel.setText ("controls:", juce::dontSendNotification);

    // roundBox is 0 for the control toggles and 1 for the mods toggles; each tick colour is a
    // pointer into the theme, not a copy.
    setUpEnvelopeToggle (recoverToggle, "recover", recoverTooltip, theme.mixEnvelopeColor, 0, p.mixEnvelopeEnabled,
                         [&view] (bool on) { view.setMixEnvelopeEnabled (on); });
    addAndMakeVisible (recoverToggle);
    setUpEnvelopeToggle (sensitivityToggle, "sensitivity", sensitivityTooltip, theme.sensitivityEnvelopeColor, 0,
                         p.sensitivityEnvelopeEnabled,
                         [&view] (bool on) { view.setSensitivityEnvelopeEnabled (on); });
    addAndMakeVisible (sensitivityToggle);
    setUpEnvelopeToggle (noiseToggle, "noise", noiseTooltip, theme.noiseEnvelopeColor, 0, p.noiseEnvelopeEnabled,
                         [&view] (bool on) { view.setNoiseEnvelopeEnabled (on); });
    addAndMakeVisible (noiseToggle);
    setUpEnvelopeToggle (tonalityToggle, "tonality", tonalityTooltip, theme.tonalEnvelopeColor, 0,
                         p.tonalEnvelopeEnabled, [&view] (bool on) { view.setTonalEnvelopeEnabled (on); });
    addAndMakeVisible (tonalityToggle);

    modsCaptionLabel.setText ("mods:", juce::dontSendNotification);

    setUpEnvelopeToggle (pitchToggle, "pitch", {}, theme.pitchEnvelopeColor, 1, p.pitchEnvelopeEnabled,
                         [&view] (bool on) { view.setPitchEnvelopeEnabled (on); });
    setUpEnvelopeToggle (amplitudeToggle, "amplitude", {}, theme.amplitudeEnvelopeColor, 1,
                         p.amplitudeEnvelopeEnabled, [&view] (bool on) { view.setAmplitudeEnvelopeEnabled (on); });
    addAndMakeVisible (amplitudeToggle);

    gainBox.setTitle ("gain");
    // Range -12 to 6 with interval 0, so the value is continuous; each change is copied into the
    // processor's level and schedules an extraction.
    gainBox.setRange (-12.0, 6.0, 0.0);
    gainBox.onValueChange = [this]
    {
        audioProcessor.level = gainBox.getValue();
        scheduleExtraction();
    };
    gainBox.setLookAndFeel (&customLookAndFeel);
    addAndMakeVisible (gainBox);

    smoothReleaseToggle.setButtonText ("smooth release");
    smoothReleaseToggle.setTooltip (smoothReleaseTooltip);
    smoothReleaseToggle.onClick = [this]
    {
        audioProcessor.smoothReleaseEnabled = smoothReleaseToggle.getToggleState();
        scheduleExtraction();
    };
    addAndMakeVisible (smoothReleaseToggle);

    monoToggle.setButtonText ("mono");
    monoToggle.setTooltip (monoTooltip);
    monoToggle.onClick = [this]
    {
        // The toggle reads as mono while the processor stores stereo, so the state is inverted
        // here.
        audioProcessor.stereoOutputEnabled = ! monoToggle.getToggleState();
        scheduleExtraction();
    };
    addAndMakeVisible (monoToggle);

    autoplayToggle.setButtonText ("autoplay");
    autoplayToggle.setTooltip (autoplayTooltip);
    autoplayToggle.roundBox = 0;
    // Autoplay is no extraction setting, so changing it schedules nothing.
    autoplayToggle.onClick = [this] { audioProcessor.playOutputOnChange = autoplayToggle.getToggleState(); };
    addAndMakeVisible (autoplayToggle);
}

void DevuvuduzavAudioProcessorEditor::scheduleExtraction()
{
    // The playback flag is set at scheduling time, so a burst of edits made with autoplay on
    // leaves one pending playback for the single extraction that follows.
    if (audioProcessor.playOutputOnChange)
        playPending = true;

    debounceTimer.startTimer (debounceMilliseconds);
}

//==============================================================================
void DevuvuduzavAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto unit = theme.gridUnit;

    // Keep the height on the grid; the new bounds come back here.
    if (unit > 0 && height % unit != 0)
    {
        setBounds (getX(), getY(), width, height - height % unit);
        return;
    }

    // Only a size at or above the theme's minimum is laid out and stored in the processor, where
    // the next opening size comes from.
    if (height >= theme.minimumHeight && width >= theme.minimumWidth)
    {
        layoutComponents();
        audioProcessor.editorWidth = width;
        audioProcessor.editorHeight = height;
        return;
    }

    // Too small on either side: the size grows to the minimum, which calls resized again.
    setBounds (getX(), getY(), juce::jmax (theme.minimumWidth, width), juce::jmax (theme.minimumHeight, height));
}

void DevuvuduzavAudioProcessorEditor::layoutComponents()
{
    const auto m = theme.margin;
    const auto u = theme.gridUnit;
    const auto g = theme.gap;

    auto area = getLocalBounds().reduced (m, m);
    const auto iw = area.getWidth();
    const auto ih = area.getHeight();

    // rows is the number of grid units past the default height, plus 28, truncated toward zero: at
    // the default height it is 28, and 50 pixels taller with a 10-pixel unit it is 33.
    const auto rows = static_cast<int> (static_cast<float> (getHeight() - theme.defaultHeight) / static_cast<float> (u)
                                        + 28.0f);
    // With an input file the input view takes graphSizeFactor of the rows, without one all of
    // them, never fewer than 7; the output view below gets rows minus inputRows units plus one
    // gap.
    const auto share = audioProcessor.hasInputFile() ? static_cast<double> (theme.graphSizeFactor) : 1.0;
    const auto inputRows = juce::jmax (7, juce::roundToInt (rows * share));

    // Below the smallest size the row count can go negative; a strip never does.
    auto cut = [&area] (int height) { return area.removeFromTop (juce::jmax (0, height)); };

    // Strips are cut from the top in order, so each strip's position depends on every cut before
    // it; moving a line moves everything below it.
    cut (u);

    const auto headerStrip = cut (4 * u);
    header.setBounds (headerStrip.reduced (u, 0));
    const auto brandWidthLimit = juce::jmax (0, iw - 2 * u);
    // The brand text is sized to fit its text, then moved so that it ends at the right of the
    // available width, one unit above the header strip.
    brandButton.setBounds (m + u, headerStrip.getY(), brandWidthLimit, 3 * u);
    brandButton.changeWidthToFitText (3 * u);
    brandButton.setTopLeftPosition (m + u + brandWidthLimit - brandButton.getWidth(), headerStrip.getY() - u);

    cut (u);
    fileButton.setBounds (cut (3 * u));
    inputComponent.setBounds (cut (u * inputRows).reduced (u, g));
    inputPlayButton.setBounds (cut (3 * u));
    verticalBreak2.setBounds (cut (u).reduced (u, 0));
    cut (g + 1);
    layoutInfoBand (cut (4 * u));
    cut (u);
    outputComponent.setBounds (cut (u * (rows - inputRows) + g).reduced (u, 0));

    const auto outputRow = cut (3 * u);
    const auto autoplayPartWidth = juce::jmin (iw, 8 * u);
    // The autoplay part is the right-most 8 units of the row, or the whole inner width if that is
    // smaller; the toggle is centred in it at 8 by 2 units, and the output play button takes the
    // rest from the left margin.
    const auto autoplayPart = outputRow.withTrimmedLeft (outputRow.getWidth() - autoplayPartWidth);
    autoplayToggle.setBounds (autoplayPart.getX() + (autoplayPart.getWidth() - 8 * u) / 2,
                              autoplayPart.getY() + (autoplayPart.getHeight() - 2 * u) / 2, 8 * u, 2 * u);
    outputPlayButton.setBounds (m, outputRow.getY(), iw - autoplayPartWidth, outputRow.getHeight());

    verticalBreak3.setBounds (cut (u).reduced (u, 0));
    cut (g - 1);

    // 2.5 units, truncated: 25 pixels for a 10-pixel unit, 17 for a 7-pixel one.
    auto bottomRow = cut (static_cast<int> (u * 2.5));
    // The save button takes 69 pixels and the drag source up to 125, each limited to what is left
    // of the row.
    saveButton.setBounds (bottomRow.removeFromLeft (juce::jmin (iw, 69)));
    fileDraggable.setBounds (bottomRow.removeFromLeft (juce::jmin (bottomRow.getWidth(), 125)).reduced (u, 0));
    // The failure message shows in the rest of the bottom row, beside the controls that a
    // failure disables.
    alertLabel.setBounds (bottomRow.reduced (u, 0));

    // The theme button sits at the top right of the inner area; the theme editor hangs below it,
    // 300 pixels wide, down to the inner height less one unit.
    themeButton.setBounds (iw - 2 * u, m + juce::jmin (u, ih), 2 * u, 2 * u);
    themeEditor.setBounds (iw - 300, themeButton.getBottom(), 300, ih - juce::jmin (u, ih));
}

void DevuvuduzavAudioProcessorEditor::layoutInfoBand (juce::Rectangle<int> band)
{
    const auto u = theme.gridUnit;
    auto b = band.reduced (u, 0);
    // Rows are two units high, or the band's height if that is smaller; each caption cell is 9
    // units wide, and the left column holds the model and analysis lines.
    const auto rowHeight = juce::jmin (b.getHeight(), 2 * u);

    auto column = b.removeFromLeft (juce::jmin (b.getWidth(), 18 * u));
    auto firstLine = column.removeFromTop (rowHeight);
    modelCaptionLabel.setBounds (firstLine.removeFromLeft (juce::jmin (firstLine.getWidth(), 9 * u)));
    modelLabel.setBounds (firstLine.removeFromLeft (juce::jmin (firstLine.getWidth(), 9 * u)));
    auto secondLine = column.removeFromTop (juce::jmin (column.getHeight(), 2 * u));
    analysisCaptionLabel.setBounds (secondLine.removeFromLeft (juce::jmin (secondLine.getWidth(), 9 * u)));
    // The status texts are wider than a 9-unit cell at the theme's font: the status line runs on
    // past the column into the space left of the toggles' second line, which stays empty.
    statusLabel.setBounds (secondLine.withWidth (juce::jmax (0, juce::jmin (b.getRight() - secondLine.getX(), 11 * u))));

    auto rest = b.reduced (u, 0).withHeight (rowHeight);
    controlsCaptionLabel.setBounds (rest.removeFromLeft (juce::jmin (rest.getWidth(), 9 * u)));
    const auto flexArea1 = rest.removeFromLeft (juce::jmin (rest.getWidth(), 27 * u));
    modsCaptionLabel.setBounds (rest.removeFromLeft (juce::jmin (rest.getWidth(), 9 * u)));
    const auto flexArea2 = rest.removeFromLeft (juce::jmin (rest.getWidth(), 27 * u));

    const auto minWidth = static_cast<float> (9 * u);
    const auto minHeight = static_cast<float> (2 * u);
    // Every flex item is at least 9 by 2 units; with wrapping on, items that do not fit on a line
    // move to the next one, and lines pack at the top.
    auto item = [minWidth, minHeight] (juce::Component& component)
    {
        return juce::FlexItem (component).withMinWidth (minWidth).withMinHeight (minHeight);
    };

    auto makeBox = []
    {
        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::row;
        box.flexWrap = juce::FlexBox::Wrap::wrap;
        box.alignContent = juce::FlexBox::AlignContent::flexStart;
        return box;
    };

    auto box1 = makeBox();
    box1.items.add (item (sensitivityToggle));
    box1.items.add (item (recoverToggle));
    box1.items.add (item (monoToggle));
    box1.items.add (item (noiseToggle));
    box1.items.add (item (tonalityToggle));
    box1.performLayout (flexArea1);

    auto box2 = makeBox();
    box2.items.add (item (amplitudeToggle));
    // An empty spacer 9 units wide between the amplitude toggle and the gain box.
    box2.items.add (juce::FlexItem (minWidth, 0.0f));
    box2.items.add (item (gainBox));
    box2.performLayout (flexArea2);
}

void DevuvuduzavAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.backgroundColor);

    const auto width = getWidth();
    const auto height = getHeight();
    const auto unit = theme.gridUnit;

    // Debug aids switched by theme flags: a translucent line every grid unit across and down, and
    // an outline around each child's bounds.
    if (theme.baselineGrid && unit > 0)
    {
        g.setColour (juce::Colours::yellowgreen.withAlpha (static_cast<juce::uint8> (0x1f)));

        for (int y = 0; y < height; y += unit)
            g.drawLine (0.0f, static_cast<float> (y), static_cast<float> (width), static_cast<float> (y), 1.0f);

        g.setColour (juce::Colours::blueviolet.withAlpha (static_cast<juce::uint8> (0x1f)));

        for (int x = 0; x < width; x += unit)
            g.drawLine (static_cast<float> (x), 0.0f, static_cast<float> (x), static_cast<float> (height), 1.0f);
    }

    if (theme.componentBounds)
    {
        g.setColour (juce::Colours::red.withAlpha (static_cast<juce::uint8> (0x1f)));

        for (auto* child : getChildren())
            g.drawRect (child->getBounds().toFloat(), 1.0f);
    }
}
