/*
 * Builds drawables from SVG text compiled into BinaryData: each block is read as UTF-8 of its
 * stated size, parsed as XML and turned into a drawable, or an empty pointer when parsing fails.
 */
#include "editor/EmbeddedArtwork.h"

#include "BinaryData.h"

namespace
{
std::unique_ptr<juce::Drawable> createFromSvgData (const char* data, int size)
{
    const auto svgText = juce::String::fromUTF8 (data, size);

    if (auto svg = juce::XmlDocument::parse (svgText))
        return juce::Drawable::createFromSVG (*svg);

    return {};
}
}

namespace EmbeddedArtwork
{
std::unique_ptr<juce::Drawable> createLogo()
{
    return createFromSvgData (BinaryData::logo_svg, BinaryData::logo_svgSize);
}

std::unique_ptr<juce::Drawable> createSaveIcon()
{
    return createFromSvgData (BinaryData::save_svg, BinaryData::save_svgSize);
}

std::unique_ptr<juce::Drawable> createDragIcon()
{
    return createFromSvgData (BinaryData::drag_svg, BinaryData::drag_svgSize);
}
}
