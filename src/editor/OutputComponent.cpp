/*
 * Shows the extraction result and edits the envelopes over it. setContent keeps the buffers,
 * resets the zoom only for a new selection, and hands each editor its envelope with the mappings
 * that meaningOf picks by editor index. Each zoom slider change moves every editor's visible range
 * and repaints the waveforms drawn beneath them. resized() gives the slider and all editors the
 * same bounds and derives plotArea from the breakpoint size, and paint draws the zero line and
 * both waveforms into that area. Selecting an editor deselects all the others, and double-clicks
 * on the slider add points to the selected one.
 */
#include "editor/OutputComponent.h"

#include "extraction/LevelScale.h"

#include <cmath>
#include <vector>

namespace
{
// What one envelope's values mean on screen: display positions run from 0 at the bottom
// of the plot to 1 at its top.
struct EnvelopeMeaning
{
    // Maps a display position from 0 to 1 to the stored envelope value; each meaning below pairs
    // it with its exact inverse in valueToDisplay.
    EnvelopeComponent::ValueMapping displayToValue;
    EnvelopeComponent::ValueMapping valueToDisplay;
    // Labels a stored value; none of the meanings here uses the int argument.
    EnvelopeComponent::TextFunction valueToText;
    // Placed by stored value, not display position: each label is what valueToText gives at that
    // value, as in the mix meaning, where 0.25 reads 50%.
    std::vector<GridLine> gridLines;
};

juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}

EnvelopeMeaning percentMeaning (const juce::String& suffix)
{
    // Identity mapping: a stored 0.5 sits halfway up and reads 50.0 followed by the suffix.
    return { [] (double p) { return p; },
             [] (double v) { return v; },
             [suffix] (int, double v) { return oneDecimal (v * 100.0) + suffix; },
             { { 1.0, 0.01, "100%" }, { 0.5, 0.01, "50%" }, { 0.0, 0.01, "0%" } } };
}

// Shown upside down: 100% is the stored value 0, all of the part added back.
EnvelopeMeaning invertedPercentMeaning (const juce::String& suffix)
{
    // Display position p stores 1 - p, so the top of the plot (p = 1) stores 0 and reads 100.0%; a
    // stored 0.2 sits at 0.8 and reads 80.0%.
    return { [] (double p) { return 1.0 - p; },
             [] (double v) { return 1.0 - v; },
             [suffix] (int, double v) { return oneDecimal ((1.0 - v) * 100.0) + suffix; },
             { { 0.0, 0.01, "100%" }, { 0.5, 0.01, "50%" }, { 1.0, 0.01, "0%" } } };
}

// The square-root display spreads the low values of the blend.
EnvelopeMeaning mixMeaning()
{
    // Display 0.5 stores 0.25 and reads 50.0% recover, so the lower half of the plot covers only
    // the stored values 0 to 0.25.
    return { [] (double p) { return p * p; },
             [] (double v) { return std::sqrt (v); },
             [] (int, double v) { return oneDecimal (std::sqrt (v) * 100.0) + "% recover"; },
             { { 1.0, 0.01, "100%" }, { 0.25, 0.01, "50%" }, { 0.0, 0.002, "0%" } } };
}

EnvelopeMeaning pitchMeaning()
{
    // Stored values run from -1 at the bottom to +1 at the top: display 0.75 stores 0.5, which
    // reads 75.0% pitch, the display position rather than the stored value.
    return { [] (double p) { return (p - 0.5) * 2.0; },
             [] (double v) { return v * 0.5 + 0.5; },
             [] (int, double v) { return oneDecimal ((v * 0.5 + 0.5) * 100.0) + "% pitch"; },
             { { 1.0, 0.01, "+1" }, { 0.0, 0.01, "0." }, { -1.0, 0.01, "-1" } } };
}

EnvelopeMeaning amplitudeMeaning()
{
    // Grid lines sit at the positions the level scale gives for each decibel value; the -100 dB
    // line is labelled -inf dB.
    const auto at = [] (float decibels) { return static_cast<double> (decibelsToPosition (decibels)); };

    return { [] (double p) { return p; },
             [] (double v) { return v; },
             [] (int, double v)
             {
                 // Stored values are level-scale positions, converted back to decibels only for
                 // the label.
                 return juce::String (positionToDecibels (static_cast<float> (v)), 1) + " dB amplitude";
             },
             { { at (6.0f), 0.01, "+6.0 dB" },
               { at (0.0f), 0.01, "0.0 dB" },
               { at (-6.0f), 0.01, "-6.0 dB" },
               { at (-12.0f), 0.01, "-12. dB" },
               { at (-36.0f), 0.01, "-36. dB" },
               { at (-100.0f), 0.01, "-inf dB" } } };
}

EnvelopeMeaning meaningOf (int editor)
{
    // The cases must follow EditorIndex and the editors array; any index other than the first
    // five, amplitudeEditor included, gets the amplitude meaning.
    switch (editor)
    {
        case OutputComponent::mixEditor:         return mixMeaning();
        case OutputComponent::sensitivityEditor: return percentMeaning ("% sensitivity");
        case OutputComponent::noiseEditor:       return invertedPercentMeaning ("% noise");
        case OutputComponent::tonalEditor:       return invertedPercentMeaning ("% tonality");
        case OutputComponent::pitchEditor:       return pitchMeaning();
        default:                                 return amplitudeMeaning();
    }
}
}

OutputComponent::OutputComponent (Theme& themeToUse)
    : theme (&themeToUse),
      mixEnvelopeComponent (themeToUse),
      sensitivityEnvelopeComponent (themeToUse),
      noiseEnvelopeComponent (themeToUse),
      tonalEnvelopeComponent (themeToUse),
      pitchEnvelopeComponent (themeToUse),
      amplitudeEnvelopeComponent (themeToUse),
      selectedEnvelope (&mixEnvelopeComponent),
      editors { &mixEnvelopeComponent, &sensitivityEnvelopeComponent, &noiseEnvelopeComponent,
                &tonalEnvelopeComponent, &pitchEnvelopeComponent, &amplitudeEnvelopeComponent }
{
    // The slider is added before the editors, so the editors lie above it in z-order.
    zoomSlider.onChange = [this] { zoomChanged(); };
    zoomSlider.onDoubleClick = [this] (const juce::MouseEvent& e) { zoomSliderDoubleClicked (e); };
    addAndMakeVisible (zoomSlider);

    // Colours are handed over by address in editor order, so entry i here must be the colour of
    // editors[i].
    const std::array<const juce::Colour*, numEditors> colours {
        &themeToUse.mixEnvelopeColor,   &themeToUse.sensitivityEnvelopeColor, &themeToUse.noiseEnvelopeColor,
        &themeToUse.tonalEnvelopeColor, &themeToUse.pitchEnvelopeColor,       &themeToUse.amplitudeEnvelopeColor
    };

    for (size_t i = 0; i < editors.size(); ++i)
    {
        // Every editor starts disabled; setContent then enables each one by its flag.
        editors[i]->setEnabled (false);
        editors[i]->setBreakpointColour (colours[i]);

        // The pitch envelope is kept up to date but never shown.
        if (editors[i] != &pitchEnvelopeComponent)
            addAndMakeVisible (editors[i]);
    }

    // The mix editor starts selected, matching the initial selectedEnvelope.
    for (auto* editor : editors)
        editor->setSelected (editor == &mixEnvelopeComponent);
}

OutputComponent::~OutputComponent() = default;

void OutputComponent::resized()
{
    // Example: gridUnit 10 gives breakpoints 11 pixels across.
    const int breakpointSize = theme->gridUnit + 1;
    // Rounded down to even: a height of 101 gives 100.
    const int evenHeight = (getHeight() / 2) * 2;

    zoomSlider.setBounds (0, 0, getWidth(), evenHeight);

    for (auto* editor : editors)
    {
        editor->setBreakpointSize (breakpointSize);

        // Only the pitch and amplitude editors get circular breakpoints; the call is repeated on
        // every resize.
        if (editor == &pitchEnvelopeComponent || editor == &amplitudeEnvelopeComponent)
            editor->setCircularBreakpoints();

        // Continuing the example, the plot area below starts at row 5 and is 100 + 1 - 10 = 91
        // rows tall, inset by half a breakpoint at the top and bottom.
        editor->setBounds (0, 0, getWidth(), evenHeight);
    }

    // The same area that every editor derives from its size, so that the waveforms and
    // the envelopes share their vertical scale.
    plotArea = { 0, breakpointSize / 2, getWidth(), evenHeight + 1 - 2 * (breakpointSize / 2) };
}

void OutputComponent::paint (juce::Graphics& g)
{
    // A disabled view draws nothing at all, not even the zero line.
    if (! isEnabled())
        return;

    g.setColour (theme->outputGraphZeroLineColor);
    // The middle row of the plot: with plotArea y 5 and height 91 it is row 50, truncated from
    // 50.5.
    const auto zeroRow = static_cast<int> (plotArea.getHeight() * 0.5 + plotArea.getY());

    if (plotArea.getWidth() > 0)
        g.drawHorizontalLine (zeroRow, static_cast<float> (plotArea.getX()), static_cast<float> (plotArea.getRight()));

    // The zero line still shows when there is no result.
    if (outputBuffer == nullptr || outputBuffer->getNumSamples() == 0)
        return;

    // The analysed input is drawn first, so the extracted output lies on top of it.
    if (analysedRegionBuffer != nullptr)
    {
        g.setColour (theme->extractionInputWaveformColor);
        drawWaveform (g, *analysedRegionBuffer, plotArea.getY(), plotArea.getWidth(), plotArea.getHeight());
    }

    g.setColour (theme->extractionOutputWaveformColor);
    drawWaveform (g, *outputBuffer, plotArea.getY(), plotArea.getWidth(), plotArea.getHeight());
}

juce::Path OutputComponent::makeWaveformPath (const juce::AudioBuffer<float>& buffer, int channel, int visibleStart,
                                              int visibleWidth, int top, int width, int height)
{
    juce::Path path;
    const int numSamples = buffer.getNumSamples();

    // A start outside the buffer or a channel it lacks gives an empty path, which strokes nothing.
    if (visibleStart < 0 || visibleStart >= numSamples || ! juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return path;

    // Two pixels at each side are kept out of the column count: width 104 gives 100 columns, and
    // with 1000 visible samples each column covers 10.
    const int columns = width - 4;
    const float samplesPerColumn = columns > 0 ? static_cast<float> (visibleWidth) / static_cast<float> (columns) : 0.0f;
    // Full scale reaches to two pixels inside the edges: with top 0 and height 100, mid is 50 and
    // scale 48, so a sample of 1 lands on row 2 and -1 on row 98.
    const float scale = static_cast<float> (height - 4) * 0.5f;
    const auto mid = static_cast<float> (top + height / 2);
    const float* samples = buffer.getReadPointer (channel);

    // A path takes finite coordinates only: rows are held within one plot height beyond the
    // plot on either side, where a line to them still looks as it would unheld, and a NaN
    // sample is drawn as silence.
    const auto plotHeight = static_cast<double> (juce::jmax (0, height));
    const auto lowestRow = static_cast<double> (top) - plotHeight;
    const auto highestRow = static_cast<double> (top) + 2.0 * plotHeight;
    const auto held = [mid, lowestRow, highestRow] (auto row)
    {
        if (std::isnan (row))
            return mid;

        return static_cast<float> (juce::jlimit (lowestRow, highestRow, static_cast<double> (row)));
    };

    // The path starts at x 0 on the first visible sample, so the first column's points join onto
    // it.
    path.startNewSubPath (0.0f, held (mid - samples[visibleStart] * scale));

    float previousMax = 0.0f, previousMin = 0.0f;

    for (int j = 0; j < columns; ++j)
    {
        // Column j starts floor(j * samplesPerColumn) samples past visibleStart: at 10 per column,
        // column 3 starts at visibleStart + 30.
        const auto i = static_cast<int> (static_cast<float> (j) * samplesPerColumn + static_cast<float> (visibleStart));

        // Columns past the buffer's end draw nothing.
        if (i >= numSamples)
            continue;

        float max = samples[i], min = samples[i];
        // Records which extreme changed last while scanning, so the two points below can be drawn
        // in time order.
        bool lastExtremeWasMinimum = false;

        if (samplesPerColumn > 1.0f)
        {
            // Covers the samples after i while k stays below samplesPerColumn: at 10 per column k
            // runs from 1 to 9, so the column spans 10 samples; at 2.5 per column k takes 1 and 2.
            for (int k = 1; static_cast<float> (k) < samplesPerColumn && i + k < numSamples; ++k)
            {
                const float v = samples[i + k];

                if (v > max)
                {
                    max = v;
                    lastExtremeWasMinimum = false;
                }
                else if (v < min)
                {
                    min = v;
                    lastExtremeWasMinimum = true;
                }
            }

            // The later extreme is drawn on the right.
            const float yMax = held (mid - max * scale);
            const float yMin = held (mid - min * scale);
            const auto x = static_cast<float> (j);

            // Each column adds two points half a pixel either side of x, so consecutive columns
            // join into one continuous zigzag rather than separate strokes.
            if (lastExtremeWasMinimum)
            {
                path.lineTo (x - 0.5f, yMax);
                path.lineTo (x + 0.5f, yMin);
            }
            else
            {
                path.lineTo (x - 0.5f, yMin);
                path.lineTo (x + 0.5f, yMax);
            }
        }
        else if (max != previousMax || min != previousMin || j == columns - 1)
        {
            // At one sample or fewer per column, min and max are the same sample; a point is added
            // only where the value changes and at the last column, and the straight segment
            // between points spans each run of equal values.
            const double y = top + height * 0.5 - static_cast<double> (max) * scale;
            path.lineTo (static_cast<float> (j), held (y));
        }

        // Stored for every column, skipped or not, so the comparison above is always with the
        // column just before.
        previousMax = max;
        previousMin = min;
    }

    return path;
}

void OutputComponent::drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& buffer, int top, int width, int height)
{
    // The visible start is truncated to a whole sample, and every channel is drawn over the same
    // rows, overlaid.
    const auto start = static_cast<int> (zoomSlider.getVisibleStart());
    const int visibleWidth = zoomSlider.getVisibleWidth();
    const juce::PathStrokeType stroke (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        g.strokePath (makeWaveformPath (buffer, channel, start, visibleWidth, top, width, height), stroke);
}

void OutputComponent::setContent (const juce::AudioBuffer<float>* newOutputBuffer,
                                  const juce::AudioBuffer<float>* newAnalysedRegionBuffer,
                                  Envelope* mixEnvelope, bool mixEnabled,
                                  Envelope* sensitivityEnvelope, bool sensitivityEnabled,
                                  Envelope* noiseEnvelope, bool noiseEnabled,
                                  Envelope* tonalEnvelope, bool tonalEnabled,
                                  Envelope* pitchEnvelope, bool pitchEnabled,
                                  Envelope* amplitudeEnvelope, bool amplitudeEnabled,
                                  int selectionStart, int selectionEnd)
{
    // Only the pointers are kept: paint reads the buffers directly, so they must stay alive until
    // the next setContent.
    outputBuffer = newOutputBuffer;
    analysedRegionBuffer = newAnalysedRegionBuffer;

    const int numSamples = outputBuffer != nullptr ? outputBuffer->getNumSamples() : 0;
    // The range covers sample indices 0 to numSamples - 1, but never less than 0 to 1: an empty or
    // missing result gives 0 to 1.
    zoomSlider.setRange (0.0, static_cast<double> (juce::jmax (1, numSamples - 1)));

    // A new selection shows the whole result; the same selection keeps the zoom.
    if (zoomSlider.getVisibleWidth() == 0 || selectionStart != lastSelectionStart || selectionEnd != lastSelectionEnd)
    {
        // The selection is recorded only here, so the zoom resets once per new selection; a
        // visible width of 0 also counts as new.
        zoomSlider.setVisibleWidth (numSamples);
        lastSelectionStart = selectionStart;
        lastSelectionEnd = selectionEnd;
    }

    const std::array<Envelope*, numEditors> envelopes { mixEnvelope,   sensitivityEnvelope, noiseEnvelope,
                                                         tonalEnvelope, pitchEnvelope,       amplitudeEnvelope };
    const std::array<bool, numEditors> enabled { mixEnabled,   sensitivityEnabled, noiseEnabled,
                                                 tonalEnabled, pitchEnabled,       amplitudeEnabled };

    for (size_t i = 0; i < editors.size(); ++i)
    {
        auto* editor = editors[i];
        auto meaning = meaningOf (static_cast<int> (i));

        // The callbacks are reassigned on every call; each onSelect captures its own editor.
        editor->onChange = [this] { envelopeEdited(); };
        editor->onSelect = [this, editor] { selectEnvelope (*editor); };
        // Only the three functions are moved out of the meaning; gridLines stays in it and is used
        // two lines down.
        editor->setEnvelope (envelopes[i], std::move (meaning.displayToValue), std::move (meaning.valueToDisplay),
                             std::move (meaning.valueToText));
        // The editors take the same sample window as the waveforms, so each handle lines up with
        // the samples drawn beneath it.
        editor->setVisibleRange (zoomSlider.getVisibleStart(), zoomSlider.getVisibleEnd());
        editor->setGridLines (meaning.gridLines);
        editor->enableSnapToGrid();
        editor->setEnabled (enabled[i]);
    }

    repaint();
}

// These only switch an editor on or off; its envelope and mappings stay as setContent left them.
void OutputComponent::setMixEnvelopeEnabled (bool enabled)
{
    mixEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::setSensitivityEnvelopeEnabled (bool enabled)
{
    sensitivityEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::setNoiseEnvelopeEnabled (bool enabled)
{
    noiseEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::setTonalEnvelopeEnabled (bool enabled)
{
    tonalEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::setPitchEnvelopeEnabled (bool enabled)
{
    pitchEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::setAmplitudeEnvelopeEnabled (bool enabled)
{
    amplitudeEnvelopeComponent.setEnabled (enabled);
}

void OutputComponent::zoomChanged()
{
    // The handles move with the window and the waveforms follow it.
    for (auto* editor : editors)
        editor->setVisibleRange (zoomSlider.getVisibleStart(), zoomSlider.getVisibleEnd());

    repaint();
}

// A disabled selected editor ignores the double-click; otherwise the point goes at the mouse-down
// position, rounded to whole pixels.
void OutputComponent::zoomSliderDoubleClicked (const juce::MouseEvent& e)
{
    // The overlay and the editors share their origin, so the position needs no conversion.
    if (selectedEnvelope->isEnabled())
        selectedEnvelope->addPoint ({ juce::roundToInt (e.mouseDownPosition.x), juce::roundToInt (e.mouseDownPosition.y) });
}

void OutputComponent::selectEnvelope (EnvelopeComponent& editor)
{
    auto* previous = selectedEnvelope;
    // Every editor is cleared, not only the previous one, so after this only the given editor is
    // selected.
    selectedEnvelope->setSelected (false);

    for (auto* other : editors)
        other->setSelected (false);

    editor.setSelected (true);
    selectedEnvelope = &editor;

    // The labels move to the new editor: the old ones must not stay on screen.
    if (previous != &editor)
        repaint();
}

// Forwards every editor's onChange to the one public callback; nothing happens while
// onEnvelopeEdited is empty.
void OutputComponent::envelopeEdited()
{
    if (onEnvelopeEdited)
        onEnvelopeEdited();
}
