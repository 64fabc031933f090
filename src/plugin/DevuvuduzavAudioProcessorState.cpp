#include "plugin/DevuvuduzavAudioProcessor.h"

#include "plugin/StateBlob.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

const juce::String DevuvuduzavAudioProcessor::badStateMessage (
    "Preset is in a bad state and causes an error when trying to load.");

namespace
{
// A required element is missing: the state cannot be applied any further.
struct MissingElement : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The first child with exactly this tag (the framework's lookup ignores case).
const juce::XmlElement* findChild (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName() == tag)
            return child;

    return nullptr;
}

const juce::XmlElement& getRequired (const juce::XmlElement& parent, const juce::String& tag)
{
    if (auto* child = findChild (parent, tag))
        return *child;

    throw MissingElement (tag.toStdString());
}

const juce::Identifier valueAttribute ("value");

int readInt (const juce::XmlElement& element)
{
    return element.getIntAttribute (valueAttribute);
}

bool readBool (const juce::XmlElement& element)
{
    return element.getBoolAttribute (valueAttribute);
}

juce::String readString (const juce::XmlElement& element)
{
    return element.getStringAttribute (valueAttribute);
}

// The leading integer of a text: optional white space, an optional sign, then digits; a
// text that does not start with a number gives 0. Saturates beyond the int range.
int readLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = static_cast<juce::int64> (std::numeric_limits<int>::max()) + 1;
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (limit, value * 10 + static_cast<juce::int64> (*p - '0'));

    return static_cast<int> (juce::jlimit (static_cast<juce::int64> (std::numeric_limits<int>::min()),
                                           static_cast<juce::int64> (std::numeric_limits<int>::max()),
                                           negative ? -value : value));
}

// "nan" reads as a number, but is none: it counts as text that is no number, which gives 0.
double readFiniteOrZero (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}

// The gain box's range: nothing else can write a level, and a state cannot ask for more
// gain than the box allows (an infinite level would turn the kick into infinities).
constexpr double lowestLevel = -12.0;
constexpr double highestLevel = 6.0;

double readLevel (const juce::XmlElement& element)
{
    return juce::jlimit (lowestLevel, highestLevel, readFiniteOrZero (element.getStringAttribute (valueAttribute)));
}

// Only an absolute path to a regular file is opened: a relative path would depend on the
// host's working directory, and opening a named pipe or a device can block for ever.
bool isOpenableInputPath (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}
}

//==============================================================================
void DevuvuduzavAudioProcessor::addValueChild (juce::XmlElement& parent, const juce::String& tag, bool value)
{
    parent.createNewChildElement (tag)->setAttribute (valueAttribute, value ? 1 : 0);
}

void DevuvuduzavAudioProcessor::addValueChild (juce::XmlElement& parent, const juce::String& tag, double value)
{
    parent.createNewChildElement (tag)->setAttribute (valueAttribute, value);
}

void DevuvuduzavAudioProcessor::addValueChild (juce::XmlElement& parent, const juce::String& tag, int value)
{
    parent.createNewChildElement (tag)->setAttribute (valueAttribute, value);
}

void DevuvuduzavAudioProcessor::addValueChild (juce::XmlElement& parent, const juce::String& tag,
                                               const juce::String& value)
{
    parent.createNewChildElement (tag)->setAttribute (valueAttribute, value);
}

void DevuvuduzavAudioProcessor::writeEnvelope (juce::XmlElement& element, const Envelope& envelope)
{
    addValueChild (element, "LENGTH", envelope.getLength());

    auto* segments = element.createNewChildElement ("SEGMENTS");

    for (const auto& segment : envelope.segments)
    {
        auto* child = segments->createNewChildElement ("SEGMENT");
        child->setAttribute ("x", segment.x);
        child->setAttribute ("y", segment.y);
        child->setAttribute ("slope", segment.slope);
    }
}

std::vector<EnvelopeSegment> DevuvuduzavAudioProcessor::readEnvelopeSegments (const juce::XmlElement& element)
{
    std::vector<EnvelopeSegment> list;

    if (auto* segments = findChild (element, "SEGMENTS"))
    {
        // Every child element counts, whatever its tag; text between them does not.
        for (auto* child = segments->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            if (child->isTextElement())
                continue;

            list.push_back ({ readLeadingInt (child->getStringAttribute ("x")),
                              readFiniteOrZero (child->getStringAttribute ("y")),
                              readFiniteOrZero (child->getStringAttribute ("slope")) });
        }
    }

    return list;
}

//==============================================================================
void DevuvuduzavAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state ("PARAMETERS");

    addValueChild (state, "EDITORWIDTH", editorWidth);
    addValueChild (state, "EDITORHEIGHT", editorHeight);
    addValueChild (state, "INPUTFILEPATH", inputFilePath);
    addValueChild (state, "LASTSAMPLERATE", lastSampleRate);
    addValueChild (state, "KICKEXTRACTED", extractionOutputBuffer.getNumChannels() > 0);
    addValueChild (state, "SLIDERSTARTSAMPLE", selectionStart);
    addValueChild (state, "SLIDERENDSAMPLE", selectionEnd);
    addValueChild (state, "SMOOTHRELEASEENABLED", smoothReleaseEnabled);
    addValueChild (state, "STEREOOUTPUTENABLED", stereoOutputEnabled);
    writeEnvelope (*state.createNewChildElement ("MIX-ENVELOPE"), mixEnvelope);
    addValueChild (state, "MIX-ENVELOPE-ENABLED", mixEnvelopeEnabled);
    writeEnvelope (*state.createNewChildElement ("SENSITIVITY-ENVELOPE"), sensitivityEnvelope);
    addValueChild (state, "SENSITIVITY-ENVELOPE-ENABLED", sensitivityEnvelopeEnabled);
    writeEnvelope (*state.createNewChildElement ("NOISE-ENVELOPE"), noiseEnvelope);
    addValueChild (state, "NOISE-ENVELOPE-ENABLED", noiseEnvelopeEnabled);
    writeEnvelope (*state.createNewChildElement ("TONAL-ENVELOPE"), tonalEnvelope);
    addValueChild (state, "TONAL-ENVELOPE-ENABLED", tonalEnvelopeEnabled);
    writeEnvelope (*state.createNewChildElement ("PITCH-ENVELOPE"), pitchEnvelope);
    addValueChild (state, "PITCH-ENVELOPE-ENABLED", pitchEnvelopeEnabled);
    writeEnvelope (*state.createNewChildElement ("AMPLITUDE-ENVELOPE"), amplitudeEnvelope);
    addValueChild (state, "AMPLITUDE-ENVELOPE-ENABLED", amplitudeEnvelopeEnabled);
    addValueChild (state, "LEVEL", level);
    addValueChild (state, "PLAYOUTPUTONCHANGE", playOutputOnChange);

    copyXmlToBinary (state, destData);
}

void DevuvuduzavAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = parseStateBlob (data, sizeInBytes);

    if (state == nullptr || state->getTagName() != "PARAMETERS")
        return;

    try
    {
        applyState (*state);
        stateBroadcaster.sendChangeMessage();
        startExtraction();
    }
    catch (const std::exception&)
    {
        // What was applied before the fault stays.
        stateErrorMessage = badStateMessage;
    }
}

void DevuvuduzavAudioProcessor::applyState (const juce::XmlElement& state)
{
    const auto* width = findChild (state, "EDITORWIDTH");
    const auto* height = findChild (state, "EDITORHEIGHT");
    editorWidth = width != nullptr ? readInt (*width) : 0;
    editorHeight = height != nullptr ? readInt (*height) : 0;

    const auto path = readString (getRequired (state, "INPUTFILEPATH"));

    // A file that cannot be opened leaves the previous input in place; the load goes on.
    if (path.isNotEmpty() && isOpenableInputPath (path))
        loadInputFile (juce::File (path));

    // After the file: its load suspends only for its own swap, not while it decodes.
    const ProcessingSuspension::Scope suspended (suspension);

    selectionStart = readInt (getRequired (state, "SLIDERSTARTSAMPLE"));
    selectionEnd = readInt (getRequired (state, "SLIDERENDSAMPLE"));
    smoothReleaseEnabled = readBool (getRequired (state, "SMOOTHRELEASEENABLED"));
    stereoOutputEnabled = readBool (getRequired (state, "STEREOOUTPUTENABLED"));

    // Written for reference only: the host's rate is the one that counts.
    getRequired (state, "LASTSAMPLERATE");

    // The envelope is replaced only once it has been read whole.
    auto readEnvelope = [&state] (const char* tag, double minValue, double maxValue, Envelope& envelope)
    {
        const auto& element = getRequired (state, tag);
        const auto length = readInt (getRequired (element, "LENGTH"));
        getRequired (element, "SEGMENTS");

        if (length > maximumStateEnvelopeLength)
            throw std::length_error ("envelope too long");

        Envelope loaded;
        loaded.set (length, minValue, maxValue, readEnvelopeSegments (element));
        envelope = std::move (loaded);
    };

    readEnvelope ("MIX-ENVELOPE", 0.0, 1.0, mixEnvelope);
    mixEnvelopeEnabled = readBool (getRequired (state, "MIX-ENVELOPE-ENABLED"));
    readEnvelope ("SENSITIVITY-ENVELOPE", 0.0, 1.0, sensitivityEnvelope);
    sensitivityEnvelopeEnabled = readBool (getRequired (state, "SENSITIVITY-ENVELOPE-ENABLED"));
    readEnvelope ("NOISE-ENVELOPE", 0.0, 1.1, noiseEnvelope);
    noiseEnvelopeEnabled = readBool (getRequired (state, "NOISE-ENVELOPE-ENABLED"));
    readEnvelope ("TONAL-ENVELOPE", 0.0, 1.1, tonalEnvelope);
    tonalEnvelopeEnabled = readBool (getRequired (state, "TONAL-ENVELOPE-ENABLED"));

    if (findChild (state, "PITCH-ENVELOPE") != nullptr)
    {
        readEnvelope ("PITCH-ENVELOPE", -1.0, 1.0, pitchEnvelope);
        pitchEnvelopeEnabled = readBool (getRequired (state, "PITCH-ENVELOPE-ENABLED"));
    }

    if (findChild (state, "AMPLITUDE-ENVELOPE") != nullptr)
    {
        readEnvelope ("AMPLITUDE-ENVELOPE", -1.0, 1.0, amplitudeEnvelope);
        amplitudeEnvelopeEnabled = readBool (getRequired (state, "AMPLITUDE-ENVELOPE-ENABLED"));
    }

    if (const auto* levelElement = findChild (state, "LEVEL"))
        level = readLevel (*levelElement);

    playOutputOnChange = readBool (getRequired (state, "PLAYOUTPUTONCHANGE"));
}
