#pragma once
// A strict well-formedness check for OSC datagrams, applied before JUCE's parser sees
// them: JUCE's reader trusts the text in a packet to be valid UTF-8 and corrupts memory
// on random bytes, and a stray packet must never take down the user's session.

#include <cstddef>

namespace nuvarel::osc
{
/** True for a complete OSC message or bundle: 4-byte aligned, printable ASCII address and
    type tags, valid UTF-8 string arguments, and argument sizes that add up exactly. */
bool isWellFormedPacket (const void* data, std::size_t size);
} // namespace nuvarel::osc
