#pragma once

#include "editor/AlertLabel.h"
#include "editor/CustomLookAndFeel.h"
#include "editor/DebouncingTimer.h"
#include "editor/FileButton.h"
#include "editor/FileDraggable.h"
#include "editor/Header.h"
#include "editor/IconButton.h"
#include "editor/InputComponent.h"
#include "editor/NumberBox.h"
#include "editor/OutputComponent.h"
#include "editor/PlainButton.h"
#include "editor/PlainToggleButton.h"
#include "editor/PlayButton.h"
#include "editor/Theme.h"
#include "editor/ThemeEditor.h"
#include "editor/VerticalBreak.h"
#include "plugin/DevuvuduzavAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

// The plug-in's window: owns every view and control, wires each of them to the processor
// and keeps them in step with the processor's state. Message thread only.
//
// The controls are public so that the host-side tests can drive them as a user would.
class DevuvuduzavAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public juce::ChangeListener,
                                        public juce::KeyListener,
                                        public juce::FileDragAndDropTarget
{
public:
    explicit DevuvuduzavAudioProcessorEditor (DevuvuduzavAudioProcessor& processor);

    static constexpr int largestOpeningSize = 8192;
    ~DevuvuduzavAudioProcessorEditor() override;

    //==============================================================================
    // Layout and painting.
    void paint (juce::Graphics&) override;
    void resized() override;
    void layoutComponents();

    //==============================================================================
    // Behaviour.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Every editing callback ends here: restarts the debounce, and remembers an edit made
    // with autoplay on so that its result is played once.
    void scheduleExtraction();
    void startExtraction();
    void onExtractionFinished();
    void refreshFromProcessor();
    void onFileLoaded();
    // Shows in the bubble why the processor refused the last input file.
    void showInputRefusal();
    void showBubbleMessage (const juce::String& text, juce::Rectangle<int> target);
    void dragResultOut();
    static juce::String makeBrandText();

    // Where the drag-out file goes, and how the external drag is started; tests point
    // them elsewhere so that no real drag and no write to the user's documents happen.
    juce::File dragOutDocumentsFolder { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
    std::function<void (const juce::StringArray&)> performExternalDrag;

    //==============================================================================
    Theme theme;
    ThemeEditor themeEditor;
    juce::TooltipWindow tooltipWindow;
    InputComponent inputComponent;
    OutputComponent outputComponent;
    CustomLookAndFeel customLookAndFeel;
    bool playPending = false;
    DebouncingTimer debounceTimer;
    std::unique_ptr<juce::BubbleMessageComponent> bubbleMessage;
    DevuvuduzavAudioProcessor& audioProcessor;
    Header header;
    AlertLabel alertLabel;
    juce::TextButton themeButton;
    FileButton fileButton;
    juce::TextButton extractButton;
    IconButton saveButton;
    FileDraggable fileDraggable;
    VerticalBreak verticalBreak1, verticalBreak2, verticalBreak3;
    juce::Label modelCaptionLabel, modelLabel, analysisCaptionLabel, statusLabel, controlsCaptionLabel,
        modsCaptionLabel;
    PlainToggleButton recoverToggle, sensitivityToggle, noiseToggle, tonalityToggle, pitchToggle, amplitudeToggle,
        smoothReleaseToggle, monoToggle, autoplayToggle;
    NumberBox gainBox;
    PlayButton inputPlayButton, outputPlayButton;
    PlainButton brandButton;

    static constexpr int debounceMilliseconds = 200;

private:
    void setUpToggles();
    void setUpEnvelopeToggle (PlainToggleButton& toggle, const juce::String& text, const juce::String& tooltip,
                              juce::Colour& colour, int roundBox, bool& flag,
                              std::function<void (bool)> enableEditor);
    void showOutputContent();
    // The six envelope toggles take their flags without notification.
    void showEnvelopeToggles (bool enabled);
    void layoutInfoBand (juce::Rectangle<int> band);

    // The mouse-down time of the drag gesture that last started a drag-out: one gesture
    // writes one file, however many drag events it sends.
    juce::Time dragOutGestureStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevuvuduzavAudioProcessorEditor)
};
