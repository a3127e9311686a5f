#pragma once
// A bound on how deeply a saved state's elements nest, found in one pass over the text and
// without recursion, so that a damaged or crafted block never reaches a recursive parser
// (JUCE's XML reader and ValueTree::fromXml recurse once per level and overflow the stack
// at around a hundred thousand levels). Plain C++.

#include <cstddef>

namespace nuvarel
{
/** True when no element in `text` nests deeper than `maxDepth` (the root is depth 1). Errs
    on the side of counting too deep: an unclosed or malformed tag counts as opened, and a '<'
    inside a quoted attribute value starts a tag. */
bool xmlNestingWithin (const unsigned char* text, std::size_t length, int maxDepth);
} // namespace nuvarel
