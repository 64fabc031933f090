#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

// Pixel-level helpers for the editor's paint tests. Images are ARGB and start fully
// transparent, so every pixel with alpha was painted.
namespace paint_test
{
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter);

// Snapshot of a component together with its children, without a desktop window.
juce::Image snapshot (juce::Component& component);

// Smallest rectangle holding every pixel of the area whose alpha is at least minimumAlpha;
// empty when there is none.
juce::Rectangle<int> paintedBounds (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha = 1);
juce::Rectangle<int> paintedBounds (const juce::Image& image, int minimumAlpha = 1);

// Sum of the alpha of the area's pixels, in pixels of full coverage.
double coverage (const juce::Image& image, juce::Rectangle<int> area);

bool isEmpty (const juce::Image& image, juce::Rectangle<int> area);

// A theme whose text colours are far apart, so that anti-aliased pixels still tell
// which of them painted them.
Theme makePaletteTheme();

// The palette colours (by name) found among the area's pixels with at least the given
// alpha; a pixel far from every palette colour is reported as "other".
std::set<juce::String> coloursIn (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha = 96);

// Whether two images hold the same pixels within the area (for comparing a widget's text
// with the same text drawn directly where it should be).
testing::AssertionResult pixelsMatch (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area);

// Pixel colour as an AARRGGBB integer (unpremultiplied).
juce::uint32 argbAt (const juce::Image& image, int x, int y);
}
