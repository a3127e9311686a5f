#include "SavedStateCodec.h"
#include "Utf8Check.h"
#include "XmlNestingCheck.h"

#include <cstdlib>
#include <string_view>

namespace nuvarel
{
namespace
{
// Saved values are plain decimal numbers ("8.0", "-30.0", "0.3499999940395355"). Anything
// else (nan, inf, 1e999, thousands of digits, which also overflow JUCE's own number
// reader) counts as missing.
bool isFiniteNumberText (const juce::String& attributeText)
{
    const auto text = attributeText.trim().toStdString();
    size_t i = 0, digits = 0, exponentDigits = 0;
    const auto at = [&] (size_t k) { return k < text.size() ? text[k] : '\0'; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    if (at (i) == '+' || at (i) == '-')
        ++i;
    for (; isDigit (at (i)); ++i)
        ++digits;
    if (at (i) == '.')
        for (++i; isDigit (at (i)); ++i)
            ++digits;
    if (digits == 0 || digits > 40)
        return false;
    if (at (i) == 'e' || at (i) == 'E')
    {
        ++i;
        if (at (i) == '+' || at (i) == '-')
            ++i;
        for (; isDigit (at (i)); ++i)
            ++exponentDigits;
        if (exponentDigits == 0 || exponentDigits > 3)
            return false;
    }
    if (i != text.size())
        return false;
    return std::isfinite (static_cast<float> (std::strtod (text.c_str(), nullptr)));
}

// A saved value that is not a finite number would make the room or the mix NaN. Such a
// value counts as missing: its parameter takes its default. The parameter tree matches
// children by their "id" alone, whatever their tag, so every child is checked.
void dropNonFiniteValues (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
    {
        // A damaged element may carry "value" more than once, and the tree keeps the last:
        // if any of them is not a finite number, the value counts as missing.
        bool allFinite = true;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            if (child->getAttributeName (i) == "value" && ! isFiniteNumberText (child->getAttributeValue (i)))
                allFinite = false;
        while (! allFinite && child->hasAttribute ("value"))
            child->removeAttribute ("value");
    }
}

// Our blocks hold one declaration and plain elements. Processing instructions, comments
// and DOCTYPEs are never written, and JUCE's parser can spin on damaged ones, so a block
// that has any after its declaration is not ours to read.
bool hasOnlyPlainMarkup (const unsigned char* text, size_t length)
{
    const juce::String xml (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text)),
                            juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text + length)));
    auto body = xml.trimStart();
    if (body.startsWith ("<?xml"))
    {
        const auto end = body.indexOf ("?>");
        if (end < 0)
            return false;
        body = body.substring (end + 2);
    }
    return ! body.contains ("<?") && ! body.contains ("<!");
}

// Every '&' must start a complete entity: a named one of XML's five or a character number
// closed by ';'. We never write others, and JUCE's reader runs past the end of the text on a
// character number left open at its end (found by fuzzing).
bool hasOnlyCompleteEntities (const unsigned char* text, size_t length)
{
    const auto isDigit = [] (unsigned char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&] (unsigned char c)
    { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '&')
            continue;
        const auto rest = std::string_view (reinterpret_cast<const char*> (text + i + 1), length - i - 1);
        bool complete = false;
        for (const auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            complete = complete || rest.substr (0, std::char_traits<char>::length (named)) == named;
        if (! complete && rest.size() >= 3 && rest[0] == '#')
        {
            const bool hex = rest[1] == 'x' || rest[1] == 'X';
            size_t k = hex ? 2 : 1, digits = 0;
            for (; k < rest.size() && digits < 8; ++k, ++digits)
                if (! (hex ? isHex (static_cast<unsigned char> (rest[k]))
                           : isDigit (static_cast<unsigned char> (rest[k]))))
                    break;
            complete = digits > 0 && k < rest.size() && rest[k] == ';';
        }
        if (! complete)
            return false;
    }
    return true;
}

// Unwraps the binary XML block: the header must be right and the stored length
// positive; only the bytes present are read, and the text ends at its first zero byte.
// Text that is not valid UTF-8 is refused before JUCE's string code walks past its end.
std::unique_ptr<juce::XmlElement> parseSavedBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (storedLength <= 0)
        return nullptr;

    const auto* text = bytes + headerSize;
    const auto available = static_cast<size_t> (juce::jmin (storedLength, sizeInBytes - headerSize));
    size_t length = 0;
    while (length < available && text[length] != 0)
        ++length;
    if (length == 0 || ! isValidUtf8 (text, length)
        || ! xmlNestingWithin (text, length, SavedStateCodec::kMaxElementDepth)
        || ! hasOnlyCompleteEntities (text, length) || ! hasOnlyPlainMarkup (text, length))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (text), static_cast<int> (length)));
}
} // namespace

void SavedStateCodec::write (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::ValueTree SavedStateCodec::read (const void* data, int sizeInBytes)
{
    auto xml = parseSavedBlock (data, sizeInBytes);
    if (xml == nullptr)
        return {};
    dropNonFiniteValues (*xml);
    return juce::ValueTree::fromXml (*xml);
}
} // namespace nuvarel
