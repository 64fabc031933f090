#pragma once

#include "editor/EnvelopeComponent.h"
#include "editor/Theme.h"
#include "editor/XYSlider.h"
#include "extraction/Envelope.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The view of the extraction result: a zero line, the analysed input region and the
// extracted kick drawn over each other, the zoom and pan overlay, and one envelope editor
// per envelope over them (the pitch editor is fed like the others but never shown). One
// editor is selected: its labels show and double-clicks on the view add points to it.
class OutputComponent : public juce::Component
{
public:
    explicit OutputComponent (Theme& themeToUse);
    ~OutputComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows a result with the envelopes it was made with. A new selection shows the whole
    // result; a new result from the same selection keeps the zoom.
    void setContent (const juce::AudioBuffer<float>* newOutputBuffer, const juce::AudioBuffer<float>* newAnalysedRegionBuffer,
                     Envelope* mixEnvelope, bool mixEnabled,
                     Envelope* sensitivityEnvelope, bool sensitivityEnabled,
                     Envelope* noiseEnvelope, bool noiseEnabled,
                     Envelope* tonalEnvelope, bool tonalEnabled,
                     Envelope* pitchEnvelope, bool pitchEnabled,
                     Envelope* amplitudeEnvelope, bool amplitudeEnabled,
                     int selectionStart, int selectionEnd);

    void setMixEnvelopeEnabled (bool enabled);
    void setSensitivityEnvelopeEnabled (bool enabled);
    void setNoiseEnvelopeEnabled (bool enabled);
    void setTonalEnvelopeEnabled (bool enabled);
    void setPitchEnvelopeEnabled (bool enabled);
    void setAmplitudeEnvelopeEnabled (bool enabled);

    // Called after every added, moved or deleted breakpoint in any editor.
    std::function<void()> onEnvelopeEdited;

    // The editors in the envelopes' order: mix, sensitivity, noise, tonal, pitch, amplitude.
    enum EditorIndex
    {
        mixEditor,
        sensitivityEditor,
        noiseEditor,
        tonalEditor,
        pitchEditor,
        amplitudeEditor,
        numEditors
    };

    EnvelopeComponent& getEnvelopeComponent (int index) noexcept { return *editors[static_cast<size_t> (index)]; }
    EnvelopeComponent& getSelectedEnvelopeComponent() noexcept { return *selectedEnvelope; }
    XYSlider& getZoomSlider() noexcept { return zoomSlider; }
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }

    // One channel of a buffer as a path over the window of samples that starts at
    // visibleStart and spans visibleWidth, drawn into columns 0 .. width - 5: per column
    // its extremes when a column covers more than one sample, else a point wherever the
    // value changes.
    static juce::Path makeWaveformPath (const juce::AudioBuffer<float>& buffer, int channel, int visibleStart,
                                        int visibleWidth, int top, int width, int height);

private:
    void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& buffer, int top, int width, int height);
    void zoomChanged();
    void zoomSliderDoubleClicked (const juce::MouseEvent& e);
    void selectEnvelope (EnvelopeComponent& editor);
    void envelopeEdited();

    Theme* theme;
    const juce::AudioBuffer<float>* outputBuffer = nullptr;
    const juce::AudioBuffer<float>* analysedRegionBuffer = nullptr;
    XYSlider zoomSlider;
    EnvelopeComponent mixEnvelopeComponent;
    EnvelopeComponent sensitivityEnvelopeComponent;
    EnvelopeComponent noiseEnvelopeComponent;
    EnvelopeComponent tonalEnvelopeComponent;
    EnvelopeComponent pitchEnvelopeComponent;
    EnvelopeComponent amplitudeEnvelopeComponent;
    EnvelopeComponent* selectedEnvelope;
    juce::Rectangle<int> plotArea;
    int lastSelectionStart = 0;
    int lastSelectionEnd = 0;

    const std::array<EnvelopeComponent*, numEditors> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputComponent)
};
