#pragma once
// The checks every state blob and file passes before JUCE's XML reader sees it. That reader
// recurses once per element level, so a blob nested a few hundred thousand levels deep (a corrupt
// or hostile session, a damaged preset) overflows the stack before any later check could refuse
// it. A program nests six levels deep; nothing this system writes comes near the limit.
//
// Header-only and needing juce_core alone, so the hosting tool shares it with the plug-in.

#include <juce_core/juce_core.h>
#include <cstring>
#include <limits>

namespace statexml
{
inline constexpr int maxNesting = 64;

// True when no element of the XML text nests deeper than maxDepth. Comments, CDATA, processing
// instructions, declarations and quoted attribute values are skipped, so markup inside them does
// not count. Iterative: the check itself never recurses.
inline bool nestingWithin(const juce::String& text, int maxDepth = maxNesting)
{
    auto p = text.getCharPointer();
    auto skipPast = [&p](const char* end)
    {
        const int len = (int)std::strlen(end);
        while (!p.isEmpty() && p.compareUpTo(juce::CharPointer_ASCII(end), len) != 0)
            ++p;
        for (int i = 0; i < len && !p.isEmpty(); ++i)
            ++p;
    };

    int depth = 0;
    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0)
            skipPast("-->");
        else if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
            skipPast("]]>");
        else if (*p == '?')
            skipPast("?>");
        else if (*p == '!')
            skipPast(">");
        else if (*p == '/')
        {
            --depth;
            skipPast(">");
        }
        else
        {
            // An opening tag: find its end, outside quoted values, and whether it closes itself.
            juce::juce_wchar quote = 0, previous = 0;
            while (!p.isEmpty())
            {
                const auto c = *p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
                ++p;
            }
            if (!p.isEmpty())
                ++p;
            if (previous != '/' && ++depth > maxDepth)
                return false;
        }
    }
    return true;
}

// The XML text inside a blob in JUCE's binary wrapper (AudioProcessor::copyXmlToBinary: the
// magic number, the text's length, the text). False when the blob is not one, or its length field
// or its text cannot be trusted; JUCE's own reader takes both on faith.
inline bool textOfBinaryXml(const void* blob, size_t sizeInBytes, juce::String& text)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr size_t headerBytes = 8;
    if (blob == nullptr || sizeInBytes <= headerBytes)
        return false;
    const auto* bytes = static_cast<const char*>(blob);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return false;
    const auto textBytes = (size_t)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (textBytes == 0 || textBytes > sizeInBytes - headerBytes ||
        textBytes > (size_t)std::numeric_limits<int>::max())
        return false;
    if (!juce::CharPointer_UTF8::isValidString(bytes + headerBytes, (int)textBytes))
        return false;
    text = juce::String::fromUTF8(bytes + headerBytes, (int)textBytes);
    return true;
}
} // namespace statexml
