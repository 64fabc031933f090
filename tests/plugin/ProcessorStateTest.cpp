/*
 * Tests how DevuvuduzavAudioProcessor writes and reads its saved state: the blob's byte layout and
 * one-line XML text, the order and form of its children, and round trips of every field. They also
 * cover how the loader treats missing, malformed, out-of-range or hostile input. Most tests save a
 * source processor through state_testing and edit the parsed XML with childOf, removeChild,
 * setValue or replaceMixEnvelope, then load the result into a fresh processor.
 * appliedFieldsInOrder lists the fields a load applies, in the order it applies them. With it a
 * test can say how far a failed load got and compare each field with a reference or a default
 * processor. Tests that open a kick file wait for the extraction engine to go idle before checking
 * its result.
 */
#include "PluginTestSupport.h"
#include "StateTestSupport.h"

#include "extraction/LevelScale.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// The children of PARAMETERS in the order a default state writes them; the tag sequence of a saved
// default state must equal this list exactly.
const char* const stateTags[] = {
    "EDITORWIDTH", "EDITORHEIGHT", "INPUTFILEPATH", "LASTSAMPLERATE", "KICKEXTRACTED", "SLIDERSTARTSAMPLE",
    "SLIDERENDSAMPLE", "SMOOTHRELEASEENABLED", "STEREOOUTPUTENABLED", "MIX-ENVELOPE", "MIX-ENVELOPE-ENABLED",
    "SENSITIVITY-ENVELOPE", "SENSITIVITY-ENVELOPE-ENABLED", "NOISE-ENVELOPE", "NOISE-ENVELOPE-ENABLED",
    "TONAL-ENVELOPE", "TONAL-ENVELOPE-ENABLED", "PITCH-ENVELOPE", "PITCH-ENVELOPE-ENABLED", "AMPLITUDE-ENVELOPE",
    "AMPLITUDE-ENVELOPE-ENABLED", "LEVEL", "PLAYOUTPUTONCHANGE",
};

// Same order as the envelope tags and the range table used below, so index e names the same
// envelope throughout this file.
std::vector<const Envelope*> envelopesOf (const DevuvuduzavAudioProcessor& p)
{
    return { &p.mixEnvelope, &p.sensitivityEnvelope, &p.noiseEnvelope,
             &p.tonalEnvelope, &p.pitchEnvelope, &p.amplitudeEnvelope };
}

// Length and breakpoints, exactly; not the range, which the loader supplies.
std::string breakpointsOf (const Envelope& envelope)
{
    // With a length of 1000 and one breakpoint at x 5, the text reads "1000 (5, y, slope)", with y
    // and slope in state_testing::exactly's form. Two envelopes compare equal only if the length
    // and every breakpoint match.
    std::string text = std::to_string (envelope.getLength());

    for (const auto& segment : envelope.segments)
        text += " (" + std::to_string (segment.x) + ", " + state_testing::exactly (segment.y) + ", "
                + state_testing::exactly (segment.slope) + ")";

    return text;
}

// The fields a state applies, in the order it applies them.
struct Probe
{
    // Used in failure messages and matched against the keptFields names by plain string
    // comparison.
    const char* name;
    std::function<std::string (const DevuvuduzavAudioProcessor&)> read;
};

// Built once on first use and shared. A probe's index is what the missing-element test counts as
// fieldsApplied. Editor size, input path and host rate are not probed here; tests check them
// separately.
const std::vector<Probe>& appliedFieldsInOrder()
{
    using P = const DevuvuduzavAudioProcessor&;
    static const std::vector<Probe> probes {
        { "selectionStart", [] (P p) { return std::to_string (p.selectionStart); } },
        { "selectionEnd", [] (P p) { return std::to_string (p.selectionEnd); } },
        { "smoothReleaseEnabled", [] (P p) { return std::to_string (p.smoothReleaseEnabled); } },
        { "stereoOutputEnabled", [] (P p) { return std::to_string (p.stereoOutputEnabled); } },
        { "mixEnvelope", [] (P p) { return state_testing::describe (p.mixEnvelope); } },
        { "mixEnvelopeEnabled", [] (P p) { return std::to_string (p.mixEnvelopeEnabled); } },
        { "sensitivityEnvelope", [] (P p) { return state_testing::describe (p.sensitivityEnvelope); } },
        { "sensitivityEnvelopeEnabled", [] (P p) { return std::to_string (p.sensitivityEnvelopeEnabled); } },
        { "noiseEnvelope", [] (P p) { return state_testing::describe (p.noiseEnvelope); } },
        { "noiseEnvelopeEnabled", [] (P p) { return std::to_string (p.noiseEnvelopeEnabled); } },
        { "tonalEnvelope", [] (P p) { return state_testing::describe (p.tonalEnvelope); } },
        { "tonalEnvelopeEnabled", [] (P p) { return std::to_string (p.tonalEnvelopeEnabled); } },
        { "pitchEnvelope", [] (P p) { return state_testing::describe (p.pitchEnvelope); } },
        { "pitchEnvelopeEnabled", [] (P p) { return std::to_string (p.pitchEnvelopeEnabled); } },
        { "amplitudeEnvelope", [] (P p) { return state_testing::describe (p.amplitudeEnvelope); } },
        { "amplitudeEnvelopeEnabled", [] (P p) { return std::to_string (p.amplitudeEnvelopeEnabled); } },
        { "level", [] (P p) { return state_testing::exactly (p.level); } },
        { "playOutputOnChange", [] (P p) { return std::to_string (p.playOutputOnChange); } },
    };
    return probes;
}

// Searches direct children only, so an envelope's LENGTH or SEGMENTS must be looked up from the
// envelope element, not from the root.
juce::XmlElement* childOf (juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            return child;

    return nullptr;
}

// ASSERT_NE inside a void helper returns only from this helper. The calling test records the
// failure and carries on.
void removeChild (juce::XmlElement& parent, const juce::String& tag)
{
    auto* child = childOf (parent, tag);
    ASSERT_NE (child, nullptr) << tag;
    parent.removeChildElement (child, true);
}

// Changes only the value attribute; the element must already exist, as it does for every tag a
// saved state writes.
void setValue (juce::XmlElement& parent, const juce::String& tag, const juce::String& value)
{
    auto* child = childOf (parent, tag);
    ASSERT_NE (child, nullptr) << tag;
    child->setAttribute ("value", value);
}

// The mix envelope of a state replaced by one with the given length text and segments.
juce::XmlElement& replaceMixEnvelope (juce::XmlElement& state, const juce::String& length)
{
    // Assumes the state has a MIX-ENVELOPE child. Its old children are dropped, and LENGTH then
    // SEGMENTS are created in that order. The caller fills the new, empty SEGMENTS element that is
    // returned.
    auto* envelope = childOf (state, "MIX-ENVELOPE");
    envelope->deleteAllChildElements();
    envelope->createNewChildElement ("LENGTH")->setAttribute ("value", length);
    return *envelope->createNewChildElement ("SEGMENTS");
}

class ProcessorStateTest : public ::testing::Test
{
protected:
    // The full state of a processor with every field away from its default.
    std::unique_ptr<juce::XmlElement> makeNonDefaultState()
    {
        DevuvuduzavAudioProcessor source;
        state_testing::setNonDefaultValues (source);
        return state_testing::xmlOf (state_testing::blobOf (source));
    }

    std::unique_ptr<juce::XmlElement> makeDefaultState()
    {
        DevuvuduzavAudioProcessor source;
        return state_testing::xmlOf (state_testing::blobOf (source));
    }

    // Counts the state broadcaster's messages that arrive within a short pump.
    int countStateMessagesAfterPump (plugin_testing::ChangeCounter& counter)
    {
        // Pumps the message loop for 50 ms so any asynchronous state message can arrive; a result
        // of 0 means none came within that window.
        testing_support::runMessageLoopFor (50);
        return counter.getCount();
    }

    // Holds the kick files and the named pipe the tests create.
    testing_support::TemporaryFolder folder;
};
}

TEST_F (ProcessorStateTest, DefaultStateHasTheWrappedSingleLineLayout)
{
    DevuvuduzavAudioProcessor processor;
    const auto blob = state_testing::blobOf (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // The blob is four magic bytes, a 32-bit little-endian count, the XML text and a terminating
    // zero byte. A count of 1000 gives 4 + 4 + 1000 + 1 = 1009 bytes, which is why the count is
    // compared with size - 9 and the text starts at byte 8.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    const auto count = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (count, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (bytes + 8, blob.getSize() - 9);
    // rfind from position 0 can only match at the start, so this is a prefix check. The
    // declaration and the root tag are separated by a single space.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>", 0), 0u) << text.substr (0, 80);
    // The whole state sits on one line, with no line breaks, tabs or indentation spaces.
    EXPECT_EQ (text.find_first_of ("\r\n\t"), std::string::npos);
    EXPECT_EQ (text.find ("  "), std::string::npos);
    EXPECT_EQ (text.substr (text.size() - 13), "</PARAMETERS>");
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    // Breakpoints keep their attribute order and the value texts' forms.
    EXPECT_NE (text.find ("<MIX-ENVELOPE><LENGTH value=\"44100\"/><SEGMENTS><SEGMENT x=\"0\" y=\"1.0\" slope=\"0.0\"/>"),
               std::string::npos);
    EXPECT_NE (text.find ("<SEGMENT x=\"543\" y=\"0.54\" slope=\"0.0\"/>"), std::string::npos);
    EXPECT_NE (text.find ("<LASTSAMPLERATE value=\"44100.0\"/>"), std::string::npos);

    // The blob replaces whatever the block held.
    juce::MemoryBlock reused (100000, true);
    processor.getStateInformation (reused);
    EXPECT_EQ (reused, blob);
}

TEST_F (ProcessorStateTest, DefaultStateHoldsTheChildrenInOrderWithTheirValueTexts)
{
    DevuvuduzavAudioProcessor processor;
    const auto xml = state_testing::xmlOf (state_testing::blobOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // The root carries no attributes; every field lives in a child element.
    EXPECT_EQ (xml->getNumAttributes(), 0);

    std::vector<juce::String> tags;
    for (auto* child : xml->getChildIterator())
        tags.push_back (child->getTagName());
    EXPECT_EQ (tags, std::vector<juce::String> (std::begin (stateTags), std::end (stateTags)));

    const std::pair<const char*, const char*> values[] = {
        { "EDITORWIDTH", "0" },
        { "EDITORHEIGHT", "0" },
        { "INPUTFILEPATH", "" },
        { "LASTSAMPLERATE", "44100.0" },
        { "KICKEXTRACTED", "0" },
        { "SLIDERSTARTSAMPLE", "0" },
        { "SLIDERENDSAMPLE", "0" },
        { "SMOOTHRELEASEENABLED", "1" },
        { "STEREOOUTPUTENABLED", "1" },
        { "MIX-ENVELOPE-ENABLED", "1" },
        { "SENSITIVITY-ENVELOPE-ENABLED", "1" },
        { "NOISE-ENVELOPE-ENABLED", "0" },
        { "TONAL-ENVELOPE-ENABLED", "0" },
        { "PITCH-ENVELOPE-ENABLED", "0" },
        { "AMPLITUDE-ENVELOPE-ENABLED", "0" },
        { "LEVEL", "0.0" },
        { "PLAYOUTPUTONCHANGE", "1" },
    };

    // Each plain field is an element with exactly one attribute, named value, and no children.
    // Booleans are written as 1 or 0, and doubles keep a decimal point, as in 44100.0.
    for (const auto& [tag, value] : values)
    {
        SCOPED_TRACE (tag);
        auto* element = childOf (*xml, tag);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getNumAttributes(), 1);
        EXPECT_EQ (element->getAttributeName (0), "value");
        EXPECT_EQ (element->getStringAttribute ("value"), value);
        EXPECT_EQ (element->getNumChildElements(), 0);
    }

    // Each envelope: its length and one breakpoint per segment, in the envelope's order.
    const char* envelopeTags[] = { "MIX-ENVELOPE", "SENSITIVITY-ENVELOPE", "NOISE-ENVELOPE",
                                   "TONAL-ENVELOPE", "PITCH-ENVELOPE", "AMPLITUDE-ENVELOPE" };
    const auto envelopes = envelopesOf (processor);

    for (size_t e = 0; e < envelopes.size(); ++e)
    {
        SCOPED_TRACE (envelopeTags[e]);
        auto* element = childOf (*xml, envelopeTags[e]);
        ASSERT_NE (element, nullptr);
        // Each envelope has exactly two children, LENGTH then SEGMENTS, and every default envelope
        // has a length of 44100.
        ASSERT_EQ (element->getNumChildElements(), 2);
        EXPECT_EQ (element->getChildElement (0)->getTagName(), "LENGTH");
        EXPECT_EQ (element->getChildElement (0)->getStringAttribute ("value"), "44100");
        auto* segments = element->getChildElement (1);
        EXPECT_EQ (segments->getTagName(), "SEGMENTS");
        ASSERT_EQ (segments->getNumChildElements(), static_cast<int> (envelopes[e]->segments.size()));

        for (int i = 0; i < segments->getNumChildElements(); ++i)
        {
            const auto* segment = segments->getChildElement (i);
            const auto& expected = envelopes[e]->segments[static_cast<size_t> (i)];
            EXPECT_EQ (segment->getTagName(), "SEGMENT");
            // Attributes must be in the order x, y, slope and parse back to the envelope's own
            // values. EXPECT_EQ on doubles requires the written text to round-trip exactly.
            ASSERT_EQ (segment->getNumAttributes(), 3);
            EXPECT_EQ (segment->getAttributeName (0), "x");
            EXPECT_EQ (segment->getAttributeName (1), "y");
            EXPECT_EQ (segment->getAttributeName (2), "slope");
            EXPECT_EQ (segment->getIntAttribute ("x"), expected.x);
            EXPECT_EQ (segment->getDoubleAttribute ("y"), expected.y);
            EXPECT_EQ (segment->getDoubleAttribute ("slope"), expected.slope);
        }
    }

    // The unity level's single-precision value survives the text.
    const auto* amplitude = childOf (*xml, "AMPLITUDE-ENVELOPE")->getChildElement (1)->getChildElement (0);
    // The first amplitude breakpoint's y must equal the float position for 0 dB widened to double,
    // so the text keeps enough digits for that float.
    EXPECT_EQ (amplitude->getDoubleAttribute ("y"), static_cast<double> (decibelsToPosition (0.0f)));
}

TEST_F (ProcessorStateTest, DefaultStateLoadsBackIdenticallyWithTheLoadersRanges)
{
    DevuvuduzavAudioProcessor source, loaded;
    const auto blob = state_testing::blobOf (source);

    // The counter is attached before the load so that a state message sent during the load is
    // counted.
    plugin_testing::ChangeCounter stateMessages (loaded.stateBroadcaster);
    state_testing::load (loaded, blob);

    // Saving the loaded processor must reproduce the source blob byte for byte.
    EXPECT_EQ (state_testing::blobOf (loaded), blob);
    EXPECT_TRUE (loaded.stateErrorMessage.isEmpty());
    EXPECT_FALSE (loaded.isSuspended());
    // Waits up to 2000 ms for at least one state message, since the message may arrive
    // asynchronously.
    EXPECT_TRUE (stateMessages.waitForMoreThan (0, 2000));

    const auto sourceEnvelopes = envelopesOf (source);
    const auto loadedEnvelopes = envelopesOf (loaded);
    // In envelopesOf order: mix and sensitivity 0 to 1, noise and tonal 0 to 1.1, pitch and
    // amplitude -1 to 1. Ranges are not in the XML, so a match shows that the loader sets them.
    const std::pair<double, double> ranges[] = { { 0.0, 1.0 }, { 0.0, 1.0 }, { 0.0, 1.1 },
                                                 { 0.0, 1.1 }, { -1.0, 1.0 }, { -1.0, 1.0 } };

    for (size_t e = 0; e < loadedEnvelopes.size(); ++e)
    {
        SCOPED_TRACE (e);
        EXPECT_EQ (loadedEnvelopes[e]->getLength(), sourceEnvelopes[e]->getLength());
        ASSERT_EQ (loadedEnvelopes[e]->segments.size(), sourceEnvelopes[e]->segments.size());

        for (size_t i = 0; i < loadedEnvelopes[e]->segments.size(); ++i)
        {
            EXPECT_EQ (loadedEnvelopes[e]->segments[i].x, sourceEnvelopes[e]->segments[i].x);
            EXPECT_EQ (loadedEnvelopes[e]->segments[i].y, sourceEnvelopes[e]->segments[i].y);
            EXPECT_EQ (loadedEnvelopes[e]->segments[i].slope, sourceEnvelopes[e]->segments[i].slope);
        }

        // The values table is not written to the state, so equal tables show that the loader
        // renders them from the loaded breakpoints.
        EXPECT_EQ (loadedEnvelopes[e]->values, sourceEnvelopes[e]->values);
        EXPECT_EQ (loadedEnvelopes[e]->minValue, ranges[e].first);
        EXPECT_EQ (loadedEnvelopes[e]->maxValue, ranges[e].second);
    }
}

TEST_F (ProcessorStateTest, EveryFieldAndAnEscapedPathSurviveARoundTrip)
{
    // A name with every character the XML text must escape, and one outside ASCII.
    const auto file = plugin_testing::writeKickFile (folder, juce::CharPointer_UTF8 ("kick & \"snare\" <1> 'b\xc3\xa9'.wav"),
                                                     48000.0);
    DevuvuduzavAudioProcessor source;
    // Loading the file first gives the source a real input path. setNonDefaultValues then moves
    // every applied field away from its default, including the editor size of 1111 by 777 checked
    // below.
    ASSERT_TRUE (plugin_testing::loadAndWaitForResult (source, file));
    state_testing::setNonDefaultValues (source);
    const auto blob = state_testing::blobOf (source);

    DevuvuduzavAudioProcessor loaded;
    state_testing::load (loaded, blob);

    EXPECT_TRUE (loaded.stateErrorMessage.isEmpty());
    // The path full of XML-special characters comes back unchanged, and hasInputFile shows the
    // loader opened it.
    EXPECT_EQ (loaded.inputFilePath, file.getFullPathName());
    EXPECT_TRUE (loaded.hasInputFile());
    EXPECT_EQ (loaded.editorWidth, 1111);
    EXPECT_EQ (loaded.editorHeight, 777);

    for (const auto& probe : appliedFieldsInOrder())
        EXPECT_EQ (probe.read (loaded), probe.read (source)) << probe.name;

    // Read back, the state is the one written, except that no kick is extracted yet.
    auto written = state_testing::xmlOf (blob);
    auto reread = state_testing::xmlOf (state_testing::blobOf (loaded));
    ASSERT_NE (reread, nullptr);
    // The source had extracted a kick, so it wrote 1. The loaded processor has not extracted yet,
    // so this one child is dropped from both states before they are compared.
    EXPECT_EQ (childOf (*written, "KICKEXTRACTED")->getStringAttribute ("value"), "1");
    removeChild (*written, "KICKEXTRACTED");
    removeChild (*reread, "KICKEXTRACTED");
    // Passing false for ignoreOrderOfAttributes makes attribute order count as well.
    EXPECT_TRUE (reread->isEquivalentTo (written.get(), false));
}

TEST_F (ProcessorStateTest, MissingOptionalElementsKeepTheCurrentValues)
{
    DevuvuduzavAudioProcessor reference;
    // The reference holds what a full non-default state applies. Each field is compared either
    // with it or with a fresh default processor.
    state_testing::load (reference, *makeNonDefaultState());

    struct Case
    {
        const char* name;
        std::vector<const char*> removed;
        std::vector<const char*> keptFields;
    };

    const Case cases[] = {
        { "no pitch or amplitude envelopes",
          { "PITCH-ENVELOPE", "PITCH-ENVELOPE-ENABLED", "AMPLITUDE-ENVELOPE", "AMPLITUDE-ENVELOPE-ENABLED" },
          { "pitchEnvelope", "pitchEnvelopeEnabled", "amplitudeEnvelope", "amplitudeEnvelopeEnabled" } },
        // Without its envelope, an enabled flag is not read.
        { "flags without their envelopes", { "PITCH-ENVELOPE", "AMPLITUDE-ENVELOPE" },
          { "pitchEnvelope", "pitchEnvelopeEnabled", "amplitudeEnvelope", "amplitudeEnvelopeEnabled" } },
        { "no level", { "LEVEL" }, { "level" } },
        { "no editor size", { "EDITORWIDTH", "EDITORHEIGHT" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = makeNonDefaultState();
        for (auto* tag : c.removed)
            removeChild (*state, tag);

        DevuvuduzavAudioProcessor defaults, processor;
        // A size away from both the default 0 and the state's 1111 by 777. It shows that an absent
        // size resets to 0 rather than keeping 500 by 400.
        processor.editorWidth = 500;
        processor.editorHeight = 400;
        plugin_testing::ChangeCounter stateMessages (processor.stateBroadcaster);
        state_testing::load (processor, *state);

        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        EXPECT_TRUE (stateMessages.waitForMoreThan (0, 2000));

        for (const auto& probe : appliedFieldsInOrder())
        {
            // A field listed in keptFields must still hold its prior value, which for a fresh
            // processor is the default. Every other field must match the reference.
            const bool kept = std::find_if (c.keptFields.begin(), c.keptFields.end(),
                                            [&probe] (const char* name) { return juce::String (name) == probe.name; })
                              != c.keptFields.end();
            EXPECT_EQ (probe.read (processor), probe.read (kept ? defaults : reference)) << probe.name;
        }

        // An absent editor size means the editor's default size.
        const bool sizeRemoved = juce::String (c.removed.front()) == "EDITORWIDTH";
        EXPECT_EQ (processor.editorWidth, sizeRemoved ? 0 : 1111);
        EXPECT_EQ (processor.editorHeight, sizeRemoved ? 0 : 777);
    }
}

TEST_F (ProcessorStateTest, AMissingRequiredElementStopsTheLoadWhereItIsRead)
{
    DevuvuduzavAudioProcessor reference;
    state_testing::load (reference, *makeNonDefaultState());
    ASSERT_TRUE (reference.stateErrorMessage.isEmpty());

    struct Case
    {
        const char* element;
        const char* inner; // a child of the element, or none
        // How many leading probes of appliedFieldsInOrder the load applies before it reaches the
        // missing element.
        size_t fieldsApplied;
    };

    // INPUTFILEPATH and SLIDERSTARTSAMPLE fail before any probed field is applied, so 0. A missing
    // SLIDERENDSAMPLE leaves only selectionStart, so 1. LASTSAMPLERATE is read after
    // stereoOutputEnabled, so 4. A missing envelope or either of its children stops before that
    // envelope, as in MIX-ENVELOPE/LENGTH, which also gives 4. LEVEL is optional, so a missing
    // PLAYOUTPUTONCHANGE leaves 17 of the 18 probes applied.
    const Case cases[] = {
        { "INPUTFILEPATH", nullptr, 0 },
        { "SLIDERSTARTSAMPLE", nullptr, 0 },
        { "SLIDERENDSAMPLE", nullptr, 1 },
        { "SMOOTHRELEASEENABLED", nullptr, 2 },
        { "STEREOOUTPUTENABLED", nullptr, 3 },
        { "LASTSAMPLERATE", nullptr, 4 },
        { "MIX-ENVELOPE", nullptr, 4 },
        { "MIX-ENVELOPE", "LENGTH", 4 },
        { "MIX-ENVELOPE", "SEGMENTS", 4 },
        { "MIX-ENVELOPE-ENABLED", nullptr, 5 },
        { "SENSITIVITY-ENVELOPE", nullptr, 6 },
        { "SENSITIVITY-ENVELOPE-ENABLED", nullptr, 7 },
        { "NOISE-ENVELOPE", "LENGTH", 8 },
        { "NOISE-ENVELOPE-ENABLED", nullptr, 9 },
        { "TONAL-ENVELOPE", "SEGMENTS", 10 },
        { "TONAL-ENVELOPE-ENABLED", nullptr, 11 },
        { "PITCH-ENVELOPE", "LENGTH", 12 },
        { "PITCH-ENVELOPE-ENABLED", nullptr, 13 },
        { "AMPLITUDE-ENVELOPE", "SEGMENTS", 14 },
        { "AMPLITUDE-ENVELOPE-ENABLED", nullptr, 15 },
        { "PLAYOUTPUTONCHANGE", nullptr, 17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.element) + (c.inner != nullptr ? juce::String ("/") + c.inner : juce::String()));
        auto state = makeNonDefaultState();

        if (c.inner != nullptr)
            removeChild (*childOf (*state, c.element), c.inner);
        else
            removeChild (*state, c.element);

        DevuvuduzavAudioProcessor defaults, processor;
        plugin_testing::ChangeCounter stateMessages (processor.stateBroadcaster);
        state_testing::load (processor, *state);

        // A failed load sets this fixed message, leaves the processor unsuspended and sends no
        // state message.
        EXPECT_EQ (processor.stateErrorMessage, "Preset is in a bad state and causes an error when trying to load.");
        EXPECT_FALSE (processor.isSuspended());
        EXPECT_EQ (countStateMessagesAfterPump (stateMessages), 0);
        // The editor size is read before any required element, so it holds the state's 1111 even
        // when the load fails at the first field.
        EXPECT_EQ (processor.editorWidth, 1111); // read before the fault

        const auto& probes = appliedFieldsInOrder();

        // The first fieldsApplied probes must match the reference and the rest a default
        // processor, so any field applied out of order shows up here.
        for (size_t i = 0; i < probes.size(); ++i)
            EXPECT_EQ (probes[i].read (processor), probes[i].read (i < c.fieldsApplied ? reference : defaults))
                << probes[i].name << (i < c.fieldsApplied ? " should have been applied" : " should be untouched");
    }
}

TEST_F (ProcessorStateTest, AMissingSelectionEndLeavesTheLoadedFileAndItsOwnSelection)
{
    const auto file = plugin_testing::writeKickFile (folder, "take.wav", 48000.0);
    auto state = makeDefaultState();
    // Only the path, the start and smooth release differ from the defaults, and the end is
    // removed. The load therefore opens the file, applies the start and then fails at the end.
    setValue (*state, "INPUTFILEPATH", file.getFullPathName());
    setValue (*state, "SLIDERSTARTSAMPLE", "1234");
    setValue (*state, "SMOOTHRELEASEENABLED", "0");
    removeChild (*state, "SLIDERENDSAMPLE");

    DevuvuduzavAudioProcessor processor;
    plugin_testing::ChangeCounter stateMessages (processor.stateBroadcaster);
    plugin_testing::ChangeCounter results (processor.resultBroadcaster);
    state_testing::load (processor, *state);

    EXPECT_EQ (processor.stateErrorMessage, "Preset is in a bad state and causes an error when trying to load.");
    EXPECT_EQ (processor.inputFilePath, file.getFullPathName());
    EXPECT_TRUE (processor.hasInputFile());
    EXPECT_EQ (processor.selectionStart, 1234);
    // At 48 kHz, 150 ms is 0.150 × 48000 = 7200 samples. This is the selection the file load set,
    // not one from the state.
    EXPECT_EQ (processor.selectionEnd, 7200); // the file's first 150 ms
    // True is the default, so the state's 0, which comes after the missing end, was never applied.
    EXPECT_TRUE (processor.smoothReleaseEnabled);

    // The file load rescaled the envelopes for 48 kHz; nothing of the state's replaced them.
    std::vector<int> mixPositions;
    for (const auto& segment : processor.mixEnvelope.segments)
        mixPositions.push_back (segment.x);
    // These are the positions the 48 kHz file load gave the default breakpoints.
    EXPECT_EQ (mixPositions, (std::vector<int> { 0, 1103, 2255, 3360 }));

    // The file load announced itself and asked for its own extraction.
    EXPECT_EQ (countStateMessagesAfterPump (stateMessages), 1);
    // Waits for the extraction result that the file load requested.
    EXPECT_TRUE (results.waitForMoreThan (0));
}

TEST_F (ProcessorStateTest, EnvelopeLengthTextsAreReadAsIntsWithinTheBound)
{
    // The largest LENGTH a state may give; one more fails the whole state.
    const int bound = DevuvuduzavAudioProcessor::maximumStateEnvelopeLength;

    struct Case
    {
        juce::String length;
        int expectedLength; // 0: the state must fail
        std::vector<int> expectedPositions;
    };

    // Lengths are read as ints. Text that is no number, empty text and negative values give 1,
    // "12.7" gives 12, and leading spaces are skipped. Positions are then held within the table:
    // with length 1 both breakpoints land at 0, and with length 8 the one at 10 lands at 7, the
    // last index.
    const Case cases[] = {
        { "abc", 1, { 0, 0 } },
        { "", 1, { 0, 0 } },
        { "-20", 1, { 0, 0 } },
        { "12.7", 12, { 5, 10 } },
        { "  300", 300, { 5, 10 } },
        { "8", 8, { 5, 7 } },
        { juce::String (bound), bound, { 5, 10 } },
        { juce::String (bound + 1), 0, {} },
        { "2147483647", 0, {} },
        { "99999999999", 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("LENGTH \"" + c.length + "\"");
        auto state = makeDefaultState();
        auto& segments = replaceMixEnvelope (*state, c.length);
        segments.createNewChildElement ("SEGMENT")->setAttribute ("x", 5);
        segments.createNewChildElement ("SEGMENT")->setAttribute ("x", 10);

        DevuvuduzavAudioProcessor defaults, processor;
        state_testing::load (processor, *state);

        if (c.expectedLength == 0)
        {
            // A rejected length leaves the mix envelope exactly as a fresh processor holds it.
            EXPECT_EQ (processor.stateErrorMessage, DevuvuduzavAudioProcessor::badStateMessage);
            EXPECT_EQ (state_testing::describe (processor.mixEnvelope), state_testing::describe (defaults.mixEnvelope));
            continue;
        }

        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        EXPECT_EQ (processor.mixEnvelope.getLength(), c.expectedLength);
        std::vector<int> positions;
        for (const auto& segment : processor.mixEnvelope.segments)
            positions.push_back (segment.x);
        EXPECT_EQ (positions, c.expectedPositions);
    }
}

TEST_F (ProcessorStateTest, BreakpointAttributesAreReadLeniently)
{
    struct Case
    {
        const char* tag;
        std::vector<std::pair<const char*, const char*>> attributes;
        EnvelopeSegment expected;
    };

    const Case cases[] = {
        { "SEGMENT", { { "x", "12.7" }, { "y", "0.25" }, { "slope", "0.5" } }, { 12, 0.25, 0.5 } },
        { "SEGMENT", { { "x", " 40" }, { "y", " 0.5" } }, { 40, 0.5, 0.0 } },
        { "SEGMENT", { { "x", "+41" } }, { 41, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "1e3" } }, { 1, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "99999999999" } }, { 999, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "-99999999999" } }, { 0, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "abc" }, { "y", "abc" }, { "slope", "abc" } }, { 0, 0.0, 0.0 } },
        { "SEGMENT", {}, { 0, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "-3" }, { "y", "-2" }, { "slope", "-1" } }, { 0, 0.0, 0.0 } },
        { "SEGMENT", { { "x", "999999" }, { "y", "7" }, { "slope", "2" } }, { 999, 1.0, 1.0 } },
        { "SEGMENT", { { "y", "inf" } }, { 0, 1.0, 0.0 } },
        { "SEGMENT", { { "y", "-inf" } }, { 0, 0.0, 0.0 } },
        // Not a number, and so read as 0 like any other text that is no number.
        { "SEGMENT", { { "y", "nan" }, { "slope", "NaN" } }, { 0, 0.0, 0.0 } },
        // Any child of "SEGMENTS" is a breakpoint, whatever its tag.
        { "POINT", { { "x", "7" }, { "y", "0.75" } }, { 7, 0.75, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag + juce::String (" ") + juce::String (c.attributes.empty() ? "" : c.attributes[0].second));
        auto state = makeDefaultState();
        auto& segments = replaceMixEnvelope (*state, "1000");
        // A text node among the breakpoints must be skipped, so the single element added next
        // stays the only segment.
        segments.addTextElement ("text between breakpoints is no breakpoint");
        auto* segment = segments.createNewChildElement (c.tag);
        for (const auto& [name, value] : c.attributes)
            segment->setAttribute (name, value);

        DevuvuduzavAudioProcessor processor;
        state_testing::load (processor, *state);

        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        ASSERT_EQ (processor.mixEnvelope.segments.size(), 1u);
        const auto& loaded = processor.mixEnvelope.segments.front();
        EXPECT_EQ (loaded.x, c.expected.x);
        EXPECT_EQ (loaded.y, c.expected.y);
        EXPECT_EQ (loaded.slope, c.expected.slope);
        // The rendered table must hold the breakpoint's held y at its held x.
        EXPECT_EQ (processor.mixEnvelope.values.at (static_cast<size_t> (loaded.x)), c.expected.y);
    }
}

TEST_F (ProcessorStateTest, LevelsOutsideTheGainBoxRangeAreLimitedToIt)
{
    // Levels are held to -12 through 6. Text that is no number, nan included, reads as 0.
    const std::pair<const char*, double> cases[] = {
        { "-3.25", -3.25 }, { "6", 6.0 }, { "-12", -12.0 }, { "40", 6.0 },     { "-80", -12.0 },
        { "1e300", 6.0 },   { "inf", 6.0 }, { "-inf", -12.0 }, { "nan", 0.0 }, { "abc", 0.0 },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        auto state = makeDefaultState();
        setValue (*state, "LEVEL", text);

        DevuvuduzavAudioProcessor processor;
        // 1.5 differs from every expected result, so each case shows that the load set the level
        // rather than kept it.
        processor.level = 1.5;
        state_testing::load (processor, *state);

        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        EXPECT_EQ (processor.level, expected);
    }
}

TEST_F (ProcessorStateTest, TheSavedHostRateIsNotUsed)
{
    auto state = makeDefaultState();
    setValue (*state, "LASTSAMPLERATE", "48000.0");

    DevuvuduzavAudioProcessor processor;
    // The host rate comes from prepareToPlay. The state's 48000 must not replace it, and the next
    // save writes 96000.0.
    processor.prepareToPlay (96000.0, 512);
    state_testing::load (processor, *state);

    EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
    EXPECT_EQ (processor.lastSampleRate, 96000.0);
    EXPECT_EQ (state_testing::xmlOf (state_testing::blobOf (processor))->getChildByName ("LASTSAMPLERATE")->getStringAttribute ("value"),
               "96000.0");
    // Pairs with the prepareToPlay call above.
    processor.releaseResources();
}

TEST_F (ProcessorStateTest, BlobsThatAreNoStateAreIgnoredSilently)
{
    // blobOf on XML wraps it in the same layout, so validText is this state's text without its
    // 8-byte header and trailing zero.
    const auto validBlob = state_testing::blobOf (*makeNonDefaultState());

    // Writes the magic bytes, the given count as a little-endian int and the text, with no
    // trailing zero. The count may differ from the text's real size.
    auto wrapText = [] (const std::string& text, juce::uint32 count)
    {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (count));
        out.write (text.data(), text.size());
        out.flush();
        return blob;
    };
    auto wrap = [&wrapText] (const std::string& text) { return wrapText (text, static_cast<juce::uint32> (text.size())); };

    const std::string validText (static_cast<const char*> (validBlob.getData()) + 8, validBlob.getSize() - 9);

    // A valid state with extra content inserted just after the root's start tag.
    auto withInsert = [&validText, &wrap] (const std::string& insert)
    {
        auto text = validText;
        // 12 is the length of "<PARAMETERS>", so the insert lands right after the root's start
        // tag.
        const auto at = text.find ("<PARAMETERS>") + 12;
        return wrap (text.insert (at, insert));
    };

    // 100000 levels of A, all opened and then all closed.
    std::string deepNesting;
    for (int i = 0; i < 100000; ++i)
        deepNesting += "<A>";
    for (int i = 0; i < 100000; ++i)
        deepNesting += "</A>";

    // One A that is never closed, then 50000 A elements, each with an entity reference that is not
    // ended before the closing tag.
    std::string skippedClosingTags = "<A>";
    for (int i = 0; i < 50000; ++i)
        skippedClosingTags += "<A>&x</A>;";

    // A well-formed state under another root. Its LEVEL of 3.0 would change the level if the root
    // were accepted.
    auto withRoot = [] (const char* root)
    {
        juce::XmlElement xml (root);
        xml.createNewChildElement ("LEVEL")->setAttribute ("value", 3.0);
        return state_testing::blobOf (xml);
    };

    juce::MemoryBlock wrongMagic (validBlob);
    // Changes only the fourth magic byte; the rest is a valid state.
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    // Drops the 13-character closing root tag and ends inside an attribute value, partway through
    // a character.
    juce::MemoryBlock cutInsideACharacter = wrap (validText.substr (0, validText.size() - 13) + "<B v=\"\xe2\x82");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (validBlob.getData(), 8) },
        { "another first word", wrongMagic },
        { "a count of 0", wrapText (validText, 0) },
        { "a negative count", wrapText (validText, 0x80000000u) },
        { "a count that cuts the text short", wrapText (validText, static_cast<juce::uint32> (validText.size() / 2)) },
        { "no XML", wrap ("just some text") },
        { "bytes", juce::MemoryBlock ("\x56\x43\x32\x21\xff\xff\x00\x00\x01\x02\x03", 11) },
        { "another root", withRoot ("STATE") },
        { "the root in other letters", withRoot ("parameters") },
        { "a character cut short", cutInsideACharacter },
        { "invalid UTF-8", withInsert ("<B v=\"\xff\xfe\"/>") },
        { "elements nested 100000 deep", withInsert (deepNesting) },
        { "closing tags hidden in an entity", withInsert (skippedClosingTags) },
        { "a recursive entity",
          wrap ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY e \"x&e;\">]><PARAMETERS><LEVEL value=\"&e;\"/>"
                "</PARAMETERS>") },
        { "an entity cut short", withInsert ("<B v=\"&#x") },
    };

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        DevuvuduzavAudioProcessor processor;
        // A level away from the default, so the saved state differs from a default one and any
        // change to it would show.
        processor.level = 1.5;
        const auto before = state_testing::blobOf (processor);
        plugin_testing::ChangeCounter stateMessages (processor.stateBroadcaster);

        state_testing::load (processor, blob);

        // The state must be byte for byte as before, with no error message, no suspension and no
        // state message.
        EXPECT_EQ (state_testing::blobOf (processor), before);
        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        EXPECT_FALSE (processor.isSuspended());
        EXPECT_EQ (countStateMessagesAfterPump (stateMessages), 0);
    }

    // Nesting within reason, comments and escapes do not stop a state from loading.
    DevuvuduzavAudioProcessor processor;
    // Nesting, a comment and escapes inserted after the root tag are passed over, and the
    // non-default level -6.5 still applies.
    state_testing::load (processor, withInsert ("<!-- note --><A><B><C><D><E t='&lt;&#233;&#xe9;'/></D></C></B></A>"));
    EXPECT_EQ (processor.level, -6.5);
}

TEST_F (ProcessorStateTest, ACountLargerThanTheDataReadsTheDataPresent)
{
    auto blob = state_testing::blobOf (*makeNonDefaultState());
    // Overwrites the count, the second 32-bit word, with four times the blob's size, stored
    // little-endian. The loader must read only the text actually present.
    static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (blob.getSize() * 4));

    DevuvuduzavAudioProcessor reference, processor;
    state_testing::load (reference, *makeNonDefaultState());
    state_testing::load (processor, blob);

    EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
    EXPECT_EQ (state_testing::blobOf (processor), state_testing::blobOf (reference));
}

TEST_F (ProcessorStateTest, PathsThatCannotBeOpenedSafelyAreNotOpened)
{
    const auto kick = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0);
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    // Relative paths now resolve to the written kick file, so their refusal cannot be put down to
    // a missing file.
    folder.getFolder().setAsCurrentWorkingDirectory();

    const char* paths[] = { "kick.wav", "./kick.wav", "/dev/zero" };

    for (auto* path : paths)
    {
        SCOPED_TRACE (path);
        auto state = makeNonDefaultState();
        setValue (*state, "INPUTFILEPATH", path);

        DevuvuduzavAudioProcessor processor;
        state_testing::load (processor, *state);

        EXPECT_FALSE (processor.hasInputFile());
        // A refused path is cleared, not kept, while the rest of the state, such as the
        // non-default level -6.5, still loads.
        EXPECT_TRUE (processor.inputFilePath.isEmpty());
        EXPECT_TRUE (processor.stateErrorMessage.isEmpty()); // the rest still applies
        EXPECT_EQ (processor.level, -6.5);
    }

    // Restores the working directory for the tests that follow.
    previousDirectory.setAsCurrentWorkingDirectory();
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (ProcessorStateTest, APathToANamedPipeDoesNotBlockTheLoad)
{
    const auto pipe = folder.getFile ("pipe.wav");
    // Opening a named pipe for reading blocks until some process opens it for writing.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Should the load open the pipe and wait for a writer, this thread comes along after a
    // while and unblocks it, so that the test ends and reports it.
    std::atomic<bool> loadReturned { false }, hadToUnblock { false };
    std::thread unblocker ([&]
    {
        // Waits up to 300 × 10 ms = 3 s for the load to return.
        for (int i = 0; i < 300 && ! loadReturned; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (! loadReturned)
        {
            hadToUnblock = true;
            // Opening the pipe for writing releases a reader blocked in open, and closing it at
            // once gives that reader end of file.
            const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY);
            if (fd >= 0)
                ::close (fd);
        }
    });

    auto state = makeNonDefaultState();
    setValue (*state, "INPUTFILEPATH", pipe.getFullPathName());
    DevuvuduzavAudioProcessor processor;
    state_testing::load (processor, *state);
    // Set before join, so the helper thread stops waiting at its next check.
    loadReturned = true;
    unblocker.join();

    // The load must finish without the helper thread, so it must not have blocked on the pipe.
    EXPECT_FALSE (hadToUnblock);
    EXPECT_FALSE (processor.hasInputFile());
    EXPECT_EQ (processor.level, -6.5);
}
#endif

TEST_F (ProcessorStateTest, ResidualValuesAboveOneLoadAndFailTheExtraction)
{
    const auto file = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0);

    struct Case
    {
        const char* envelope;
        double value;
        bool succeeds;
    };

    // Noise and tonal allow values up to 1.1, so 1.05 loads as written but the extraction then
    // fails, while 0.95 succeeds.
    const Case cases[] = {
        { "NOISE-ENVELOPE", 1.05, false },
        { "TONAL-ENVELOPE", 1.05, false },
        { "NOISE-ENVELOPE", 0.95, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.envelope) + " " + juce::String (c.value));
        auto state = makeDefaultState();
        setValue (*state, "INPUTFILEPATH", file.getFullPathName());
        setValue (*state, "SLIDERSTARTSAMPLE", "0");
        // 13230 samples is 300 ms at 44.1 kHz.
        setValue (*state, "SLIDERENDSAMPLE", "13230");
        setValue (*state, juce::String (c.envelope) + "-ENABLED", "1");
        // The chosen envelope is enabled and its second breakpoint gets the tested y, so the
        // extraction uses that value.
        auto* segment = childOf (*childOf (*state, c.envelope), "SEGMENTS")->getChildElement (1);
        segment->setAttribute ("y", c.value);

        DevuvuduzavAudioProcessor processor;
        state_testing::load (processor, *state);

        const auto& envelope = juce::String (c.envelope) == "NOISE-ENVELOPE" ? processor.noiseEnvelope : processor.tonalEnvelope;
        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
        EXPECT_EQ (envelope.maxValue, 1.1);
        EXPECT_EQ (envelope.segments.at (1).y, c.value);

        // Waits for the extraction started by the state's file before reading its outcome.
        ASSERT_TRUE (plugin_testing::waitForIdleEngine (processor));
        EXPECT_EQ (processor.extractionSucceeded, c.succeeds);
        EXPECT_EQ (processor.extractionMessage, c.succeeds ? "" : "extraction failed");
    }
}

TEST_F (ProcessorStateTest, ASelectionOutsideTheFileReadsOnlyTheFile)
{
    // 0.6 s at 44.1 kHz: 26460 samples, the hit 10 ms in.
    const auto file = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0);

    struct Case
    {
        int start, end;
        bool succeeds;
        const char* message;
    };

    // A selection wholly beyond the file's 26460 samples, or one that ends before it starts, is
    // too short. Selections reaching before 0 or up to the int maximum succeed on the part within
    // the file.
    const Case cases[] = {
        { 500000, 900000, false, "the selected area is too short" },
        { 2000000000, -2000000000, false, "the selected area is too short" },
        { -5000, 13230, true, "" },
        { 0, 2147483647, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + ".." + juce::String (c.end));
        auto state = makeDefaultState();
        setValue (*state, "INPUTFILEPATH", file.getFullPathName());
        setValue (*state, "SLIDERSTARTSAMPLE", juce::String (c.start));
        setValue (*state, "SLIDERENDSAMPLE", juce::String (c.end));

        DevuvuduzavAudioProcessor processor;
        state_testing::load (processor, *state);
        // The state's selection is kept as written, even when out of range; only the analysis is
        // limited to the file.
        EXPECT_EQ (processor.selectionStart, c.start);
        EXPECT_EQ (processor.selectionEnd, c.end);

        ASSERT_TRUE (plugin_testing::waitForIdleEngine (processor));
        EXPECT_EQ (processor.extractionSucceeded, c.succeeds);
        EXPECT_EQ (processor.extractionMessage, c.message);

        // What was analysed lies within the file.
        if (c.succeeds)
        {
            EXPECT_GT (processor.analysedRegionBuffer.getNumSamples(), 0);
            EXPECT_LE (processor.analysedRegionBuffer.getNumSamples(), 26460);
        }
    }
}

TEST_F (ProcessorStateTest, AStateSavedWithA96kHzFileRestoresItsBreakpoints)
{
    const auto file = plugin_testing::writeKickFile (folder, "kick96.wav", 96000.0);
    DevuvuduzavAudioProcessor source;
    ASSERT_TRUE (plugin_testing::loadAndWaitForResult (source, file));
    ASSERT_TRUE (plugin_testing::waitForIdleEngine (source));

    // The default breakpoints keep their times at 96 kHz (23, 47 and 70 ms), and one is moved
    // as the editor moves it.
    std::vector<int> mixPositions;
    for (const auto& segment : source.mixEnvelope.segments)
        mixPositions.push_back (segment.x);
    EXPECT_EQ (mixPositions, (std::vector<int> { 0, 2207, 4510, 6720 }));
    source.noiseEnvelope.segments.at (1).x = 1234;
    // Renders the table around breakpoint 1 again, so the values follow its new x before the state
    // is saved.
    source.noiseEnvelope.renderAround (1);

    const auto blob = state_testing::blobOf (source);
    std::vector<std::string> saved;
    for (const auto* envelope : envelopesOf (source))
        saved.push_back (breakpointsOf (*envelope));

    const auto otherFile = plugin_testing::writeKickFile (folder, "kick44.wav", 44100.0);

    // The same blob goes into a fresh processor and into one whose 44.1 kHz file has already
    // rescaled its envelopes. Both must end with the saved breakpoints, so the load must not
    // rescale them to the other file's rate.
    for (const bool holdsAnotherFile : { false, true })
    {
        SCOPED_TRACE (holdsAnotherFile ? "into a processor holding a 44.1 kHz file" : "into a new processor");
        DevuvuduzavAudioProcessor loaded;

        if (holdsAnotherFile)
        {
            ASSERT_TRUE (plugin_testing::loadAndWaitForResult (loaded, otherFile));
            ASSERT_TRUE (plugin_testing::waitForIdleEngine (loaded));
        }

        state_testing::load (loaded, blob);
        EXPECT_TRUE (loaded.stateErrorMessage.isEmpty());

        const auto expectSaved = [&] (const char* when)
        {
            const auto envelopes = envelopesOf (loaded);
            for (size_t e = 0; e < envelopes.size(); ++e)
                EXPECT_EQ (breakpointsOf (*envelopes[e]), saved[e]) << when << ", envelope " << e;
        };

        expectSaved ("once loaded");

        // Its own extraction of the same selection gives the tables the same length again.
        ASSERT_TRUE (plugin_testing::waitForIdleEngine (loaded));
        EXPECT_TRUE (loaded.extractionSucceeded) << loaded.extractionMessage;
        expectSaved ("after its extraction");
    }
}

TEST_F (ProcessorStateTest, StatesWrittenAcrossTheHighestAndLowestRatesLoadAgain)
{
    constexpr int bound = DevuvuduzavAudioProcessor::maximumStateEnvelopeLength;
    constexpr int longestResultAtTheLowestRate = DevuvuduzavAudioProcessor::longestResultMilliseconds;
    const auto lowest = plugin_testing::writeKickFile (folder, "lowest.wav", lowestInputSampleRate);
    const auto highest = plugin_testing::writeKickFile (folder, "highest.wav", highestInputSampleRate, 0.2);

    // A state whose six tables are as long as a state may ask for, with breakpoints at 5 and
    // at the end.
    auto longestTables = makeDefaultState();
    for (auto* tag : { "MIX-ENVELOPE", "SENSITIVITY-ENVELOPE", "NOISE-ENVELOPE", "TONAL-ENVELOPE", "PITCH-ENVELOPE",
                       "AMPLITUDE-ENVELOPE" })
    {
        auto* envelope = childOf (*longestTables, tag);
        setValue (*envelope, "LENGTH", juce::String (bound));
        auto* segments = childOf (*envelope, "SEGMENTS");
        segments->deleteAllChildElements();
        segments->createNewChildElement ("SEGMENT")->setAttribute ("x", 5);
        segments->createNewChildElement ("SEGMENT")->setAttribute ("x", bound - 1);
    }

    struct Case
    {
        const char* name;
        juce::File first;
        int resultLength;  // a result taken over at the first file's rate; 0: the long state instead
        juce::File second;
        int expectedLength;
    };

    // Each case gives the writer tables at the first file's rate, loads the second file to rescale
    // them, saves and reloads. The table length ends at expectedLength: longestResultMilliseconds
    // after the lowest-rate file and bound after the highest.
    const Case cases[] = {
        { "the longest result at the highest rate, then a file at the lowest", highest, bound, lowest,
          longestResultAtTheLowestRate },
        { "the longest result at the lowest rate, then a file at the highest", lowest, longestResultAtTheLowestRate,
          highest, bound },
        // Read with a file of the lowest rate, the state's tables last 1000 times longer than
        // any result; the next file's rate stretches them only as far as a state may reach.
        { "a state's longest tables with a file at the lowest rate, then a file at the highest", lowest, 0, highest,
          bound },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock blob;
        std::vector<std::string> written;

        {
            DevuvuduzavAudioProcessor writer;
            ASSERT_TRUE (plugin_testing::loadAndWaitForResult (writer, c.first));
            ASSERT_TRUE (plugin_testing::waitForIdleEngine (writer));

            if (c.resultLength > 0)
            {
                // A constant 0.5 result of resultLength samples, passed as both arguments, sets
                // the tables' length at the first file's rate.
                const auto result = plugin_testing::makeConstant (1, c.resultLength, 0.5f);
                plugin_testing::takeOverResult (writer, result, result);
            }
            else
            {
                // The long state names the first file, so its tables are read while that file is
                // open.
                setValue (*longestTables, "INPUTFILEPATH", c.first.getFullPathName());
                state_testing::load (writer, *longestTables);
                ASSERT_TRUE (writer.stateErrorMessage.isEmpty());
            }

            // Loading the second file rescales every table to its rate.
            ASSERT_TRUE (writer.loadInputFile (c.second));

            for (const auto* envelope : envelopesOf (writer))
            {
                EXPECT_EQ (envelope->getLength(), c.expectedLength);
                written.push_back (breakpointsOf (*envelope));
            }

            if (c.resultLength == 0)
            {
                // The breakpoint at 5 is stretched 1000 times to 5000, while the length stops at
                // bound.
                EXPECT_EQ (writer.mixEnvelope.segments.front().x, 5000);
            }

            // Saved inside the block, so the writer is destroyed before the reload.
            blob = state_testing::blobOf (writer);
        }

        DevuvuduzavAudioProcessor loaded;
        state_testing::load (loaded, blob);
        EXPECT_TRUE (loaded.stateErrorMessage.isEmpty());

        const auto envelopes = envelopesOf (loaded);
        // The reload must give each envelope the length and breakpoints the writer saved.
        for (size_t e = 0; e < envelopes.size(); ++e)
            EXPECT_EQ (breakpointsOf (*envelopes[e]), written[e]) << "envelope " << e;
    }
}
