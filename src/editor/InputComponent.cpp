/*
 * Shows an input file's waveform through a thumbnail and lets the user pick a sample range on it
 * with three draggable markers over a zoom-and-pan slider. Loading a file sets the slider's range
 * to the file and its window to one second, then places the selection. Each marker drag converts
 * marker centres to samples through the slider, updates the selection, calls onSelectionChanged
 * and restarts the quality timer; zoom steps re-place the markers and restart the timer only.
 * Until the timer calls back, paint uses the cheap merged waveform. The selection is held in int64
 * fields, while marker positions are ints.
 */
#include "editor/InputComponent.h"

#include "audiofiles/InputFileReaders.h"

#include <limits>

namespace
{
// Edge markers are this many pixels wide; their centre column marks the selection edge.
constexpr int edgeMarkerWidth = 10;
// After a drag or zoom step, the high-quality repaint waits this many milliseconds for another
// step.
constexpr int interactionQualityDelayMs = 100;
// After a resize, the high-quality repaint waits longer than after a drag.
constexpr int resizeQualityDelayMs = 500;

// The smooth drawing only pays off when zoomed in this far (single-precision 0.01 s).
const double smoothSecondsPerPixel = static_cast<double> (0.01f);
}

InputComponent::InputComponent (Theme& themeToUse)
    : startMarker (themeToUse),
      endMarker (themeToUse),
      middleMarker (themeToUse),
      thumbnail (formatManager, thumbnailCache),
      theme (&themeToUse)
{
    // The format manager needs the input readers before the thumbnail is given any file.
    registerInputFormats (formatManager);

    // The zoom slider lies under the markers, which are kept on top of it.
    xySlider.setBounds (getLocalBounds());
    xySlider.onChange = [this] { zoomChanged(); };
    addAndMakeVisible (xySlider);

    startMarker.setAlwaysOnTop (true);
    startMarker.onDrag = [this] { startMarkerMoved(); };
    startMarker.setTooltip ("Start");
    addAndMakeVisible (startMarker);

    endMarker.setAlwaysOnTop (true);
    endMarker.onDrag = [this] { endMarkerMoved(); };
    endMarker.setTooltip ("End");
    addAndMakeVisible (endMarker);

    middleMarker.setAlwaysOnTop (true);
    middleMarker.onDrag = [this] { middleMarkerMoved(); };
    middleMarker.setTooltip ("Move selection. (or hold ALT (or option) key while dragging any of the markers)");
    addAndMakeVisible (middleMarker);

    // When the quality timer calls back, the next paint may choose the smooth drawing.
    qualityTimer.callback = [this]
    {
        highQuality = true;
        repaint();
    };

    // Repaints whenever the thumbnail reports new data; the listener is removed again in the
    // destructor.
    thumbnail.addChangeListener (this);
}

InputComponent::~InputComponent()
{
    // The timer is stopped first so its callback cannot repaint a view that is being destroyed.
    qualityTimer.stopTimer();
    thumbnail.removeChangeListener (this);
}

void InputComponent::enablementChanged()
{
    // A disabled view passes every click through, its children's included.
    const bool enabled = isEnabled();
    setInterceptsMouseClicks (enabled, enabled);
    repaint();
}

void InputComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme->backgroundColor);

    if (thumbnail.getNumChannels() == 0)
    {
        g.setColour (theme->fontDim1Color);
        g.drawFittedText ("Load an audio file by dragging or using the file selector", getLocalBounds(),
                          juce::Justification::centred, 2);
    }

    // The window in seconds comes from the slider's visible centre and width in samples. Example:
    // centre 22050 and width 44100 at 44100 Hz give 0 s to 1 s; over 500 pixels that is 0.002 s
    // per pixel, which is below the limit, so smooth drawing is used once highQuality is set.
    if (sampleRate != 0.0 && getWidth() > 0)
    {
        const int half = xySlider.getVisibleWidth() / 2;
        const double centre = xySlider.getVisibleCentre();
        const double startTime = (centre - half) / sampleRate;
        const double endTime = (centre + half) / sampleRate;
        const double secondsPerPixel = (endTime - startTime) / getWidth();

        g.setColour (theme->gfxMainColor);

        if (highQuality && secondsPerPixel < smoothSecondsPerPixel)
            thumbnail.drawChannelsSmooth (g, getLocalBounds(), startTime, endTime, 1.0f);
        else
            thumbnail.drawChannelsMerged (g, getLocalBounds(), startTime, endTime, 1.0f);
    }

    // While disabled, the waveform is shown without darkening.
    if (isEnabled())
        shadeOutsideSelection (g);
}

void InputComponent::paintOverChildren (juce::Graphics&)
{
}

void InputComponent::modifierKeysChanged (const juce::ModifierKeys&)
{
    // Not passed on to the parent.
}

void InputComponent::resized()
{
    // A resize counts as interaction: drawing stays cheap until the longer delay has passed.
    highQuality = false;
    xySlider.setBounds (getLocalBounds());

    startMarker.setSize (edgeMarkerWidth, getHeight());
    endMarker.setSize (edgeMarkerWidth, getHeight());
    // The middle box is two grid units wide and one high; placeMarkers keeps it on the bottom
    // edge.
    middleMarker.setSize (2 * theme->gridUnit, theme->gridUnit);

    placeMarkers();
    qualityTimer.startTimer (resizeQualityDelayMs);
}

void InputComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &thumbnail)
        repaint();
}

void InputComponent::loadFile (const juce::File& file, juce::int64 newLengthInSamples, double newSampleRate,
                               juce::int64 start, juce::int64 end)
{
    thumbnail.setSourceFile (file);
    showInput (newLengthInSamples, newSampleRate, start, end);
}

void InputComponent::loadFile (const juce::File& file, juce::int64 newLengthInSamples, double newSampleRate)
{
    // Example: at 48000 Hz the selection is 0 to 12000; a file of 5000 samples gets 0 to 4999.
    loadFile (file, newLengthInSamples, newSampleRate, 0, firstQuarterSecondEnd (newLengthInSamples, newSampleRate));
}

void InputComponent::loadFile (const InputFileSource& opened, juce::int64 newLengthInSamples, double newSampleRate,
                               juce::int64 start, juce::int64 end)
{
    // The thumbnail takes ownership of a copy of the opened source.
    thumbnail.setSource (new InputFileSource (opened));
    showInput (newLengthInSamples, newSampleRate, start, end);
}

void InputComponent::loadFile (const InputFileSource& opened, juce::int64 newLengthInSamples, double newSampleRate)
{
    loadFile (opened, newLengthInSamples, newSampleRate, 0, firstQuarterSecondEnd (newLengthInSamples, newSampleRate));
}

juce::int64 InputComponent::firstQuarterSecondEnd (juce::int64 newLengthInSamples, double newSampleRate)
{
    // The product is truncated toward zero. An empty file gives -1 here, which showInput raises to
    // 0.
    const auto quarterSecond = static_cast<juce::int64> (newSampleRate * 0.25);
    return juce::jmin (quarterSecond, newLengthInSamples - 1);
}

void InputComponent::showInput (juce::int64 newLengthInSamples, double newSampleRate, juce::int64 start, juce::int64 end)
{
    sampleRate = newSampleRate;
    lengthInSamples = newLengthInSamples;

    // Even an empty or one-sample file gets a slider range of at least 0..1.
    xySlider.setRange (0.0, static_cast<double> (juce::jmax<juce::int64> (newLengthInSamples - 1, 1)));
    // The window is one second of samples wide and centred on sample 0.
    xySlider.setVisibleWidth (static_cast<int> (newSampleRate));
    xySlider.setVisibleCentre (0);

    // Positions are ints here: a longer file is shown up to the largest one.
    const auto toPosition = [last = newLengthInSamples - 1] (juce::int64 sample)
    {
        // Example: with 1000 samples, a start of 5000 becomes 999 and -3 becomes 0.
        return static_cast<int> (juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), juce::jmin (sample, last)));
    };

    setSelection (toPosition (start), toPosition (end));
    repaint();
}

void InputComponent::setSelection (int start, int end)
{
    // Each end is clamped into the file by itself; the order of start and end is taken as given.
    setStart (start);
    setEnd (end);
    // The edge setters move only their own marker; placeMarkers also sets visibility and places
    // the middle box.
    placeMarkers();
}

void InputComponent::setStart (int start)
{
    start = clampToFile (start);

    // The marker's centre column sits on the sample's x.
    startMarker.setTopLeftPosition (xySlider.sampleToX (start) - startMarker.getWidth() / 2, 0);
    selectionStart = start;
}

void InputComponent::setEnd (int end)
{
    end = clampToFile (end);

    endMarker.setTopLeftPosition (xySlider.sampleToX (end) - endMarker.getWidth() / 2, 0);
    selectionEnd = end;
}

void InputComponent::placeMarkers()
{
    const int sx = xySlider.sampleToX (static_cast<int> (selectionStart));
    const int ex = xySlider.sampleToX (static_cast<int> (selectionEnd));

    startMarker.setTopLeftPosition (sx - startMarker.getWidth() / 2, 0);
    endMarker.setTopLeftPosition (ex - endMarker.getWidth() / 2, 0);

    // Off the view, disabled or not on screen: contains() is false and the marker hides.
    startMarker.setVisible (contains (juce::Point<float> (static_cast<float> (sx), 0.0f)));
    endMarker.setVisible (contains (juce::Point<float> (static_cast<float> (ex), 0.0f)));

    placeMiddleMarker();
}

void InputComponent::placeMiddleMarker()
{
    const int sx = xySlider.sampleToX (static_cast<int> (selectionStart));
    const int ex = xySlider.sampleToX (static_cast<int> (selectionEnd));
    // Example: edges at x 100 and 301 put the box centre at 100 + 201 / 2 = 200.
    const int mx = sx + (ex - sx) / 2;

    // The box sits on the bottom edge, horizontally centred on that midpoint.
    middleMarker.setTopLeftPosition (mx - middleMarker.getWidth() / 2, getHeight() - middleMarker.getHeight());
    middleMarker.setVisible (contains (juce::Point<float> (static_cast<float> (mx), 0.0f)));
}

int InputComponent::clampToFile (int sample) const noexcept
{
    // An empty file still gives the selection 0..0, never a negative position.
    const auto last = static_cast<int> (juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), lengthInSamples - 1));

    if (sample < 0)
        return 0;

    return juce::jmin (sample, last);
}

bool InputComponent::isAltHeld()
{
    // Read from the current modifier state on each drag step, so pressing ALT in mid-drag takes
    // effect at once.
    return juce::ModifierKeys::currentModifiers.isAltDown();
}

int InputComponent::centreOf (const juce::Component& marker) noexcept
{
    // A marker's position means its centre column; for a 10-pixel edge marker this is x + 5.
    return marker.getX() + marker.getWidth() / 2;
}

void InputComponent::startMarkerMoved()
{
    // Each drag step drops to cheap drawing; interactionStep restarts the timer that restores it.
    highQuality = false;
    const bool alt = isAltHeld();

    // Without ALT the start stops one pixel left of the end line.
    if (centreOf (startMarker) >= centreOf (endMarker) && ! alt)
        startMarker.setTopLeftPosition (endMarker.getX() - 1, startMarker.getY());

    const auto old = selectionStart;
    // The marker's centre is turned back into a sample through the slider's current zoom.
    const int s = xySlider.xToSample (centreOf (startMarker));
    selectionStart = s;

    // Dragged left of the file, the start is held at sample 0 and its marker is snapped back
    // there.
    if (s < 0)
    {
        selectionStart = 0;
        startMarker.setTopLeftPosition (xySlider.sampleToX (0) - startMarker.getWidth() / 2, 0);
    }

    // With ALT the end moves by the same number of samples, so the selection keeps its length
    // unless setEnd clamps it at the file's end.
    if (alt)
        setEnd (static_cast<int> (selectionEnd + selectionStart - old));

    interactionStep();
}

void InputComponent::endMarkerMoved()
{
    highQuality = false;
    const bool alt = isAltHeld();

    // Without ALT the end stops one pixel right of the start line.
    if (centreOf (endMarker) <= centreOf (startMarker) && ! alt)
        endMarker.setTopLeftPosition (startMarker.getX() + 1, endMarker.getY());

    const auto old = selectionEnd;
    selectionEnd = xySlider.xToSample (centreOf (endMarker));

    // With ALT the start follows the end by the same sample distance and is clamped into the file
    // by setStart.
    if (alt)
        setStart (static_cast<int> (selectionStart + selectionEnd - old));

    interactionStep();
}

void InputComponent::middleMarkerMoved()
{
    highQuality = false;
    // The dragger may move the box vertically, so it is put back on the bottom edge.
    middleMarker.setTopLeftPosition (middleMarker.getX(), getHeight() - middleMarker.getHeight());

    // The shift is the distance in samples from the selection's current midpoint to the box's
    // centre. Example: a selection of 1000..3000 has its midpoint at 2000; a box now at sample
    // 2500 shifts both edges by 500.
    const juce::int64 mid = selectionStart + (selectionEnd - selectionStart) / 2;
    const juce::int64 delta = xySlider.xToSample (centreOf (middleMarker)) - mid;

    // Each end is clamped by itself: pushed against a file edge the selection shrinks.
    setStart (static_cast<int> (selectionStart + delta));
    setEnd (static_cast<int> (selectionEnd + delta));

    if (onSelectionChanged)
        onSelectionChanged();

    // Unlike interactionStep, this leaves the box where the drag put it instead of re-centring it
    // on the clamped selection.
    qualityTimer.startTimer (interactionQualityDelayMs);
    repaint();
}

void InputComponent::interactionStep()
{
    // Only the middle box is placed again here; the dragged edge marker has already moved itself.
    placeMiddleMarker();

    if (onSelectionChanged)
        onSelectionChanged();

    qualityTimer.startTimer (interactionQualityDelayMs);
    repaint();
}

void InputComponent::zoomChanged()
{
    // Zoom or pan changes the mapping from samples to pixels, so all markers are placed again.
    // onSelectionChanged is not called because the selection itself is unchanged.
    highQuality = false;
    placeMarkers();
    qualityTimer.startTimer (interactionQualityDelayMs);
    repaint();
}

void InputComponent::shadeOutsideSelection (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x99)));

    const int width = getWidth();
    const int height = getHeight();
    const int sc = centreOf (startMarker);
    const int ec = centreOf (endMarker);

    // The selection lies wholly right or left of the window.
    if (sc > width || ec < 0)
    {
        g.fillRect (0, 0, width, height);
        return;
    }

    // The marker lines stay undarkened; an edge outside the window darkens nothing.
    if (contains (juce::Point<int> (sc, startMarker.getY() + startMarker.getHeight() / 2)) && sc > 0)
        g.fillRect (0, 0, sc, height);

    // The right shade starts one pixel after the end line.
    if (contains (juce::Point<int> (ec, endMarker.getY() + endMarker.getHeight() / 2)) && width - ec + 1 > 0)
        g.fillRect (ec + 1, 0, width - ec + 1, height);
}
