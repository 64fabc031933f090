#pragma once

#include <juce_core/juce_core.h>

// The file into which the result is written just before it is dragged out of the editor:
// "zazirovir.wav" in the folder "ruzaduv/zazirovir" of the documents folder, or a free
// sibling name when that file exists, so earlier drags are never overwritten.
namespace DragOutFile
{
inline constexpr const char* folderPath = "ruzaduv/zazirovir";
inline constexpr const char* fileName = "zazirovir.wav";

juce::File getFolder (const juce::File& documentsFolder);

// Creates the folder when it is missing (a failure is logged, and the caller goes on) and
// returns the first free file name in it.
juce::File prepare (const juce::File& documentsFolder);
}
