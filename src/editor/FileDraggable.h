#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "drag and drop" handle from which the result is dragged out as a file. It reports
// every mouse drag through onDrag; its owner starts the drag-out there.
class FileDraggable : public juce::Component
{
public:
    explicit FileDraggable (Theme* themeToUse);

    void mouseDrag (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::MouseEvent&)> onDrag = [] (const juce::MouseEvent&) {};

    static constexpr const char* text = "drag and drop";

private:
    Theme* theme;
    juce::Colour restColour;
    juce::Font font;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDraggable)
};
