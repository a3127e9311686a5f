/*
 * Accepts an OSC datagram only if a bounds-checked walk accounts for every byte.
 * isWellFormedPacket rejects null and hands over to isWellFormed, which checks length and 4-byte
 * alignment, recurses into each bundle element, and otherwise passes the whole buffer to
 * isWellFormedMessage. That reads the address and type tags, then skips or checks each argument by
 * its tag. The Reader is taken by value, so each check moves its own cursor and the caller's stays
 * put.
 */
#include "OscPacketCheck.h"
#include "Utf8Check.h"

#include <cstdint>
#include <cstring>

namespace nuvarel::osc
{
namespace
{
// Depth counts from 0 at the packet itself, so bundles nested deeper than eight levels are
// rejected.
constexpr int kMaxBundleDepth = 8;

// Every read checks remaining() first, so pos never passes size and a failed read leaves pos
// unchanged.
struct Reader
{
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;

    std::size_t remaining() const { return size - pos; }

    bool skip (std::size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    bool readInt32 (std::int32_t& value)
    {
        if (remaining() < 4)
            return false;
        const auto* p = data + pos;
        // Big-endian, as OSC sends integers: bytes 00 00 01 00 give 256.
        value = static_cast<std::int32_t> ((std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16)
                                           | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]));
        pos += 4;
        return true;
    }

    /** An OSC string: bytes, a terminating zero, zero padding to a multiple of four. */
    template <typename ByteRule>
    bool readString (ByteRule allowed, const unsigned char** start = nullptr, std::size_t* length = nullptr)
    {
        const auto* begin = data + pos;
        // The search is bounded by the bytes left; with none left, or no zero in them, the string
        // is unterminated and rejected.
        const auto* end = static_cast<const unsigned char*> (std::memchr (begin, 0, remaining()));
        if (end == nullptr)
            return false;
        const auto textLength = static_cast<std::size_t> (end - begin);
        for (std::size_t i = 0; i < textLength; ++i)
            if (! allowed (begin[i]))
                return false;
        // The terminator counts in the padding: length 3 takes 4 bytes, length 4 takes 8, length 5
        // takes 8.
        const auto padded = (textLength + 4) & ~std::size_t (3);
        if (padded > remaining())
            return false;
        for (auto i = textLength; i < padded; ++i)
            if (begin[i] != 0)
                return false;
        if (start != nullptr)
            *start = begin;
        if (length != nullptr)
            *length = textLength;
        pos += padded;
        return true;
    }
};

// Excludes space and every control byte, as well as anything above 0x7e.
bool isPrintableAscii (unsigned char c) { return c > 0x20 && c < 0x7f; }
// A comma passes here anywhere in the tags, but past the first place it meets the switch's default
// and fails.
bool isTypeTagChar (unsigned char c) { return c == ',' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNonZero (unsigned char c) { return c != 0; }

bool isWellFormedMessage (Reader r)
{
    const unsigned char* address = nullptr;
    // The address must begin with '/', which also keeps a stray '#' packet from being read as a
    // message.
    if (r.remaining() == 0 || r.data[r.pos] != '/' || ! r.readString (isPrintableAscii, &address))
        return false;
    // A message that ends right after its address is accepted.
    if (r.remaining() == 0)
        return true; // a message without arguments or type tags

    const unsigned char* tags = nullptr;
    std::size_t tagCount = 0;
    if (r.data[r.pos] != ',' || ! r.readString (isTypeTagChar, &tags, &tagCount))
        return false;

    // Starts at 1 to step over the leading comma.
    for (std::size_t t = 1; t < tagCount; ++t)
    {
        switch (tags[t])
        {
            case 'i':
            case 'f':
            case 'c':
            case 'r':
            case 'm':
                if (! r.skip (4))
                    return false;
                break;
            case 'h':
            case 't':
            case 'd':
                if (! r.skip (8))
                    return false;
                break;
            // These tags carry no bytes.
            case 'T':
            case 'F':
            case 'N':
            case 'I':
                break;
            case 's':
            case 'S':
            {
                const unsigned char* text = nullptr;
                std::size_t length = 0;
                // Any non-zero byte is allowed in the padded string, then the text itself must be
                // valid UTF-8.
                if (! r.readString (isNonZero, &text, &length) || ! nuvarel::isValidUtf8 (text, length))
                    return false;
                break;
            }
            case 'b':
            {
                std::int32_t blobSize = 0;
                if (! r.readInt32 (blobSize) || blobSize < 0)
                    return false;
                // The blob's bytes are padded to a multiple of four: a size of 5 skips 8.
                const auto padded = (static_cast<std::size_t> (blobSize) + 3) & ~std::size_t (3);
                if (! r.skip (padded))
                    return false;
                break;
            }
            default:
                return false;
        }
    }
    // Bytes left after the last tagged argument make the message invalid.
    return r.remaining() == 0;
}

bool isWellFormed (const unsigned char* data, std::size_t size, int depth)
{
    if (size == 0 || size % 4 != 0 || depth > kMaxBundleDepth)
        return false;
    static const unsigned char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };
    if (size >= 8 && std::memcmp (data, bundleTag, 8) == 0)
    {
        // Skips the 8-byte bundle tag and the 8-byte time tag; a bundle of exactly 16 bytes has no
        // elements and is accepted.
        Reader r { data, size, 16 };
        if (size < 16)
            return false;
        while (r.remaining() > 0)
        {
            std::int32_t elementSize = 0;
            // Each element's size must be positive and fit in what is left; the element is then
            // checked as a packet of its own, so it must be 4-byte aligned too.
            if (! r.readInt32 (elementSize) || elementSize <= 0
                || static_cast<std::size_t> (elementSize) > r.remaining())
                return false;
            if (! isWellFormed (data + r.pos, static_cast<std::size_t> (elementSize), depth + 1))
                return false;
            r.pos += static_cast<std::size_t> (elementSize);
        }
        return true;
    }
    return isWellFormedMessage (Reader { data, size, 0 });
}
} // namespace

bool isWellFormedPacket (const void* data, std::size_t size)
{
    return data != nullptr && isWellFormed (static_cast<const unsigned char*> (data), size, 0);
}
} // namespace nuvarel::osc
