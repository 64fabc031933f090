/*
 * Loads fuzzed bytes as a saved state into a processor and checks what the load leaves behind.
 * Processing must be running again, the level finite and all six envelopes well formed. The
 * processor's own saved state must also parse, load without an error and save back byte for byte.
 * Blobs that name an existing input file go to a different processor from those that do not, and
 * the fileless one is replaced if a blob gave it a file anyway. prepareFuzzInputFile writes a
 * synthetic kick to a fixed path, and must run before any blob that names that path.
 */
#include "StateFuzzEntry.h"

#include "plugin/StateBlob.h"

#include <climits>
#include <cmath>

namespace state_fuzzing
{
namespace
{
// Tests an envelope's rules in order and returns the first that fails, prefixed with the
// envelope's name. The checks are the length, the range, the breakpoints and the table.
juce::String checkEnvelope (const char* name, const Envelope& envelope)
{
    const auto problem = [name] (const juce::String& text) { return juce::String (name) + ": " + text; };
    const auto length = envelope.getLength();

    if (length < 1 || length > DevuvuduzavAudioProcessor::maximumStateEnvelopeLength)
        return problem ("length " + juce::String (length));

    // Written as a negation so that a NaN bound fails as well.
    if (! (envelope.minValue <= envelope.maxValue))
        return problem ("inverted range");

    if (envelope.segments.empty())
        return problem ("no breakpoints");

    for (size_t i = 0; i < envelope.segments.size(); ++i)
    {
        const auto& segment = envelope.segments[i];

        if (segment.x < 0 || segment.x >= length)
            return problem ("breakpoint " + juce::String (segment.x) + " outside the table");

        // Equal x values are allowed; only a decrease fails.
        if (i > 0 && segment.x < envelope.segments[i - 1].x)
            return problem ("breakpoints out of order");

        if (! (segment.y >= envelope.minValue && segment.y <= envelope.maxValue))
            return problem ("breakpoint value " + juce::String (segment.y) + " outside the range");

        // A NaN slope fails too, because both comparisons are false.
        if (! (segment.slope >= 0.0 && segment.slope <= 1.0))
            return problem ("slope " + juce::String (segment.slope));

        // The table holds the last breakpoint's value at each position.
        const bool lastAtItsPosition = i + 1 == envelope.segments.size() || envelope.segments[i + 1].x != segment.x;

        // Where several breakpoints share an x, only the last is compared. For example, (5, 0.2)
        // followed by (5, 0.7) requires values[5] == 0.7 exactly.
        if (lastAtItsPosition && envelope.values[static_cast<size_t> (segment.x)] != segment.y)
            return problem ("table differs from its breakpoint at " + juce::String (segment.x));
    }

    // Straight lines between values in range stay in range, up to rounding.
    constexpr double tolerance = 1.0e-9;

    // Allows 1e-9 of rounding past the range. With range [0, 1], 1.0000000005 passes and
    // 1.000000002 fails.
    for (const auto value : envelope.values)
        if (! (value >= envelope.minValue - tolerance && value <= envelope.maxValue + tolerance))
            return problem ("table value " + juce::String (value) + " outside the range");

    return {};
}

// Returns the first problem found, in this order: suspended processing, a non-finite level, then
// the envelopes in the listed order.
juce::String checkProcessor (const DevuvuduzavAudioProcessor& processor)
{
    if (processor.isSuspended())
        return "processing left suspended";

    if (! std::isfinite (processor.level))
        return "level " + juce::String (processor.level);

    const std::pair<const char*, const Envelope*> envelopes[] = {
        { "mix", &processor.mixEnvelope },         { "sensitivity", &processor.sensitivityEnvelope },
        { "noise", &processor.noiseEnvelope },     { "tonal", &processor.tonalEnvelope },
        { "pitch", &processor.pitchEnvelope },     { "amplitude", &processor.amplitudeEnvelope },
    };

    for (const auto& [name, envelope] : envelopes)
        if (const auto problem = checkEnvelope (name, *envelope); problem.isNotEmpty())
            return problem;

    return {};
}
}

juce::File getFuzzInputFile()
{
    return juce::File ("/tmp/zazirovir-state-fuzz/kick.wav");
}

bool prepareFuzzInputFile()
{
    const auto file = getFuzzInputFile();

    // An existing file is kept as it is, so later runs do not rewrite it.
    if (file.existsAsFile())
        return true;

    // Preparation fails when the directory cannot be made.
    if (! file.getParentDirectory().createDirectory())
        return false;

    // A falling sine with a decaying level, after a short silence.
    constexpr double sampleRate = 44100.0;
    // Half a second of mono at 44.1 kHz is 22050 samples. The first 441 samples (10 ms) stay
    // silent.
    juce::AudioBuffer<float> kick (1, 22050);
    kick.clear();
    double phase = 0.0;

    for (int i = 441; i < kick.getNumSamples(); ++i)
    {
        const auto t = (i - 441) / sampleRate;
        kick.setSample (0, i, static_cast<float> (0.8 * std::exp (-t / 0.12) * std::sin (phase)));
        // Phase accumulates a frequency that starts at 150 Hz (45 + 105) and falls toward 45 Hz
        // with a 40 ms time constant. Summing phase rather than computing sin(2πft) keeps the wave
        // free of jumps as the frequency changes.
        phase += juce::MathConstants<double>::twoPi * (45.0 + 105.0 * std::exp (-t / 0.04)) / sampleRate;
    }

    // Written beside and moved into place, so that a reader never sees half a file.
    juce::TemporaryFile temporary (file);

    {
        // The scope closes before the temporary file is moved, so the writer has been destroyed
        // and the file finished by then.
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));

        if (writer == nullptr)
            return false;

        // Released only after the writer exists, because the writer now owns the stream. If
        // creating the writer failed, the unique_ptr still deletes the stream.
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (kick, 0, kick.getNumSamples()))
            return false;
    }

    // A failed move still counts as success when a file is at the path by then.
    return temporary.overwriteTargetFileWithTemporary() || file.existsAsFile();
}

juce::String applyStateBlob (DevuvuduzavAudioProcessor& processor, const std::uint8_t* data, std::size_t size,
                             juce::MemoryBlock* stateThatReadsBack)
{
    // setStateInformation takes an int size, so blobs larger than INT_MAX bytes are cut to
    // INT_MAX.
    const auto sizeInBytes = static_cast<int> (juce::jmin (size, static_cast<std::size_t> (INT_MAX)));
    processor.setStateInformation (data, sizeInBytes);

    if (const auto problem = checkProcessor (processor); problem.isNotEmpty())
        return "after the blob: " + problem;

    // Whatever was loaded, the processor's own state must read back to itself.
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    const auto xml = parseStateBlob (written.getData(), static_cast<int> (written.getSize()));

    if (xml == nullptr || xml->getTagName() != "PARAMETERS")
        return "the processor's own state does not read back";

    // A written state equal to the last one shown to read back on this processor skips the reload
    // and comparison.
    if (stateThatReadsBack != nullptr && written == *stateThatReadsBack)
        return {};

    // The blob's error message is saved and restored around the reload. This way only the own
    // state's error is judged, and the message stays as the blob left it.
    const auto errorBefore = processor.stateErrorMessage;
    processor.stateErrorMessage.clear();
    processor.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    const auto errorOfOwnState = processor.stateErrorMessage;
    processor.stateErrorMessage = errorBefore;

    if (errorOfOwnState.isNotEmpty())
        return "the processor's own state fails to load";

    if (const auto problem = checkProcessor (processor); problem.isNotEmpty())
        return "after its own state: " + problem;

    juce::MemoryBlock rewritten;
    processor.getStateInformation (rewritten);

    // Loading then saving must give the same bytes; otherwise the state drifts on each save.
    if (rewritten != written)
        return "the processor's own state changes when loaded: " + written.toString() + " became " + rewritten.toString();

    // Remembered so that the next equal state skips the reload.
    if (stateThatReadsBack != nullptr)
        *stateThatReadsBack = written;

    return {};
}

bool namesExistingFile (const std::uint8_t* data, std::size_t size)
{
    const auto sizeInBytes = static_cast<int> (juce::jmin (size, static_cast<std::size_t> (INT_MAX)));
    const auto xml = parseStateBlob (data, sizeInBytes);

    if (xml == nullptr || xml->getTagName() != "PARAMETERS")
        return false;

    // Any element of that name counts: a blob sent here wrongly only waits needlessly.
    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // The tag is matched without regard to case.
        if (! child->getTagName().equalsIgnoreCase ("INPUTFILEPATH"))
            continue;

        const auto path = child->getStringAttribute ("value");

        // Relative paths and missing files do not count, so such blobs go to the processor without
        // a file.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            return true;
    }

    return false;
}

juce::String StateFuzzTarget::apply (const std::uint8_t* data, std::size_t size)
{
    const bool toFileProcessor = namesExistingFile (data, size);
    // The blob's routing picks both the processor and the remembered state that belongs to it.
    auto& processor = toFileProcessor ? *withFile : *withoutFile;
    auto& readsBack = toFileProcessor ? withFileReadsBack : withoutFileReadsBack;
    const auto problem = applyStateBlob (processor, data, size, &readsBack);

    // Should a blob load a file that the test above missed, that processor is replaced, so
    // that the next blobs again meet one without a file.
    if (! toFileProcessor && withoutFile->inputFilePath.isNotEmpty())
    {
        withoutFile = std::make_unique<DevuvuduzavAudioProcessor>();
        // Cleared because the remembered state came from the old processor and says nothing about
        // the new one.
        withoutFileReadsBack.reset();
    }

    return problem;
}
}
