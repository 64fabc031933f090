#pragma once

#include "editor/PlainButton.h"

// The input file's button: shows the file's full path, or an invitation to pick one.
class FileButton : public PlainButton
{
public:
    using PlainButton::PlainButton;

    void setFile (const juce::File& file);

    static constexpr const char* noFileText = "Select an audio file";
};
