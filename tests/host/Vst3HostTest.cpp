/*
 * Hosts the built VST3 bundle through JUCE's VST3 format and checks it from the host's side. The
 * tests cover the factory description and buses, and the single program that the component reports
 * through IUnitInfo. They also run a full round trip: a state naming a WAV file is loaded, the
 * plug-in extracts the kick in the background and plays it on MIDI note 36, and the host reads the
 * state back. The fixture creates a fresh instance at 48 kHz with 512-sample blocks for every
 * test. getPluginBlob and setPluginBlob strip and restore the host's XML wrapper, so a test can
 * edit the plug-in's own XML.
 */
#include "support/AudioFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

juce::File getBundle() { return juce::File (ZAZIROVIR_VST3_BUNDLE); }

std::unique_ptr<juce::PluginDescription> describePlugin (juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, getBundle().getFullPathName());

    // The bundle must yield exactly one plug-in type. Anything else returns null, and SetUp then
    // fails its assertion.
    if (types.size() != 1)
        return nullptr;

    return std::make_unique<juce::PluginDescription> (*types[0]);
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, start, count));
    return peak;
}

// The host wraps the plug-in's own blob as base64 text of an "IComponent" element.
juce::MemoryBlock getPluginBlob (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    juce::MemoryBlock blob;

    // If the host state is unreadable or has no IComponent child, the blob stays empty.
    if (xml != nullptr)
        if (auto* component = xml->getChildByName ("IComponent"))
            blob.fromBase64Encoding (component->getAllSubText());

    return blob;
}

void setPluginBlob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    // Builds the same wrapper that getPluginBlob unwraps, so the plug-in receives the edited blob
    // as if its own host had saved it.
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (hostState, data);
    plugin.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
}

std::unique_ptr<juce::XmlElement> parseBlob (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Clearing first makes each peak measure only this block's output. Clearing the events
    // afterwards keeps them from being sent again with the next block.
    buffer.clear();
    plugin.processBlock (buffer, midi);
    midi.clear();
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getBundle().isDirectory()) << getBundle().getFullPathName();
        description = describePlugin (format);
        ASSERT_NE (description, nullptr);

        juce::String error;
        plugin = format.createInstanceFromDescription (*description, hostRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        // SetUp can stop at a failed assertion before any instance exists, so TearDown checks for
        // one before releasing its resources.
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
}

TEST_F (Vst3Host, FactoryIdentityAndBuses)
{
    EXPECT_EQ (description->name, "zazirovir");
    EXPECT_EQ (description->manufacturerName, "ruzaduv");
    EXPECT_EQ (description->version, "0.6.2");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
    EXPECT_TRUE (description->category.contains ("Instrument"));
    EXPECT_TRUE (description->category.contains ("Drum"));

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // No input buses, which matches the description's zero input channels.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    // No parameters of its own: only what the VST3 wrapper adds (bypass, MIDI controller
    // emulation) reaches the host.
    for (auto* parameter : plugin->getParameters())
    {
        const auto name = parameter->getName (64);
        EXPECT_TRUE (name == "Bypass" || name.startsWith ("MIDI CC ")) << name;
    }
    // The wrapper's added parameters (Bypass, MIDI CC) are the only ones allowed, and the plug-in
    // reports no tail.
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

}

TEST_F (Vst3Host, TheOneProgramHasAName)
{
    // With a single program there is no program parameter, so the framework's host lists
    // none; the format's validator reads the program list from the component directly.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }

        Steinberg::Vst::IComponent* component = nullptr;
    } finder;

    plugin->getExtensions (finder);
    auto* component = finder.component;
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // queryInterface adds a reference to the interface it returns, and the release at the end of
    // the test gives that reference back.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    EXPECT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    EXPECT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    // String128 holds UTF-16 characters, so the name is read through JUCE's UTF-16 pointer.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");

    units->release();
}

TEST_F (Vst3Host, LoadsAStateThatNamesAFileExtractsAndPlaysTheKickOnANote)
{
    testing_support::TemporaryFolder folder;
    testing_support::SyntheticKick kick;
    kick.sampleRate = 48000.0;
    kick.numChannels = 2;
    kick.leadInSeconds = 0.02;
    const auto wav = folder.getFile ("kick.wav");
    ASSERT_TRUE (testing_support::writeWavFile (wav, testing_support::makeSyntheticKick (kick), kick.sampleRate));

    plugin->prepareToPlay (hostRate, blockSize);

    // Take the plug-in's own state, point it at the file with a selection, and hand it back.
    auto xml = parseBlob (getPluginBlob (*plugin));
    ASSERT_NE (xml, nullptr);
    // The plug-in's own state is XML rooted at PARAMETERS. It has one child per value, and each
    // child holds its value in a "value" attribute.
    ASSERT_EQ (xml->getTagName(), "PARAMETERS");

    auto setValue = [&xml] (const char* tag, const juce::String& value)
    {
        auto* element = xml->getChildByName (tag);
        // An ASSERT inside the lambda only returns from the lambda, so a missing tag records a
        // failure while the test carries on.
        ASSERT_NE (element, nullptr) << tag;
        element->setAttribute ("value", value);
    };
    setValue ("INPUTFILEPATH", wav.getFullPathName());
    setValue ("SLIDERSTARTSAMPLE", "0");
    // At the file's 48 kHz, 14400 samples are 0.3 s.
    setValue ("SLIDERENDSAMPLE", "14400");

    juce::MemoryBlock loaded;
    juce::AudioProcessor::copyXmlToBinary (*xml, loaded);
    setPluginBlob (*plugin, loaded);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Before any note the instrument is silent.
    render (*plugin, buffer, midi);
    EXPECT_EQ (peakOf (buffer, 0, blockSize), 0.0f);

    // The extraction runs in the plug-in's own thread: play a note now and then until the
    // kick is heard, cutting each try with its note-off.
    bool heard = false;
    // At most 100 tries, each after a 100 ms sleep, add up to the roughly ten seconds named in the
    // failure message.
    for (int attempt = 0; attempt < 100 && ! heard; ++attempt)
    {
        juce::Thread::sleep (100);
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
        render (*plugin, buffer, midi);
        heard = peakOf (buffer, 0, blockSize) > 0.0f;
        // The note-off goes out with the next rendered block, so each try ends before the next
        // note-on.
        midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        render (*plugin, buffer, midi);
    }
    ASSERT_TRUE (heard) << "no kick within 10 seconds";

    // Silence until the note starts, sound from there on.
    const int offset = 200;
    render (*plugin, buffer, midi);
    EXPECT_EQ (peakOf (buffer, 0, blockSize), 0.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), offset);
    render (*plugin, buffer, midi);
    EXPECT_EQ (peakOf (buffer, 0, offset), 0.0f);
    EXPECT_GT (peakOf (buffer, offset, blockSize - offset), 0.0f);

    float laterPeak = 0.0f;
    // Eight more blocks, 4096 samples or about 85 ms at 48 kHz, must reach a peak above 0.05, so
    // the kick must still sound after its first block.
    for (int block = 0; block < 8; ++block)
    {
        render (*plugin, buffer, midi);
        laterPeak = std::max (laterPeak, peakOf (buffer, 0, blockSize));
    }
    EXPECT_GT (laterPeak, 0.05f);

    // The host reads back the state it loaded.
    auto readXml = parseBlob (getPluginBlob (*plugin));
    ASSERT_NE (readXml, nullptr);

    // Each of these tags, whether edited or left at its default, must come back with the same
    // value attribute as the XML that was loaded.
    for (const char* tag : { "INPUTFILEPATH", "SLIDERSTARTSAMPLE", "SLIDERENDSAMPLE", "SMOOTHRELEASEENABLED",
                             "STEREOOUTPUTENABLED", "MIX-ENVELOPE-ENABLED", "LEVEL", "PLAYOUTPUTONCHANGE" })
    {
        auto* expected = xml->getChildByName (tag);
        auto* actual = readXml->getChildByName (tag);
        ASSERT_NE (actual, nullptr) << tag;
        EXPECT_EQ (actual->getStringAttribute ("value"), expected->getStringAttribute ("value")) << tag;
    }
    // The read-back state must report the kick as extracted.
    EXPECT_TRUE (readXml->getChildByName ("KICKEXTRACTED")->getBoolAttribute ("value"));
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The JUCE initialiser stays alive for the whole run, because hosting a plug-in needs JUCE's
    // message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
