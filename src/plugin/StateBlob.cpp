#include "plugin/StateBlob.h"

#include <cstring>

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!", little-endian

using CharPointer = juce::String::CharPointerType;

bool isSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: the parser also takes other letters as name characters, and a name that it
// would read differently from us must not pass.
bool isNameChar (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

// Follows the markup the way the framework's parser does, and refuses whatever it cannot
// follow exactly. The parser recurses once per open element, so the depth counted here is
// the depth of its recursion. Iterative and linear in the text's length.
class MarkupScanner
{
public:
    explicit MarkupScanner (CharPointer text) noexcept : p (text) {}

    bool scanDocument (int maxDepth)
    {
        // Only white space, comments and processing instructions may come before the root:
        // a document type declaration is refused here.
        if (! skipMisc() || ! atStartTag())
            return false;

        int depth = 0;

        for (;;)
        {
            bool selfClosing = false;

            if (! readStartTag (selfClosing))
                return false;

            if (! selfClosing && ++depth > maxDepth)
                return false;

            // The parser reads nothing after the root element.
            if (depth == 0)
                return true;

            if (! readContent (depth))
                return false;

            if (depth == 0)
                return true;
        }
    }

private:
    bool startsWith (const char* text, bool ignoreCase = false) const noexcept
    {
        auto q = p;

        for (; *text != 0; ++text, ++q)
        {
            auto c = *q;
            auto expected = static_cast<juce::juce_wchar> (static_cast<unsigned char> (*text));

            if (ignoreCase)
            {
                c = juce::CharacterFunctions::toLowerCase (c);
                expected = juce::CharacterFunctions::toLowerCase (expected);
            }

            if (c != expected)
                return false;
        }

        return true;
    }

    void skip (const char* matchedText) noexcept
    {
        p += static_cast<int> (std::strlen (matchedText));
    }

    // Moves past the next occurrence of the terminator; false when there is none.
    bool skipPast (const char* terminator) noexcept
    {
        const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        p += index + static_cast<int> (std::strlen (terminator));
        return true;
    }

    void skipSpaces() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    bool atStartTag() const noexcept
    {
        if (*p != '<')
            return false;

        auto next = p;
        ++next;
        return isNameChar (*next);
    }

    // White space, comments and processing instructions, as the parser skips them.
    bool skipMisc (bool* skippedInstruction = nullptr) noexcept
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                skip ("<!--");

                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                skip ("<?");

                if (! skipPast ("?>"))
                    return false;

                if (skippedInstruction != nullptr)
                    *skippedInstruction = true;
            }
            else
            {
                return true;
            }
        }
    }

    bool skipName() noexcept
    {
        if (! isNameChar (*p))
            return false;

        while (isNameChar (*p))
            ++p;

        return static_cast<juce::uint32> (*p) < 0x80;
    }

    // Only the entities the parser expands by itself, each complete: for any other the
    // parser searches for the next ';', skipping markup on the way.
    bool skipEntity() noexcept
    {
        ++p;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (name, true))
            {
                skip (name);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = (*p == 'x' || *p == 'X');

        if (hex)
            ++p;

        juce::uint32 value = 0;
        int digits = 0;

        for (;; ++p)
        {
            const auto c = *p;
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (c)
                                  : ((c >= '0' && c <= '9') ? static_cast<int> (c - '0') : -1);

            if (digit < 0)
                break;

            if (++digits > 7)
                return false;

            value = value * (hex ? 16u : 10u) + static_cast<juce::uint32> (digit);
        }

        if (digits == 0 || *p != ';' || value == 0 || value > 0x10ffff)
            return false;

        ++p;
        return true;
    }

    bool readStartTag (bool& selfClosing) noexcept
    {
        ++p; // '<'

        if (! skipName())
            return false;

        for (;;)
        {
            skipSpaces();

            if (startsWith ("/>"))
            {
                skip ("/>");
                selfClosing = true;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }

            if (! skipName())
                return false;

            skipSpaces();

            if (*p != '=')
                return false;

            ++p;
            skipSpaces();

            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            ++p;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == quote)
                {
                    ++p;
                    break;
                }

                if (c == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }
    }

    bool skipText() noexcept
    {
        for (;;)
        {
            const auto c = *p;

            if (c == 0 || c == '<')
                return true;

            if (c == '&')
            {
                if (! skipEntity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    // Reads an element's content up to the next start tag (left unread) or until the
    // closing tags bring the depth back to 0.
    bool readContent (int& depth) noexcept
    {
        for (;;)
        {
            bool skippedInstruction = false;

            if (! skipMisc (&skippedInstruction))
                return false;

            const auto c = *p;

            if (c == 0)
                return false;

            if (c != '<')
            {
                // Text after a processing instruction: the parser goes back to read the text
                // from where the skipped run began, stops at the instruction at once, and
                // starts over there for ever.
                if (skippedInstruction)
                    return false;

                if (! skipText())
                    return false;

                continue;
            }

            if (startsWith ("</"))
            {
                if (! skipPast (">"))
                    return false;

                if (--depth == 0)
                    return true;

                continue;
            }

            if (startsWith ("<![CDATA["))
            {
                skip ("<![CDATA[");

                if (! skipPast ("]]>"))
                    return false;

                continue;
            }

            return atStartTag();
        }
    }

    CharPointer p;
};
}

bool isPlainXml (const juce::String& text, int maxDepth)
{
    return MarkupScanner (text.getCharPointer()).scanDocument (maxDepth);
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto count = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (count <= 0)
        return {};

    const auto numTextBytes = juce::jmin (sizeInBytes - 8, count);

    // The parser steps over a multi-byte character without looking at its continuation
    // bytes, so a character cut short would take it past the end of the text.
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, numTextBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, numTextBytes);

    if (! isPlainXml (text, maximumStateXmlDepth))
        return {};

    return juce::parseXML (text);
}
