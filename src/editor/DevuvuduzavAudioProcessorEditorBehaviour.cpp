/*
 * Turns processor broadcasts and user actions into editor state. Change messages arrive in
 * changeListenerCallback and are routed by sender to the result, state or refusal handler. Each
 * handler reads the processor's public fields and pushes them into the controls, setting toggles,
 * labels and the gain box without notification so that no edit callback fires back. A dropped file
 * goes through loadInputFile to onFileLoaded, which schedules an extraction, and the result comes
 * back through onExtractionFinished. The bubble and the drag-out file are shared by several of
 * these paths.
 */
#include "editor/DevuvuduzavAudioProcessorEditor.h"

#include "editor/DragOutFile.h"

// What the editor does while it is open: extraction requests, the status line, the
// refresh from the processor, the bubble message, and files dropped in or dragged out.

void DevuvuduzavAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Senders are compared by address, and a broadcast from any other broadcaster is ignored.
    if (source == &audioProcessor.resultBroadcaster)
        onExtractionFinished();
    else if (source == &audioProcessor.stateBroadcaster)
        refreshFromProcessor();
    else if (source == &audioProcessor.refusalBroadcaster)
        showInputRefusal();
}

void DevuvuduzavAudioProcessorEditor::startExtraction()
{
    // Without a loaded input the request is dropped and the status line stays as it is.
    if (! audioProcessor.inputLoaded)
        return;

    audioProcessor.startExtraction();
    statusLabel.setText ("in progress", juce::dontSendNotification);
    repaint();
}

void DevuvuduzavAudioProcessorEditor::showOutputContent()
{
    auto& p = audioProcessor;
    outputComponent.setContent (&p.extractionOutputBuffer, &p.analysedRegionBuffer,
                                &p.mixEnvelope, p.mixEnvelopeEnabled,
                                &p.sensitivityEnvelope, p.sensitivityEnvelopeEnabled,
                                &p.noiseEnvelope, p.noiseEnvelopeEnabled,
                                &p.tonalEnvelope, p.tonalEnvelopeEnabled,
                                &p.pitchEnvelope, p.pitchEnvelopeEnabled,
                                &p.amplitudeEnvelope, p.amplitudeEnvelopeEnabled,
                                p.selectionStart, p.selectionEnd);
}

void DevuvuduzavAudioProcessorEditor::showEnvelopeToggles (bool enabled)
{
    const auto& p = audioProcessor;
    // Each toggle is paired with the processor flag it shows, read once when this is called.
    const std::pair<PlainToggleButton*, bool> toggles[] = {
        { &recoverToggle, p.mixEnvelopeEnabled },   { &sensitivityToggle, p.sensitivityEnvelopeEnabled },
        { &noiseToggle, p.noiseEnvelopeEnabled },   { &tonalityToggle, p.tonalEnvelopeEnabled },
        { &pitchToggle, p.pitchEnvelopeEnabled },   { &amplitudeToggle, p.amplitudeEnvelopeEnabled },
    };

    for (const auto& [toggle, state] : toggles)
    {
        toggle->setToggleState (state, juce::dontSendNotification);
        toggle->setEnabled (enabled);
    }
}

void DevuvuduzavAudioProcessorEditor::onExtractionFinished()
{
    auto& p = audioProcessor;

    // On failure only the output actions are disabled and the message goes to the alert; the
    // envelope toggles, the gain box and the drawn output keep whatever they showed.
    if (! p.extractionSucceeded)
    {
        statusLabel.setText ("failed", juce::dontSendNotification);
        alertLabel.setEnabled (true);
        alertLabel.setText (p.extractionMessage);
        outputPlayButton.setEnabled (false);
        saveButton.setEnabled (false);
        fileDraggable.setEnabled (false);
        return;
    }

    statusLabel.setText ("finished", juce::dontSendNotification);

    showEnvelopeToggles (true);

    gainBox.setValue (p.level, juce::dontSendNotification);
    gainBox.setEnabled (true);

    outputPlayButton.setEnabled (true);
    saveButton.setEnabled (true);
    fileDraggable.setEnabled (true);
    outputComponent.setEnabled (true);

    showOutputContent();

    // Plays only when autoplay is on and the result comes from an edit made with it on; the
    // pending mark is cleared after every successful result either way.
    if (p.playOutputOnChange && playPending)
        p.playOutput();

    playPending = false;
    alertLabel.setEnabled (false);
}

void DevuvuduzavAudioProcessorEditor::refreshFromProcessor()
{
    auto& p = audioProcessor;
    // Input controls follow the presence of an input file and output controls the success of the
    // last extraction, so a state without a result leaves the output side disabled.
    const auto hasInput = p.hasInputFile();
    const auto hasResult = p.extractionSucceeded;

    inputComponent.setEnabled (hasInput);

    // The overview reads the file the processor opened, not whatever its path names now.
    if (const auto opened = p.getInputSource(); hasInput && opened != nullptr)
        inputComponent.loadFile (*opened, p.getInputLengthInSamples(), p.getInputSampleRate(), p.selectionStart,
                                 p.selectionEnd);

    inputPlayButton.setEnabled (hasInput);
    fileButton.setFile (juce::File (p.inputFilePath));
    extractButton.setEnabled (hasInput);

    smoothReleaseToggle.setEnabled (hasInput);
    smoothReleaseToggle.setToggleState (p.smoothReleaseEnabled, juce::dontSendNotification);
    monoToggle.setEnabled (hasInput);
    // The toggle reads as mono, so it shows the inverse of the stereo flag.
    monoToggle.setToggleState (! p.stereoOutputEnabled, juce::dontSendNotification);
    autoplayToggle.setEnabled (hasInput);
    autoplayToggle.setToggleState (p.playOutputOnChange, juce::dontSendNotification);

    outputComponent.setEnabled (hasResult);
    showOutputContent();
    outputPlayButton.setEnabled (hasResult);

    showEnvelopeToggles (hasResult);

    gainBox.setValue (p.level, juce::dontSendNotification);
    gainBox.setEnabled (hasResult);

    saveButton.setEnabled (hasResult);
    fileDraggable.setEnabled (hasResult);

    // An empty state error shows no bubble.
    showBubbleMessage (p.stateErrorMessage, inputComponent.getBounds());

    brandButton.setButtonText (makeBrandText());
    brandButton.setMouseCursor (juce::MouseCursor::NormalCursor);

    layoutComponents();
}

//==============================================================================
bool DevuvuduzavAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Any drag is accepted here; the checks happen once the files are dropped.
    return true;
}

void DevuvuduzavAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Only a full path names a file; anything else is refused like an unreadable file.
    if (files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return;

    // Only the first path is tried; a refusal shows the processor's reason and leaves the controls
    // as they were.
    if (audioProcessor.loadInputFile (juce::File (files[0])))
        onFileLoaded();
    else
        showInputRefusal();
}

void DevuvuduzavAudioProcessorEditor::showInputRefusal()
{
    showBubbleMessage (audioProcessor.inputRefusal, inputComponent.getBounds());
}

void DevuvuduzavAudioProcessorEditor::onFileLoaded()
{
    auto& p = audioProcessor;
    const juce::File file (p.inputFilePath);

    fileButton.setFile (file);

    // Without an open source the overview keeps what it showed, but the other input controls are
    // still enabled.
    if (const auto opened = p.getInputSource())
        inputComponent.loadFile (*opened, p.getInputLengthInSamples(), p.getInputSampleRate());

    inputComponent.setEnabled (true);
    inputPlayButton.setEnabled (true);

    statusLabel.setText ("waiting for input", juce::dontSendNotification);

    smoothReleaseToggle.setEnabled (true);
    monoToggle.setEnabled (true);
    extractButton.setEnabled (true);
    outputComponent.setEnabled (true);

    showOutputContent();
    // The new file is extracted after the debounce rather than at once.
    scheduleExtraction();

    layoutComponents();
    repaint();
}

void DevuvuduzavAudioProcessorEditor::showBubbleMessage (const juce::String& text, juce::Rectangle<int> target)
{
    if (text.isEmpty())
        return;

    // Assigning a new bubble destroys any earlier one, so at most one is shown; the argument is
    // the fade-out time in milliseconds.
    bubbleMessage = std::make_unique<juce::BubbleMessageComponent> (1000);
    addChildComponent (*bubbleMessage);

    // The bubble's only way to give its text to accessibility clients.
    bubbleMessage->setTitle (text);

    juce::AttributedString attributedText;
    attributedText.append (text, juce::Font (16.0f));
    // Shown beside the target for three seconds, removed on a mouse click, and not deleted by
    // itself, since the pointer above owns it.
    bubbleMessage->showAt (target, attributedText, 3000, true, false);
}

void DevuvuduzavAudioProcessorEditor::dragResultOut()
{
    // A free name is picked on every drag, so earlier drag-out files are kept.
    const auto file = DragOutFile::prepare (dragOutDocumentsFolder);

    audioProcessor.saveOutputToFile (file);

    // Handing the host a path with nothing behind it would only fail there.
    if (! file.existsAsFile())
    {
        juce::Logger::writeToLog ("Failed to write " + file.getFullPathName());
        return;
    }

    // performExternalDrag must be set before any drag-out, since calling an empty std::function
    // throws.
    performExternalDrag (juce::StringArray (file.getFullPathName()));
}

juce::String DevuvuduzavAudioProcessorEditor::makeBrandText()
{
    return juce::String (juce::CharPointer_UTF8 ("VEL \xe2\x81\x84 MORA"));
}

bool DevuvuduzavAudioProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Consumes a key press only when the modifier flags are exactly Shift; every other press is
    // passed on.
    return key.getModifiers().getRawFlags() == juce::ModifierKeys::shiftModifier;
}
