/*
 * The chooser is caller-owned, has no parent component, and does not browse file packages as
 * folders.
 */
#include "plugin/SaveChooser.h"

std::unique_ptr<juce::FileChooser> makeSaveChooser (const juce::File& startFile)
{
    return std::make_unique<juce::FileChooser> ("Save as an audio file...", startFile, "*.wav", true, false, nullptr);
}
