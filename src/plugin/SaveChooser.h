#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The save dialog's chooser: WAV files, starting at the given file, the platform's own dialog.
std::unique_ptr<juce::FileChooser> makeSaveChooser (const juce::File& startFile);
