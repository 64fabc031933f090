#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's look in one record: layout sizes, two debugging switches, the colour
// palette and the text typeface. The editor owns one; widgets and views either point at
// it or take a copy when they are built. Copies share the typeface object.
struct Theme
{
    int margin = 9;
    int gridUnit = 9;
    int gap = 4;
    int fontSizeMain = 36;
    int defaultWidth = 990;
    int defaultHeight = 504;
    int minimumWidth = 693;
    int minimumHeight = 414;
    float graphSizeFactor = 0.2f;
    bool baselineGrid = false;
    bool componentBounds = false;

    juce::Colour backgroundColor { 0xff000000 };
    juce::Colour fontMainColor { 0xffffffff };
    juce::Colour fontDim1Color { 0xff909090 };
    juce::Colour fontDim2Color { 0xff262626 };
    juce::Colour fontDim3Color { 0xff242424 };
    juce::Colour separatorColor { 0xff1f1f1f };
    juce::Colour fontErrorColor { 0xffff0000 };
    juce::Colour gfxMainColor { 0xffcacaca };
    juce::Colour gfxDim1Color { 0xff262626 };
    juce::Colour gfxDim2Color { 0xff171717 };
    juce::Colour accent1Color { 0xffcd5c5c };
    juce::Colour accent2Color { 0xffffff00 };
    juce::Colour mixEnvelopeColor { 0xff04cb8f };
    juce::Colour sensitivityEnvelopeColor { 0xff0008ca };
    juce::Colour noiseEnvelopeColor { 0xfffc979c };
    juce::Colour tonalEnvelopeColor { 0xffcd3f02 };
    juce::Colour pitchEnvelopeColor { 0xffffff00 };
    juce::Colour amplitudeEnvelopeColor { 0xffffffff };
    juce::Colour envelopeLineColor { 0x99696969 };
    juce::Colour extractionInputWaveformColor { 0x33808080 };
    juce::Colour extractionOutputWaveformColor { 0x99b2b2b2 };
    juce::Colour outputGraphZeroLineColor { 0x80ffff00 };

    // Made on first request; the reference-counted pointer makes copies share it.
    juce::Typeface::Ptr typeface;

    // Returns the text typeface (Inter Regular, compiled in), creating it in this record
    // when it holds none yet.
    juce::Typeface::Ptr getThemeTypeface();
};
