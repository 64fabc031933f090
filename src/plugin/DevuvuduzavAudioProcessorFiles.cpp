#include "plugin/DevuvuduzavAudioProcessor.h"

#include "plugin/SaveChooser.h"

namespace
{
constexpr int outputStreamBufferSize = 16384;
constexpr int outputBitsPerSample = 24;
}

void DevuvuduzavAudioProcessor::saveOutputToFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! hasInputFile())
        return;

    // Without a result (a new input whose extraction has not finished) there is nothing to
    // write, and an existing file keeps its content.
    const auto output = extractionOutputBuffer;

    if (output.getNumChannels() == 0 || output.getNumSamples() == 0)
        return;

    // The stream would append to an existing file, so the old one goes first; one that
    // cannot be deleted is left as it is rather than written after its end.
    if (file.exists() && ! file.deleteFile())
        return;

    auto stream = std::make_unique<juce::FileOutputStream> (file, outputStreamBufferSize);

    if (! stream->openedOk())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), getInputSampleRate(),
                             juce::AudioChannelSet::canonicalChannelSet (output.getNumChannels()),
                             outputBitsPerSample, {}, 0));

    if (writer == nullptr)
        return;

    // The writer owns the stream from here on.
    stream.release();
    writer->writeFromFloatArrays (output.getArrayOfReadPointers(), output.getNumChannels(), output.getNumSamples());
}

juce::File DevuvuduzavAudioProcessor::getSaveDialogStartFile() const
{
    if (! juce::File::isAbsolutePath (inputFilePath))
        return {};

    return juce::File (inputFilePath).getNonexistentSibling();
}

void DevuvuduzavAudioProcessor::chooseInputFileAndLoad()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select an audio file...", juce::File(),
                                                       getAudioFileWildcard(), true, false, nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { loadChosenInputFile (chooser.getResult()); });
}

void DevuvuduzavAudioProcessor::loadChosenInputFile (const juce::File& file)
{
    // The editor, if one is open, shows the reason; a cancelled dialog has none.
    if (! loadInputFile (file) && inputRefusal.isNotEmpty())
        refusalBroadcaster.sendChangeMessage();
}

void DevuvuduzavAudioProcessor::chooseOutputFileAndSave()
{
    fileChooser = makeSaveChooser (getSaveDialogStartFile());

    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser) { saveOutputToFile (chooser.getResult()); });
}
