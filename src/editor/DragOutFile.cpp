/*
 * Builds the drag-out path under a given documents folder; a folder that cannot be created is only
 * logged, and a file in it is still returned.
 */
#include "editor/DragOutFile.h"

namespace DragOutFile
{
juce::File getFolder (const juce::File& documentsFolder)
{
    return documentsFolder.getChildFile (folderPath);
}

juce::File prepare (const juce::File& documentsFolder)
{
    const auto folder = getFolder (documentsFolder);

    if (! folder.isDirectory() && folder.createDirectory().failed())
        juce::Logger::writeToLog ("Failed to create directory.");

    return folder.getChildFile (fileName).getNonexistentSibling();
}
}
