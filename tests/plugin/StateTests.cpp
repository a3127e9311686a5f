/*
 * Checks the state block that getStateInformation writes and setStateInformation reads: an 8-byte
 * header of a magic int and a little-endian length field, then UTF-8 XML, then a closing zero
 * byte. blockWithText builds such blocks by hand, so tests can damage any part of them. Every
 * restore, usable or not, must request a room rebuild, which the tests observe by polling
 * getCompletedBuildCount through waitFor. A refused block must leave every parameter as it was,
 * while an accepted one resets the parameters it omits to their defaults. xmlNestingWithin is also
 * checked directly as a depth bound.
 */
#include "ParameterTable.h"
#include "XmlNestingCheck.h"
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// A negative lengthField means the true text length, block size minus 9 (8 header bytes and the
// closing zero); for example, 50 bytes of text make a 59-byte block with 50 in the field. Any
// other value is written as given, so a test can make the field lie.
juce::MemoryBlock blockWithText (const juce::String& xmlText, int lengthField = -1)
{
    juce::MemoryBlock block;
    // false: writing starts at the beginning of block instead of appending to it.
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    // The length field is written as zero here and overwritten below, once the final size is
    // known.
    out.writeInt (0);
    out << xmlText;
    // The closing zero byte, one of the 9 bytes the length field excludes.
    out.writeByte (0);
    // Flushed before block.getSize() is read, so the size covers just the written bytes.
    out.flush();
    const auto length = lengthField >= 0 ? lengthField : static_cast<int> (block.getSize()) - 9;
    juce::ByteOrder::littleEndianInt (block.getData());
    // The second 32-bit word is the length field, stored little-endian on any host.
    static_cast<juce::uint32*> (block.getData())[1] =
        juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (length));
    return block;
}

// Restores without waiting for the rebuild, for tests that read values right after.
void restore (BrevaloRoomProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** Applies a restore and waits for the rebuild it must always request. */
void restoreAndExpectRebuild (BrevaloRoomProcessor& p, const void* data, int size)
{
    // Taken before the call, so only a build completed after it lets the wait succeed.
    const auto before = p.getCompletedBuildCount();
    p.setStateInformation (data, size);
    EXPECT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() > before; })) << "a restore must request a rebuild";
}
} // namespace

TEST (State, SavedBlockLayout)
{
    BrevaloRoomProcessor p;
    juce::MemoryBlock block;
    // 36 stale bytes: the header checks below fail if they are kept ahead of the new state.
    block.append ("stale bytes that must be overwritten", 36);
    p.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    // The magic int written in blockWithText, read low byte first.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The field equals size minus 9, as blockWithText computes it.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text begins right after the 8-byte header and ends at the closing zero.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state>"));
    EXPECT_TRUE (text.endsWith ("</state>"));
    // The whole XML is written on a single line.
    EXPECT_FALSE (text.containsChar ('\n'));
    // length's default of 10 is saved as "10.0".
    EXPECT_TRUE (text.contains ("<PARAM id=\"length\" value=\"10.0\"/>"));
    EXPECT_EQ (text.length(), static_cast<int> (block.getSize()) - 9);
}

TEST (State, SaveAndRestoreRoundTripsEveryParameter)
{
    BrevaloRoomProcessor source;
    juce::Random random (42);
    // Random normalised values, so every parameter is saved away from its default.
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
    juce::MemoryBlock block;
    source.getStateInformation (block);

    BrevaloRoomProcessor target;
    // A fresh processor, so matching values can only have come from the block.
    restoreAndExpectRebuild (target, block.getData(), static_cast<int> (block.getSize()));
    // Exact equality: a save and restore must not shift any value.
    for (const auto& spec : nuvarel::kParameterTable)
        EXPECT_EQ (plain (target, spec.id), plain (source, spec.id)) << spec.id;
}

TEST (State, UnusableBlocksChangeNothingButStillRequestARebuild)
{
    BrevaloRoomProcessor p;
    set (p, "length", 33.0f);
    // Waiting for exactly one build here lets each restore below be seen as a new build.
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));

    const juce::String valid = "<?xml version=\"1.0\"?> <state><PARAM id=\"length\" value=\"2.0\"/></state>";
    // Each damaged variant wraps a valid body that would set length to 2.0, so a refusal can only
    // come from the damage.
    auto wrongMagic = blockWithText (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // A field of 0 although text follows; the next block sets the field's high bit, a negative
    // int; truncated claims 20 bytes, fewer than the text holds.
    const auto zeroLength = blockWithText (valid, 0);
    auto negativeLength = blockWithText (valid);
    static_cast<juce::uint32*> (negativeLength.getData())[1] = 0x80000000u;
    const auto truncated = blockWithText (valid, 20);
    const auto garbage = blockWithText ("<state><PARAM id=");
    // Damaged markup that made JUCE's XML parser spin for ever.
    const auto spinning = blockWithText (
        "<?xml version=\"1,0\"?> <state><PARAM id=\"length\" value=\"2\"/><P{th\" valu\"e=8.0\"/>"
        "<?zxm, versniTF-8\"?> <state><PARAM id=\"length\" value=\"10.,0\"/><P{th\" valu\"e=8.0\"/><?zxm, ve");
    const auto commented = blockWithText ("<state><!-- x --><PARAM id=\"length\" value=\"2.0\"/></state>");
    // Empty text: the block is just the header and the closing zero.
    const auto leadingZero = blockWithText (juce::String());
    // Invalid UTF-8 (a damaged project file) made JUCE's string code read past the block.
    juce::MemoryBlock badUtf8;
    {
        // The field claims 40 bytes but only 19 follow the header, there is no closing zero, and
        // the last two bytes begin a multi-byte UTF-8 sequence that never ends.
        const unsigned char bytes[] = { 0x56, 0x43, 0x32, 0x21, 40,   0,    0,    0,    '<', 's', 't', 'a',  't', 'e',
                                        ' ',  'a',  '=',  '"',  0xff, 0xff, 0xfe, 0xc3, '"', '/', '>', 0xe2, 0x82 };
        badUtf8.append (bytes, sizeof (bytes));
    }
    // A header alone, claiming one byte of text that is not there.
    const char eightBytes[8] = { 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0 };

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };
    // The last case pairs real data with a negative size.
    const Case cases[] = {
        { "empty", nullptr, 0 },
        { "eight bytes", eightBytes, 8 },
        { "wrong magic", wrongMagic.getData(), static_cast<int> (wrongMagic.getSize()) },
        { "zero length", zeroLength.getData(), static_cast<int> (zeroLength.getSize()) },
        { "negative length", negativeLength.getData(), static_cast<int> (negativeLength.getSize()) },
        { "truncated text", truncated.getData(), static_cast<int> (truncated.getSize()) },
        { "garbage xml", garbage.getData(), static_cast<int> (garbage.getSize()) },
        { "processing instructions in the body", spinning.getData(), static_cast<int> (spinning.getSize()) },
        { "comments", commented.getData(), static_cast<int> (commented.getSize()) },
        { "empty text", leadingZero.getData(), static_cast<int> (leadingZero.getSize()) },
        { "invalid UTF-8", badUtf8.getData(), static_cast<int> (badUtf8.getSize()) },
        { "size lies about the data", wrongMagic.getData(), -5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Even a refused block requests a rebuild, and length must stay at 33 in every case.
        restoreAndExpectRebuild (p, c.data, c.size);
        EXPECT_FLOAT_EQ (plain (p, "length"), 33.0f);
    }
}

TEST (State, ForeignRootIsAppliedAndMissingParamsTakeTheirDefaults)
{
    BrevaloRoomProcessor p;
    set (p, "width", 20.0f);
    set (p, "dryWet", 0.9f);
    // The root tag is project, not state, yet the block is applied, and its unknown legacyKnob
    // child is carried along.
    restore (p,
             blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <project>"
                            "<PARAM id=\"dryWet\" value=\"0.25\"/><PARAM id=\"legacyKnob\" value=\"3\"/></project>"));
    EXPECT_FLOAT_EQ (plain (p, "dryWet"), 0.25f);
    EXPECT_FLOAT_EQ (plain (p, "width"), 8.0f) << "a parameter missing from the block returns to its default";

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_TRUE (
        juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, static_cast<int> (saved.getSize()) - 9)
            .contains ("legacyKnob"))
        << "unknown children are kept for the next save";
}

TEST (State, NonFiniteSavedValuesFallBackToDefaults)
{
    // 200 sixes, then an exponent of 60 sixes: a number far beyond float range.
    const juce::String manyDigits =
        juce::String::repeatedString ("6", 200) + "e" + juce::String::repeatedString ("6", 60);
    // Each bad text gets a fresh processor, with roomSize and dryWet moved off their defaults
    // first so that a fallback shows.
    for (auto* bad :
         { "nan", "NaN", "inf", "-inf", "1e999", "-1e999", "3e39", "0x1p3", "1.5.5", "", manyDigits.toRawUTF8() })
    {
        SCOPED_TRACE (bad);
        BrevaloRoomProcessor p;
        set (p, "roomSize", 1.7f);
        set (p, "dryWet", 0.8f);
        // The tree matches children by id whatever their tag, so a stray tag must be checked too.
        restore (p, blockWithText (juce::String ("<state><PARAM id=\"roomSize\" value=\"") + bad
                                   + "\"/><AM id=\"dryWet\" value=\"" + bad
                                   + "\"/><PARAM id=\"width\" value=\"9.5\"/></state>"));
        // Bad values fall back to the defaults 1.0 and 0.35, not to the values set before, while
        // width's valid 9.5 from the same block still applies.
        EXPECT_FLOAT_EQ (plain (p, "roomSize"), 1.0f);
        EXPECT_FLOAT_EQ (plain (p, "dryWet"), 0.35f);
        EXPECT_FLOAT_EQ (plain (p, "width"), 9.5f);
        // The first value attribute holds a valid 2.0 and the repeat holds the bad text, yet
        // damping lands on its default of 1.0.
        restore (p, blockWithText (juce::String ("<state><PARAM id=\"damping\" value=\"2.0\" value=\"") + bad
                                   + "\"/></state>"));
        EXPECT_FLOAT_EQ (plain (p, "damping"), 1.0f) << "a repeated value attribute is checked too";
        // No normalised value may be left non-finite by any of these blocks.
        for (auto* param : p.getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue()));
    }
}

TEST (State, NestingIsBoundedInOnePassWithoutRecursion)
{
    // Builds levels copies of open followed by levels copies of close.
    const auto nested = [] (int levels, const std::string& open, const std::string& close)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    struct Case
    {
        const char* name;
        std::string text;
        bool within;
    };
    // The bound is 16 in every case. Self-closing tags and <!…> or <?…?> open no level; tags never
    // closed, even unfinished ones, still count. A quoted '>' does not end a tag, and a quote that
    // never closes does not hide later tags. Stray closers floor the depth at zero, so the 16
    // levels after them count as 16.
    const Case cases[] = {
        { "our own state", "<?xml version=\"1.0\"?> <state><PARAM id=\"length\" value=\"2\"/></state>", true },
        { "exactly the bound", nested (16, "<a>", "</a>"), true },
        { "one level more", nested (17, "<a>", "</a>"), false },
        { "self-closing siblings", nested (1000, "<a/>", ""), true },
        { "closers never seen", nested (17, "<a x='1'>", ""), false },
        { "a quoted '>' does not end a tag", "<a v=\"/>\"><b><c></c></b></a>", true },
        { "an unclosed quote does not hide the tags after it", "<a v=\"x" + nested (17, "<n>", "</n>"), false },
        { "unclosed tags count as opened", nested (17, "<a ", ""), false },
        { "stray closers do not go below zero", "</a></a></a>" + nested (16, "<a>", "</a>"), true },
        { "declarations and comments open nothing", nested (40, "<!x>", "") + nested (40, "<?y?>", ""), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (
            nuvarel::xmlNestingWithin (reinterpret_cast<const unsigned char*> (c.text.data()), c.text.size(), 16),
            c.within)
            << c.name;
}

TEST (State, ADeeplyNestedBlockIsRefusedAndChangesNothing)
{
    BrevaloRoomProcessor p;
    set (p, "length", 33.0f);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));

    // 200,000 levels overflow the stack of any recursive XML reader. Built as a std::string:
    // appending to a juce::String copies it whole every time.
    std::string text = "<state><PARAM id=\"length\" value=\"2.0\"/>";
    for (int i = 0; i < 200000; ++i)
        text += "<n>";
    for (int i = 0; i < 200000; ++i)
        text += "</n>";
    text += "</state>";
    const auto block = blockWithText (juce::String (text));
    restoreAndExpectRebuild (p, block.getData(), static_cast<int> (block.getSize()));
    // The block is refused whole: length keeps 33 although its first child is valid.
    EXPECT_EQ (plain (p, "length"), 33.0f);
}

TEST (State, OnlyCompleteEntitiesAreRead)
{
    struct Case
    {
        const char* name;
        const char* text;
        float expectedLength;
    };
    // Only the first case, with complete named, decimal and hexadecimal entities, is applied. An
    // entity left open at the end, an unknown name or a bare ampersand each make the whole block
    // refused, so length stays 33.
    const Case cases[] = {
        { "named and numbered entities",
          "<state note=\"a &amp; b &#65; &#x42;\"><PARAM id=\"length\" value=\"2.0\"/></state>", 2.0f },
        { "a number left open at the end", "<state><PARAM id=\"length\" value=\"2.0\"/>&#X", 33.0f },
        { "an unknown name", "<state note=\"&nbsp;\"><PARAM id=\"length\" value=\"2.0\"/></state>", 33.0f },
        { "a bare ampersand", "<state note=\"a & b\"><PARAM id=\"length\" value=\"2.0\"/></state>", 33.0f },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, with length at 33, so that a refused block shows.
        BrevaloRoomProcessor p;
        set (p, "length", 33.0f);
        restore (p, blockWithText (c.text));
        EXPECT_EQ (plain (p, "length"), c.expectedLength) << c.name;
    }
}
