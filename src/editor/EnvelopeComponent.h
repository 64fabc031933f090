#pragma once

#include "editor/BreakpointComponent.h"
#include "editor/GridLine.h"
#include "editor/Theme.h"
#include "extraction/Envelope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Edits one envelope in place: a line through its breakpoints and one draggable handle per
// breakpoint over a window of samples. The owner gives it the meaning of the values (the
// mapping to a display position, 0 at the bottom and 1 at the top), the breakpoint texts
// and the labelled grid lines that dragged values snap to.
//
// While the window is empty or the plot is under two pixels high nothing can be shown: the
// editor then draws nothing, hides its handles and ignores added points.
class EnvelopeComponent : public juce::Component
{
public:
    using ValueMapping = std::function<double (double)>;
    using TextFunction = std::function<juce::String (int, double)>;

    explicit EnvelopeComponent (Theme& themeToUse);
    ~EnvelopeComponent() override;

    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void setEnvelope (Envelope* envelopeToEdit, ValueMapping newDisplayToValue, ValueMapping newValueToDisplay,
                      TextFunction newValueToText);
    void setVisibleRange (double start, double end);
    void setGridLines (const std::vector<GridLine>& lines);
    void enableSnapToGrid();
    void setSelected (bool shouldBeSelected);
    void setBreakpointSize (int size);
    void setBreakpointColour (const juce::Colour* newColour);
    void setCircularBreakpoints();

    // Adds a breakpoint at a position in this component's coordinates; never snaps.
    void addPoint (juce::Point<int> position);
    // The drag step of handle index, after the handle has moved itself.
    void breakpointMoved (int index, BreakpointComponent& handle);
    // Deletes breakpoint index unless it is the only one.
    void deletePoint (int index);

    void rebuildBreakpoints (Envelope* envelopeToShow);
    void placeBreakpoints();
    double snapToGrid (double value) const;

    int sampleToX (int sample) const;
    int xToSample (int x) const;
    int valueToY (double value) const;
    double yToPosition (int y) const;
    juce::Point<int> pointToPixel (int sample, double value) const;

    // Whether the window and the plot can show anything at all.
    bool canShowPoints() const noexcept;

    // Mapped positions never go beyond this, so two of them can be added or subtracted.
    static constexpr int farOutsideX = 1 << 29;

    bool isSelected() const noexcept { return selected; }
    bool isSnapEnabled() const noexcept { return snapEnabled; }
    int getNumBreakpoints() const noexcept { return breakpoints.size(); }
    BreakpointComponent* getBreakpoint (int index) const noexcept { return breakpoints[index]; }
    const std::vector<GridLine>& getGridLines() const noexcept { return gridLines; }
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleEnd() const noexcept { return visibleEnd; }
    Envelope* getEnvelope() const noexcept { return envelope; }
    juce::String getText (int sample, double value) const { return valueToText (sample, value); }
    double getDisplayPosition (double value) const { return valueToDisplay (value); }
    double getValueAt (double position) const { return displayToValue (position); }

    // Called after every added, moved or deleted breakpoint.
    std::function<void()> onChange = [] {};
    // Called on every mouse event on a handle.
    std::function<void()> onSelect = [] {};

private:
    void centreHandle (BreakpointComponent& handle, int sample, double value) const;
    int clampX (int x) const noexcept;
    int clampY (int y) const noexcept;

    juce::OwnedArray<BreakpointComponent> breakpoints;
    Theme* theme;
    bool selected = false;
    juce::Rectangle<int> plotArea;
    int breakpointSize;
    const juce::Colour* colour;
    int circular = 0;
    std::vector<GridLine> gridLines;
    bool snapEnabled = false;
    Envelope* envelope = nullptr;
    ValueMapping displayToValue = [] (double position) { return position; };
    ValueMapping valueToDisplay = [] (double value) { return value; };
    TextFunction valueToText = [] (int, double value) { return juce::String (value); };
    double visibleStart = 0.0;
    double visibleEnd = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeComponent)
};
