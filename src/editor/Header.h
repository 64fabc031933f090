#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The logo band. The logo's colours are taken from the theme once, at construction.
class Header : public juce::Component
{
public:
    explicit Header (Theme* themeToUse);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
};
