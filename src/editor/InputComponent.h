#pragma once

#include "audiofiles/InputFileSource.h"
#include "editor/DebouncingTimer.h"
#include "editor/InputMiddleMarkerComponent.h"
#include "editor/InputStartMarkerComponent.h"
#include "editor/ScreenPlacementWatcher.h"
#include "editor/SmoothAudioThumbnail.h"
#include "editor/Theme.h"
#include "editor/XYSlider.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The input view: the input file's waveform with the selection on it. Two edge markers
// and a box on the bottom edge move the selection; the overlay zooms and pans. Outside the
// selection the view is darkened. While the user interacts the fast merged waveform is
// drawn, and a moment after the last step one high-quality repaint follows.
class InputComponent : public juce::Component,
                       public juce::ChangeListener
{
public:
    explicit InputComponent (Theme& themeToUse);
    ~InputComponent() override;

    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Shows a file with the given selection; the window shows its first second.
    void loadFile (const juce::File& file, juce::int64 newLengthInSamples, double newSampleRate,
                   juce::int64 start, juce::int64 end);

    // The same with the first quarter second selected.
    void loadFile (const juce::File& file, juce::int64 newLengthInSamples, double newSampleRate);

    // The same for an input file as it was opened: the overview reads that open file, so it
    // shows what the preview plays even when the path names something else by now.
    void loadFile (const InputFileSource& opened, juce::int64 newLengthInSamples, double newSampleRate,
                   juce::int64 start, juce::int64 end);
    void loadFile (const InputFileSource& opened, juce::int64 newLengthInSamples, double newSampleRate);

    void setSelection (int start, int end);
    void setStart (int start);
    void setEnd (int end);

    int getStart() const noexcept { return static_cast<int> (selectionStart); }
    int getEnd() const noexcept { return static_cast<int> (selectionEnd); }

    // Puts the three markers on the selection and shows those whose line is in the view.
    void placeMarkers();

    // Called after every marker drag step; not on zoom or pan.
    std::function<void()> onSelectionChanged;

    // For the owner's layout checks and for tests.
    InputStartMarkerComponent& getStartMarker() noexcept { return startMarker; }
    InputStartMarkerComponent& getEndMarker() noexcept { return endMarker; }
    InputMiddleMarkerComponent& getMiddleMarker() noexcept { return middleMarker; }
    XYSlider& getZoomSlider() noexcept { return xySlider; }
    const SmoothAudioThumbnail& getThumbnail() const noexcept { return thumbnail; }
    bool isHighQuality() const noexcept { return highQuality; }

private:
    static juce::int64 firstQuarterSecondEnd (juce::int64 newLengthInSamples, double newSampleRate);
    // Takes the length, the rate and the selection of a file just given to the thumbnail.
    void showInput (juce::int64 newLengthInSamples, double newSampleRate, juce::int64 start, juce::int64 end);

    void placeMiddleMarker();
    void startMarkerMoved();
    void endMarkerMoved();
    void middleMarkerMoved();
    void zoomChanged();
    void interactionStep();
    void shadeOutsideSelection (juce::Graphics& g);

    int clampToFile (int sample) const noexcept;
    static bool isAltHeld();
    static int centreOf (const juce::Component& marker) noexcept;

    juce::int64 selectionStart = 0;
    juce::int64 selectionEnd = 0;
    InputStartMarkerComponent startMarker;
    InputStartMarkerComponent endMarker;
    InputMiddleMarkerComponent middleMarker;
    XYSlider xySlider;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    SmoothAudioThumbnail thumbnail;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    Theme* theme;
    bool highQuality = true;
    DebouncingTimer qualityTimer;

    // Markers placed while the view is off screen are hidden; they are placed again as soon
    // as the view, or anything it lies in, reaches the screen, moves or resizes.
    ScreenPlacementWatcher placementWatcher { *this, [this] { placeMarkers(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputComponent)
};
