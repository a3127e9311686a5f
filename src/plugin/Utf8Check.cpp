/*
 * Checks the bytes one sequence at a time. A lead byte sets the number of continuation bytes and
 * gives the first payload bits, and each continuation byte adds six more bits. The decoded value
 * must meet its length's minimum and stay out of the surrogates.
 */
#include "Utf8Check.h"

#include <cstdint>

namespace nuvarel
{
bool isValidUtf8 (const unsigned char* text, std::size_t length)
{
    // These are the smallest values each length may carry, and anything below is overlong: C0 80
    // decodes to 0, below the 0x80 floor.
    static const std::uint32_t minimumForLength[] = { 0, 0x80, 0x800, 0x10000 };
    for (std::size_t i = 0; i < length;)
    {
        const auto c = text[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = c & 0x1fu;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = c & 0x0fu;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = c & 0x07u;
        }
        else
            return false;
        // A sequence cut short by the end of the input is refused.
        if (i + extra >= length)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
        }
        if (codePoint < minimumForLength[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace nuvarel
