#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A reader source that stops delivering samples at a section end (the end of the
// selection) instead of at the end of the file. The rest of a block past the section end
// is silent; the read position still advances by whole blocks.
class SectionableAudioFormatReaderSource : public juce::AudioFormatReaderSource
{
public:
    SectionableAudioFormatReaderSource (juce::AudioFormatReader* sourceReader, bool deleteReaderWhenThisIsDeleted);

    juce::int64 getSectionEnd() const noexcept { return sectionEnd; }
    void setSectionEnd (juce::int64 newSectionEnd) noexcept { sectionEnd = newSectionEnd; }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    // In reader samples; 0 (nothing to play) until a section is set.
    juce::int64 sectionEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionableAudioFormatReaderSource)
};
