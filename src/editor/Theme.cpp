/*
 * Creates the theme's typeface on first request from the compiled-in font data and keeps it in the
 * record.
 */
#include "editor/Theme.h"

#include "BinaryData.h"

juce::Typeface::Ptr Theme::getThemeTypeface()
{
    if (typeface == nullptr)
        typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::InterRegular_otf,
                                                           static_cast<size_t> (BinaryData::InterRegular_otfSize));

    return typeface;
}
