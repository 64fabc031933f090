#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>

// Developer panel that edits a theme in place: one row per editable field, named after it.
// It keeps the framework's own look so that it stays usable whatever the theme does.
class ThemeEditor : public juce::Component,
                    public juce::ChangeListener
{
public:
    explicit ThemeEditor (Theme* themeToEdit);
    ~ThemeEditor() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onChange = [] {};

    // Builds the picker that a colour row opens on its field: named after the row, with
    // this panel listening to it. The row's click shows it in a call-out box.
    std::unique_ptr<juce::ColourSelector> createColourPicker (juce::Colour current, const juce::String& rowName);

    static constexpr int rowHeight = 20;

private:
    struct ColourRow { const char* name; juce::Colour Theme::* field; };
    struct IntegerRow { const char* name; int Theme::* field; int maximum; };
    struct SwitchRow { const char* name; bool Theme::* field; };

    static const std::array<ColourRow, 17> colourRows;
    static const std::array<IntegerRow, 3> integerRows;
    static const std::array<SwitchRow, 2> switchRows;

    void openColourPicker (juce::Colour current, const juce::String& rowName);

    Theme* theme;
    juce::LookAndFeel_V4 ownLookAndFeel;

    std::array<juce::TextButton, 17> colourButtons;
    std::array<juce::Slider, 4> numberSliders;
    std::array<juce::ToggleButton, 2> switchButtons;

    // Pickers still open hold this panel as their listener; it leaves them when destroyed.
    juce::Array<juce::Component::SafePointer<juce::ColourSelector>> openPickers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeEditor)
};
