#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An invisible overlay that owns its view's horizontal window onto a range of sample
// indices. It maps between pixel columns and samples, and lets the user zoom (vertical
// drag) and pan (horizontal drag), both measured from where the mouse went down. It
// draws nothing; after each change it calls onChange so that its owner can redraw.
class XYSlider : public juce::Component
{
public:
    XYSlider();
    ~XYSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Replaces the full sample range and clamps the window into it.
    void setRange (double start, double end);

    void setVisibleWidth (int width);
    void setVisibleCentre (int centre);
    int getVisibleWidth() const noexcept { return visibleWidth; }
    int getVisibleCentre() const noexcept { return visibleCentre; }

    // First and last sample of the window, always within the range.
    double getVisibleStart() const;
    double getVisibleEnd() const;

    int xToSample (int x) const;
    int sampleToX (int sample) const;

    // Columns this far out lie off any screen; mapped positions never go beyond them, so
    // owners can add and subtract two positions without overflowing an int.
    static constexpr int farOutsideX = 1 << 29;

    std::function<void()> onChange = [] {};
    std::function<void (const juce::MouseEvent&)> onDoubleClick = [] (const juce::MouseEvent&) {};

private:
    // The window's first sample, not clamped to the range.
    int getFirstSample() const;

    double dragAnchorSample = 0.0;
    int dragStartX = 0, dragStartY = 0;
    int dragStartWidth = 0, dragStartCentre = 0;

    juce::NormalisableRange<double> range { 0.0, 1.0 };
    int visibleWidth = 0;
    int visibleCentre = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYSlider)
};
