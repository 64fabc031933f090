/*
 * Replays the fuzzing corpus, the folder ZAZIROVIR_STATE_CORPUS names, through
 * state_fuzzing::StateFuzzTarget, expecting an empty message from apply for every input. It also
 * loads the seeds named "state-" into fresh processors and expects no stateErrorMessage, and
 * checks namesExistingFile against seeds whose answer is known. Each test first calls
 * prepareFuzzInputFile, because the seeds that name a file name getFuzzInputFile's path. A
 * disabled test rewrites those seeds from processors and edited XML.
 */
#include "StateTestSupport.h"

#include "StateFuzzEntry.h"

#include <gtest/gtest.h>

namespace
{
juce::File getCorpus()
{
    return juce::File (ZAZIROVIR_STATE_CORPUS);
}

juce::MemoryBlock readSeed (const juce::File& seed)
{
    juce::MemoryBlock data;
    seed.loadFileAsData (data);
    return data;
}
}

// Every input the fuzzer started from or found, through the fuzzer's own entry function and
// processors, as in a fuzzing run.
TEST (StateCorpus, EveryInputLeavesASoundState)
{
    ASSERT_TRUE (state_fuzzing::prepareFuzzInputFile());

    // Only files directly in the corpus folder are taken, not those in subfolders. An empty list
    // fails with the folder's path, so a wrong folder cannot pass with nothing checked.
    const auto inputs = getCorpus().findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty()) << getCorpus().getFullPathName();

    // One target serves all inputs, so each input is applied after whatever the previous ones left
    // behind.
    state_fuzzing::StateFuzzTarget target;

    for (const auto& input : inputs)
    {
        const auto data = readSeed (input);
        // apply reports a problem as text; the empty string means the state was sound. The file
        // name tells which input failed.
        EXPECT_EQ (target.apply (static_cast<const std::uint8_t*> (data.getData()), data.getSize()), "") << input.getFileName();
    }
}

// The seeds named "state-" are states the processor itself could have written.
TEST (StateCorpus, TheSeedStatesLoadCleanly)
{
    ASSERT_TRUE (state_fuzzing::prepareFuzzInputFile());
    // Counted so that a pattern matching no file fails at the end instead of passing with no
    // checks.
    int seeds = 0;

    for (const auto& seed : getCorpus().findChildFiles (juce::File::findFiles, false, "state-*"))
    {
        SCOPED_TRACE (seed.getFileName());
        ++seeds;
        // A fresh processor for each seed, so an error from one seed cannot show up under the
        // next.
        DevuvuduzavAudioProcessor processor;
        state_testing::load (processor, readSeed (seed));
        EXPECT_TRUE (processor.stateErrorMessage.isEmpty());
    }

    EXPECT_GT (seeds, 0);
}

// The fuzzer keeps the states that name no file away from its processor that holds one, so
// that they never wait for the engine; a state that names the file must still reach it.
TEST (StateCorpus, OnlyStatesNamingAnExistingFileCountAsNamingOne)
{
    ASSERT_TRUE (state_fuzzing::prepareFuzzInputFile());

    // Both "file" seeds are written by DISABLED_WriteSeedStates with INPUTFILEPATH set to the fuzz
    // input file. missing-path names a file that does not exist, and default and changed do not
    // name the fuzz input file.
    const std::pair<const char*, bool> seeds[] = {
        { "state-file", true },       { "state-file-selection-outside", true }, { "state-missing-path", false },
        { "state-default", false },   { "state-changed", false },
    };

    for (const auto& [name, namesFile] : seeds)
    {
        const auto data = readSeed (getCorpus().getChildFile (name));
        // An empty read means the seed is missing, which would otherwise pass as a seed that names
        // no file.
        ASSERT_FALSE (data.isEmpty()) << name;
        EXPECT_EQ (state_fuzzing::namesExistingFile (static_cast<const std::uint8_t*> (data.getData()), data.getSize()), namesFile)
            << name;
    }

    // Bare, unclosed XML text naming the existing file, not a blob the processor wrote: naming the
    // file without a state around it must not count.
    const std::string notAState = "<PARAMETERS><INPUTFILEPATH value=\"" + state_fuzzing::getFuzzInputFile().getFullPathName().toStdString() + "\"/>";
    EXPECT_FALSE (state_fuzzing::namesExistingFile (reinterpret_cast<const std::uint8_t*> (notAState.data()), notAState.size()));
}

// Writes the seed states; run by hand after a change of the state's layout:
//   plugin_tests --gtest_also_run_disabled_tests --gtest_filter='StateCorpus.DISABLED_WriteSeedStates'
TEST (StateCorpus, DISABLED_WriteSeedStates)
{
    ASSERT_TRUE (state_fuzzing::prepareFuzzInputFile());
    // The fuzz input file's path, written into the seeds that name a file.
    const auto kick = state_fuzzing::getFuzzInputFile().getFullPathName();

    // Writes each seed to state-<name> in the corpus, replacing any older one.
    auto write = [] (const juce::String& name, const juce::MemoryBlock& blob)
    {
        ASSERT_TRUE (getCorpus().getChildFile ("state-" + name).replaceWithData (blob.getData(), blob.getSize()));
    };

    // Takes the XML by value and sets the value attribute of each named child, so the source tree
    // stays unchanged. Every tag must already be a child of the state.
    auto withValues = [] (juce::XmlElement xml, std::initializer_list<std::pair<const char*, juce::String>> values)
    {
        for (const auto& [tag, value] : values)
            xml.getChildByName (tag)->setAttribute ("value", value);
        return xml;
    };

    DevuvuduzavAudioProcessor defaults;
    const auto defaultXml = state_testing::xmlOf (state_testing::blobOf (defaults));
    write ("default", state_testing::blobOf (defaults));

    DevuvuduzavAudioProcessor changed;
    state_testing::setNonDefaultValues (changed);
    const auto changedXml = state_testing::xmlOf (state_testing::blobOf (changed));
    // Written from the XML the framework read back, rewrapped with copyXmlToBinary, not straight
    // from the processor.
    write ("changed", state_testing::blobOf (*changedXml));

    // Names the fuzz input file with a selection from sample 100 to 8000.
    write ("file", state_testing::blobOf (withValues (*changedXml, { { "INPUTFILEPATH", kick },
                                                                     { "SLIDERSTARTSAMPLE", "100" },
                                                                     { "SLIDERENDSAMPLE", "8000" } })));

    // A selection that lies outside the file (a state saved with a longer one).
    write ("file-selection-outside", state_testing::blobOf (withValues (*defaultXml, { { "INPUTFILEPATH", kick },
                                                                                       { "SLIDERSTARTSAMPLE", "500000" },
                                                                                       { "SLIDERENDSAMPLE", "900000" } })));

    // A path that does not exist and holds characters XML must escape plus a two-byte UTF-8
    // sequence, so the seed carries it escaped.
    write ("missing-path", state_testing::blobOf (withValues (
                               *defaultXml, { { "INPUTFILEPATH", juce::CharPointer_UTF8 ("/tmp/zazirovir-state-fuzz/a & \"b\" <c> \xc3\xa9.wav") } })));

    // The changed state without the children listed below; passing true to removeChildElement
    // deletes each removed child.
    auto optional = *changedXml;
    for (auto* tag : { "EDITORWIDTH", "EDITORHEIGHT", "PITCH-ENVELOPE", "PITCH-ENVELOPE-ENABLED", "AMPLITUDE-ENVELOPE",
                       "AMPLITUDE-ENVELOPE-ENABLED", "LEVEL" })
        optional.removeChildElement (optional.getChildByName (tag), true);
    write ("without-optional", state_testing::blobOf (optional));

    DevuvuduzavAudioProcessor manyBreakpoints;
    std::vector<EnvelopeSegment> segments;
    // 60 breakpoints 80 apart, from x 0 to 4720, below the 5000 given to set. (i % 7) / 6.0 cycles
    // y through 0, 1/6, ..., 1, and (i % 3) / 2.0 cycles the slope through 0, 0.5, 1.
    for (int i = 0; i < 60; ++i)
        segments.push_back ({ i * 80, (i % 7) / 6.0, (i % 3) / 2.0 });
    manyBreakpoints.mixEnvelope.set (5000, 0.0, 1.0, segments);
    write ("many-breakpoints", state_testing::blobOf (manyBreakpoints));
}
