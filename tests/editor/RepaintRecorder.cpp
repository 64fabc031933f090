/*
 * Records where repaints land inside the recorder by putting a cached image on it that the
 * framework tells of each invalidation, whole or partial. A whole invalidation is stored as the
 * recorder's local bounds and a partial one as its own area. Tests read the list back or check
 * coverage with repaintedAll.
 */
#include "RepaintRecorder.h"

class RepaintRecorder::Recorder : public juce::CachedComponentImage
{
public:
    explicit Recorder (RepaintRecorder& ownerToUse) : owner (ownerToUse) {}

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        owner.repainted.add (owner.getLocalBounds());
        // Returning true lets the repaint carry on up to the parent as usual, so recording never
        // swallows a redraw.
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        owner.repainted.add (area);
        return true;
    }

    void releaseResources() override {}

private:
    RepaintRecorder& owner;
};

RepaintRecorder::RepaintRecorder (juce::Component& contentToShow)
    : content (contentToShow)
{
    setCachedComponentImage (new Recorder (*this));
    addAndMakeVisible (content);
    setSize (content.getWidth(), content.getHeight());
    // Repaints reach the cached image only while the component is visible.
    setVisible (true);
    // Cleared last, so the repaints caused by adding, sizing and showing the content are not
    // counted against the test.
    clear();
}

RepaintRecorder::~RepaintRecorder()
{
    // The content is only referenced, so it is detached here and left to whoever owns it.
    removeChildComponent (&content);
}

void RepaintRecorder::resized()
{
    content.setBounds (getLocalBounds());
}

void RepaintRecorder::clear()
{
    repainted.clear();
}

testing::AssertionResult RepaintRecorder::repaintedAll (juce::Rectangle<int> area) const
{
    juce::RectangleList<int> missing (area);
    // Whatever stays after taking away every recorded rectangle was never repainted; for example,
    // area 0,0,10,10 minus a recorded 0,0,10,5 leaves 0,5,10,5.
    missing.subtract (repainted);

    if (missing.isEmpty())
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "not repainted: " << missing.getBounds().toString()
                                       << " of " << area.toString() << "; repainted: " << repainted.getBounds().toString();
}
