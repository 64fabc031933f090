/*
 * Checks parseStateBlob and isPlainXml. State written by the processor or by the framework must
 * read back as the same tree, including text that needs escaping. A table of markup cases fixes
 * which texts isPlainXml accepts under the maximumStateXmlDepth limit, and every text it accepts
 * must also parse with juce::parseXML. Blobs built by wrap test the unwrapping against nesting
 * depth, UTF-8 validity and a null pointer.
 */
#include "StateTestSupport.h"

#include "plugin/StateBlob.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds depth elements nested inside each other, each with one attribute, and closes them
// innermost first: nested (2) gives <E0 a="1"><E1 a="1"></E1></E0>, and nested (0) gives an empty
// string.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<E" + std::to_string (i) + " a=\"1\">";
    for (int i = depth; --i >= 0;)
        text += "</E" + std::to_string (i) + ">";
    return text;
}

// Lays out a blob by hand: the four marker bytes, the text's byte count as a little-endian int,
// then the text. No terminator is added unless the text holds one, as in the second case of
// UnwrapsOnlyWellFormedBlobs.
juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock blob;
    // With false, the stream writes from the block's start instead of appending to its contents.
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.flush();
    return blob;
}
}

TEST (StateBlob, AcceptsWhatTheFrameworkWrites)
{
    DevuvuduzavAudioProcessor processor;
    state_testing::setNonDefaultValues (processor);
    const auto blob = state_testing::blobOf (processor);

    // The processor's own blob must parse to the tree the framework's getXmlFromBinary reads from
    // it; false makes attribute order count as well.
    const auto xml = parseStateBlob (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (state_testing::xmlOf (blob).get(), false));

    // Every character that needs escaping, in a text and in an attribute.
    juce::XmlElement element ("ROOT");
    // Besides the characters XML escapes, the string holds a tab and line breaks, two- and
    // four-byte UTF-8 sequences, the closing marks of CDATA, comments and processing instructions,
    // and a control character. The explicit UTF-8 pointer keeps the multi-byte sequences from
    // being read byte by byte.
    const juce::String awkward (juce::CharPointer_UTF8 ("& < > \" ' \t \n \r \xc3\xa9 \xf0\x9f\xa5\x81 ]]> --> ?> \x01"));
    element.setAttribute ("value", awkward);
    element.createNewChildElement ("CHILD")->addTextElement (awkward);
    // blobOf (XmlElement) wraps with the framework's copyXmlToBinary, so the escaping under test
    // is the framework's.
    const auto awkwardBlob = state_testing::blobOf (element);

    const auto awkwardXml = parseStateBlob (awkwardBlob.getData(), static_cast<int> (awkwardBlob.getSize()));
    ASSERT_NE (awkwardXml, nullptr);
    EXPECT_EQ (awkwardXml->getStringAttribute ("value"), awkward);
}

TEST (StateBlob, FollowsMarkupAsTheParserDoesAndRefusesTheRest)
{
    // Taken from maximumStateXmlDepth, so the two nested cases sit exactly on the limit and one
    // past it, matching the blob test below.
    const int limit = maximumStateXmlDepth;

    // Each text is paired with whether isPlainXml must accept it. Accepted: a prolog, comments and
    // instructions around the root, text after it, known references, CDATA, and nesting up to the
    // limit. Refused: empty or rootless text, DOCTYPE and its entities, unknown, unterminated or
    // out-of-range references, unclosed comments, instructions, CDATA and elements, malformed tags
    // and attributes, and a non-ASCII tag name.
    const std::pair<std::string, bool> cases[] = {
        { "<A/>", true },
        { "  <?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- c --> <?pi x?> <A/> trailing <junk", true },
        { "<A b='1' c = \"2\"><B/>text &amp; &LT; &#65; &#x41; <![CDATA[<not><markup>]]><!-- <C> --></A>", true },
        { "<A>\r\n\t<B></B>\n</A>", true },
        { "<A>text <?pi x?><B/> <!-- c --> <?pi y?></A>", true },
        { nested (limit), true },
        { nested (limit + 1), false },
        { "", false },
        { "text", false },
        { "<!DOCTYPE A><A/>", false },
        { "<!DOCTYPE A [<!ENTITY e \"x\">]><A>&e;</A>", false },
        { "<A>&e;</A>", false },
        { "<A>&amp</A>", false },
        { "<A>&#;</A>", false },
        { "<A>&#0;</A>", false },
        { "<A>&#x110000;</A>", false },
        { "<A>&#12345678;</A>", false },
        { "<A b=\"&#x", false },
        { "<A>&x</A><A>;</A>", false },
        { "<A><!-- open", false },
        { "<A><?pi", false },
        { "<A><?pi x?>text</A>", false },
        { "<A><B/> <?pi x?> <!-- c --> text</A>", false },
        { "<A><![CDATA[ open", false },
        { "<A><B>", false },
        { "<A>text", false },
        { "<A></", false },
        { "< A/>", false },
        { "<A b=1/>", false },
        { "<A b/>", false },
        { "<A \"b\"/>", false },
        { "<A b=\"1/>", false },
        { "<A><!X></A>", false },
        { "<A><</A>", false },
        { "<A <!-- c -->/>", false },
        { "<A\xc3\xa9/>", false },
    };

    for (const auto& [text, accepted] : cases)
    {
        // Only the first 120 characters are traced, so the long nested cases do not flood the
        // failure output.
        SCOPED_TRACE (text.substr (0, 120));
        // Decoded as UTF-8 with its byte count, so the last case's two-byte sequence reaches
        // isPlainXml as one character of the tag name.
        const auto string = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        EXPECT_EQ (isPlainXml (string, limit), accepted);

        // Whatever passes, the parser reads.
        if (accepted)
        {
            EXPECT_NE (juce::parseXML (string), nullptr);
        }
    }
}

TEST (StateBlob, UnwrapsOnlyWellFormedBlobs)
{
    // Blobs from wrap, each paired with whether parseStateBlob must return XML. A null byte after
    // the text is accepted. Depth past the limit is refused, as is a cut or invalid UTF-8 sequence
    // in an attribute or in a trailing comment.
    const std::pair<juce::MemoryBlock, bool> cases[] = {
        { wrap ("<A/>"), true },
        { wrap (std::string ("<A/>\0", 5)), true },
        { wrap (nested (maximumStateXmlDepth + 1)), false },
        { wrap ("<A b=\"\xc3\xa9\"/>"), true },
        { wrap ("<A b=\"\xc3\"/>"), false },
        { wrap ("<A/><!-- \xe2\x82"), false },
        { wrap ("<A/><!-- \xff -->"), false },
    };

    for (const auto& [blob, accepted] : cases)
    {
        // Skips the 8 bytes wrap puts before the text, so the trace shows the text alone.
        SCOPED_TRACE (std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 8));
        EXPECT_EQ (parseStateBlob (blob.getData(), static_cast<int> (blob.getSize())) != nullptr, accepted);
    }

    // A null pointer yields no XML even with a nonzero size.
    EXPECT_EQ (parseStateBlob (nullptr, 100), nullptr);
}
