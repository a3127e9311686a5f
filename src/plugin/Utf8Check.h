#pragma once
// JUCE's strings trust their bytes to be valid UTF-8 and read past the end of invalid
// sequences; text from outside (a saved project, a network packet) is checked first.

#include <cstddef>

namespace nuvarel
{
/** True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
    above U+10FFFF). Zero bytes are allowed; callers decide where text ends. */
bool isValidUtf8 (const unsigned char* text, std::size_t length);
} // namespace nuvarel
