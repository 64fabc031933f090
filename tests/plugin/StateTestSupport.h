/*
 * Helpers for state round trips. blobOf turns either a processor's getStateInformation or an XML
 * tree wrapped by the framework's copyXmlToBinary into a blob. xmlOf unwraps a blob with
 * getXmlFromBinary, and load feeds a blob or tree to setStateInformation. describe prints every
 * value of an envelope, doubles to 17 significant digits, and setNonDefaultValues fills every
 * field the state carries.
 */
#pragma once

#include "plugin/DevuvuduzavAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace state_testing
{
inline juce::MemoryBlock blobOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Read with the framework's own unwrapping, independent of the processor's.
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void load (juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    // The blob's size is narrowed to int, the type setStateInformation takes.
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

inline void load (juce::AudioProcessor& processor, const juce::XmlElement& xml)
{
    load (processor, blobOf (xml));
}

// 17 significant digits tell any two distinct doubles apart; for example, 0.2 prints as
// 0.20000000000000001.
inline std::string exactly (double value)
{
    std::ostringstream text;
    text << std::setprecision (17) << value;
    return text.str();
}

// Length, range and breakpoints, exactly.
inline std::string describe (const Envelope& envelope)
{
    std::ostringstream text;
    // The length, the range as [min, max], then one (x, y, slope) group per breakpoint.
    text << envelope.getLength() << " [" << exactly (envelope.minValue) << ", " << exactly (envelope.maxValue) << "]";

    for (const auto& segment : envelope.segments)
        text << " (" << segment.x << ", " << exactly (segment.y) << ", " << exactly (segment.slope) << ")";

    return text.str();
}

// Sets every field the state carries to values that differ from the defaults.
inline void setNonDefaultValues (DevuvuduzavAudioProcessor& processor)
{
    // Each envelope gets a different first argument and breakpoint count, so a state that swaps
    // two envelopes shows up. A y of 0.1 / 3.0 has no short decimal form, so describe shows
    // whether it survives a round trip to the last bit.
    processor.editorWidth = 1111;
    processor.editorHeight = 777;
    processor.selectionStart = 100;
    processor.selectionEnd = 2000;
    processor.smoothReleaseEnabled = false;
    processor.stereoOutputEnabled = false;
    processor.mixEnvelope.set (3000, 0.0, 1.0, { { 10, 0.2, 0.5 }, { 2500, 0.7, 0.0 } });
    processor.sensitivityEnvelope.set (3100, 0.0, 1.0, { { 20, 0.3, 0.0 }, { 40, 0.1, 1.0 }, { 900, 0.9, 0.125 } });
    processor.noiseEnvelope.set (3200, 0.0, 1.1, { { 30, 1.05, 0.0 }, { 3100, 0.05, 0.0 } });
    processor.tonalEnvelope.set (3300, 0.0, 1.1, { { 0, 0.1 / 3.0, 0.0 } });
    processor.pitchEnvelope.set (3400, -1.0, 1.0, { { 50, -0.75, 0.0 }, { 60, 0.75, 0.0 } });
    processor.amplitudeEnvelope.set (3500, -1.0, 1.0, { { 70, -0.5, 0.0 }, { 3499, 1.0, 0.0 } });
    processor.mixEnvelopeEnabled = false;
    processor.sensitivityEnvelopeEnabled = false;
    processor.noiseEnvelopeEnabled = true;
    processor.tonalEnvelopeEnabled = true;
    processor.pitchEnvelopeEnabled = true;
    processor.amplitudeEnvelopeEnabled = true;
    processor.level = -6.5;
    processor.playOutputOnChange = false;
}
}
