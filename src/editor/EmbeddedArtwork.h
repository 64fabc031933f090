#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The logo and the two icons, compiled in as SVG text. Each call builds a fresh drawable;
// null only if the embedded text does not parse.
namespace EmbeddedArtwork
{
std::unique_ptr<juce::Drawable> createLogo();
std::unique_ptr<juce::Drawable> createSaveIcon();
std::unique_ptr<juce::Drawable> createDragIcon();
}
