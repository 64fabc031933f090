#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A reader source that stops delivering samples at a section end (the end of the
// selection) instead of at the end of the file. The rest of a block past the section end
// is silent; the read position still advances by whole blocks. Samples leave it finite and
// within sampleLimit.
class SectionableAudioFormatReaderSource : public juce::AudioFormatReaderSource
{
public:
    SectionableAudioFormatReaderSource (juce::AudioFormatReader* sourceReader, bool deleteReaderWhenThisIsDeleted);

    juce::int64 getSectionEnd() const noexcept { return sectionEnd; }
    void setSectionEnd (juce::int64 newSectionEnd) noexcept { sectionEnd = newSectionEnd; }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // 2^20 (+120 dB over full scale): far beyond any real recording, yet the preview's
    // resampler, whose filters and interpolation reach a few times their input, stays
    // far from the largest float, and so does a host squaring the output for a meter.
    static constexpr float sampleLimit = 1048576.0f;

private:
    // In reader samples; 0 (nothing to play) until a section is set.
    juce::int64 sectionEnd = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionableAudioFormatReaderSource)
};
