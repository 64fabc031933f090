/*
 * Labels the button with an existing file's full path, else noFileText.
 */
#include "editor/FileButton.h"

void FileButton::setFile (const juce::File& file)
{
    setButtonText (file.exists() ? file.getFullPathName() : juce::String (noFileText));
}
