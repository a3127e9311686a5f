#include "XmlNestingCheck.h"

namespace nuvarel
{
bool xmlNestingWithin (const unsigned char* text, std::size_t length, int maxDepth)
{
    int depth = 0;
    std::size_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        ++i;
        if (i < length && text[i] == '/')
        {
            if (depth > 0)
                --depth;
            ++i;
            continue;
        }
        // Declarations and the like open nothing.
        const bool opensElement = ! (i < length && (text[i] == '?' || text[i] == '!'));

        // To the end of the tag, past quoted attribute values (which may hold '>'). A '<'
        // before the end means this tag never closed: count it as opened and start over.
        unsigned char quote = 0;
        bool selfClosing = false;
        for (; i < length; ++i)
        {
            const auto c = text[i];
            if (quote != 0)
            {
                // A '<' is never part of a well-formed attribute value: a reader may take it
                // as the next tag, so it is counted as one, not passed over as text.
                if (c == '<')
                    break;
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>' || c == '<')
                break;
        }
        if (i < length && text[i] == '>')
        {
            selfClosing = text[i - 1] == '/';
            ++i;
        }
        if (opensElement && ! selfClosing && ++depth > maxDepth)
            return false;
    }
    return true;
}
} // namespace nuvarel
