#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading a saved-state blob, which any host or project file can hand over, so that no
// byte sequence can crash or stall the framework's recursive XML parser.

// The deepest nesting a state may have; ours has four levels (state, envelope, segment
// list, segment).
constexpr int maximumStateXmlDepth = 16;

// Unwraps the framework's binary XML wrapper ("VC2!", a little-endian text byte count, the
// UTF-8 text) as juce::AudioProcessor::getXmlFromBinary does: a blob of 8 bytes or less, another
// first word or a count of 0 or less gives nothing, else min(size - 8, count) bytes are read.
// The text is parsed only when isPlainXml accepts it; otherwise nothing is returned.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// True when the text is one element whose markup the parser follows without surprises and
// that nests no deeper than maxDepth. Refuses document type declarations (their entities
// can recurse without end), unknown or malformed entity references (the parser skips
// over markup looking for their end), and anything else the parser would reject anyway.
bool isPlainXml (const juce::String& text, int maxDepth);
