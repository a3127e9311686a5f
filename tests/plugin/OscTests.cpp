#include "OscPacketCheck.h"
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace testsupport;

// JUCE's own message pump for Linux; the public one only exists where modal loops are allowed.
namespace juce::detail
{
// Declared here so the tests can drain the queue directly; pumpMessages passes true so the call
// does not block when nothing is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Drains all pending messages, sleeps 1 ms and repeats until `milliseconds` have passed; the
// do-while makes even a zero duration dispatch once, which the live tests rely on to let socket
// callbacks reach the parameters.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        // The empty body is intended: keep dispatching for as long as a message was handled.
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        // Gives the socket thread time to queue incoming packets instead of spinning on an empty
        // queue.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (juce::Time::getMillisecondCounter() < end);
}

// Builds an OSC message from an address and arguments in the given order; the same message objects
// feed both handleOscMessage and sendOsc.
juce::OSCMessage message (const char* address, std::initializer_list<juce::OSCArgument> args)
{
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    for (const auto& a : args)
        m.addArgument (a);
    return m;
}

// Short wrappers for a float, an int32 and a string argument; the cast in `i` makes the argument
// an integer tag rather than a float, which the "from ints" cases need.
juce::OSCArgument f (float v) { return juce::OSCArgument (v); }
juce::OSCArgument i (int v) { return juce::OSCArgument (static_cast<juce::int32> (v)); }
juce::OSCArgument s (const char* v) { return juce::OSCArgument (juce::String (v)); }

/** Runs the message loop until `condition` holds or the timeout passes. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 5000)
{
    // The condition is checked before every 5 ms pump, so this returns true at once if it already
    // holds and false once the timeout passes; a condition that never holds turns it into a timed
    // wait that still dispatches messages.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Writes raw bytes to port 9001 with no OSC encoding, so malformed and truncated packets can be
// sent; true only if every byte was written.
bool sendDatagram (const juce::String& host, const void* data, int size)
{
    juce::DatagramSocket socket (false);
    return socket.write (host, 9001, data, size) == size;
}

// A new sender per message, connected to port 9001 on `host`; false if either connecting or
// sending fails.
bool sendOsc (const juce::OSCMessage& m, const juce::String& host = "127.0.0.1")
{
    juce::OSCSender sender;
    return sender.connect (host, 9001) && sender.send (m);
}
} // namespace

TEST (Osc, AddressesArgumentsAndClamping)
{
    struct Case
    {
        const char* name;
        juce::OSCMessage msg;
        std::vector<std::pair<const char*, float>> expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The expectations show the mapping rules: integers count as numbers, out-of-range values and
    // infinities clamp to the range ends (room 1.5 to 60), the output argument maps 0..1 linearly
    // onto -30..12 dB (0.5 gives -30 + 0.5 * 42 = -9), only the first damping argument is used, a
    // numeric string gives the value 0 rather than being parsed, and a yaw past a half turn clamps
    // instead of wrapping.
    const Case cases[] = {
        { "room from ints",
          message ("/brevalo/vemtar/room", { i (12), i (8), i (4) }),
          { { "length", 12 }, { "width", 8 }, { "height", 4 } } },
        { "room clamped",
          message ("/brevalo/vemtar/room", { f (100), f (1), f (-inf) }),
          { { "length", 60 }, { "width", 1.5f }, { "height", 1.5f } } },
        { "source, extra arguments ignored",
          message ("/brevalo/vemtar/source", { f (1), f (2), f (3), f (99) }),
          { { "sourceX", 1 }, { "sourceY", 2 }, { "sourceZ", 3 } } },
        { "mic from strings",
          message ("/brevalo/vemtar/mic", { s ("a"), s ("b"), s ("c") }),
          { { "micX", 0.1f }, { "micY", 0.1f }, { "micZ", 0.1f } } },
        { "output middle", message ("/brevalo/vemtar/output", { f (0.5f) }), { { "outputGain", -9 } } },
        { "output top", message ("/brevalo/vemtar/output", { f (7) }), { { "outputGain", 12 } } },
        { "output bottom", message ("/brevalo/vemtar/output", { f (-3) }), { { "outputGain", -30 } } },
        { "output inf", message ("/brevalo/vemtar/output", { f (inf) }), { { "outputGain", 12 } } },
        { "damping top", message ("/brevalo/vemtar/damping", { f (1), f (0), f (0), f (0) }), { { "damping", 2.5f } } },
        { "damping bottom", message ("/brevalo/vemtar/damping", { i (0) }), { { "damping", 0.3f } } },
        { "mix", message ("/brevalo/vemtar/mix", { f (0.35f) }), { { "dryWet", 0.35f } } },
        { "mix from a string", message ("/brevalo/vemtar/mix", { s ("0.9") }), { { "dryWet", 0.0f } } },
        { "head in degrees", message ("/brevalo/vemtar/head", { f (-37.5f) }), { { "headYaw", -37.5f } } },
        { "head from an int", message ("/brevalo/vemtar/head", { i (90) }), { { "headYaw", 90 } } },
        { "head past a half turn", message ("/brevalo/vemtar/head", { f (270) }), { { "headYaw", 180 } } },
        { "head -inf", message ("/brevalo/vemtar/head", { f (-inf) }), { { "headYaw", -180 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        // Called directly, so these cases need no port and no message loop.
        p.handleOscMessage (c.msg);
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR (plain (p, id), value, 1e-4) << id;
    }
}

TEST (Osc, MessagesThatMustChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each message is short of arguments, has none, uses a pattern character or different case in
    // its address, has a foreign address, or carries a NaN; the room message with one NaN leaves
    // even its two valid sizes unapplied.
    const juce::OSCMessage ignored[] = {
        message ("/brevalo/vemtar/mic", { f (1), f (2) }),
        message ("/brevalo/vemtar/room", {}),
        message ("/brevalo/vemtar/mix", {}),
        message ("/brevalo/vemtar/*", { f (1), f (2), f (3) }),
        message ("/brevalo/vemtar/mi?", { f (1), f (2), f (3) }),
        message ("/brevalo/VEMTAR/mix", { f (1) }),
        message ("/other", { f (1) }),
        message ("/brevalo/vemtar/room", { f (20), f (nan), f (20) }),
        message ("/brevalo/vemtar/mix", { f (nan) }),
        message ("/brevalo/vemtar/damping", { f (-nan) }),
        message ("/brevalo/vemtar/head", { f (nan) }),
        message ("/brevalo/vemtar/head", {}),
    };
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    juce::Array<float> before;
    for (auto* param : p.getParameters())
        before.add (param->getValue());
    for (const auto& m : ignored)
        p.handleOscMessage (m);
    for (int k = 0; k < before.size(); ++k)
        EXPECT_EQ (p.getParameters()[k]->getValue(), before[k]) << p.getParameters()[k]->getName (40);
    // Gives any rebuild a message might have requested time to finish, so a count of zero shows
    // none was requested.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (p.getCompletedBuildCount(), 0);
}

TEST (Osc, LiveSocketOnLoopbackSteersTheInstance)
{
    // Constructed with listening on, unlike the direct-call tests, so it tries to bind the port.
    BrevaloRoomProcessor p;
    ASSERT_TRUE (p.isOscConnected()) << "port 9001 on 127.0.0.1 must be free for this test";

    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/room", { f (21), f (9), f (5) })));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (p, "height") - 5.0f) < 1e-4f; }));
    EXPECT_NEAR (plain (p, "length"), 21.0f, 1e-4);
    EXPECT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() >= 1; })) << "a room change requests a rebuild";
    // A wait on a condition that never holds: 300 ms for any further builds to finish before the
    // count is taken as the baseline.
    waitFor ([&] { return false; }, std::chrono::milliseconds (300));
    const auto builds = p.getCompletedBuildCount();

    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/mix", { f (0.8f) })));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (p, "dryWet") - 0.8f) < 1e-4f; }));
    // The count must not rise over this pause: a mix change must not request a rebuild.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (p.getCompletedBuildCount(), builds) << "the mix acts in the audio path only";

    // Bound to 127.0.0.1 alone: another loopback address does not reach it.
    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/mix", { f (0.1f) }), "127.0.0.2"));
    // Waits long enough for the packet sent to the other address to have arrived if the socket
    // accepted it.
    pumpUntil ([] { return false; }, 300);
    EXPECT_NEAR (plain (p, "dryWet"), 0.8f, 1e-4);
}

TEST (Osc, SecondInstanceRunsWithoutOscAndTheFirstFreesThePort)
{
    auto first = std::make_unique<BrevaloRoomProcessor>();
    ASSERT_TRUE (first->isOscConnected());
    // The port is already held by `first`, so this instance cannot bind it.
    BrevaloRoomProcessor second;
    EXPECT_FALSE (second.isOscConnected());

    // The instance without OSC must still prepare and process audio normally.
    second.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    second.processBlock (buffer, midi);

    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/mix", { f (0.6f) })));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (*first, "dryWet") - 0.6f) < 1e-4f; }));
    // The message reached only the holder; the second keeps its default mix.
    EXPECT_NEAR (plain (second, "dryWet"), 0.35f, 1e-6);

    // Destroying the holder must release the port synchronously, since the third instance binds it
    // at construction.
    first.reset();
    BrevaloRoomProcessor third;
    EXPECT_TRUE (third.isOscConnected()) << "a destroyed instance must free the port";
}

TEST (Osc, ALivingInstanceTakesThePortOverWithinASecond)
{
    auto first = std::make_unique<BrevaloRoomProcessor>();
    ASSERT_TRUE (first->isOscConnected());
    BrevaloRoomProcessor second;
    ASSERT_FALSE (second.isOscConnected());
    // While the holder lives, the waiting instance keeps failing to bind, for longer than half a
    // second of message dispatch.
    pumpMessages (600);
    EXPECT_FALSE (second.isOscConnected()) << "the port stays with its holder";

    first.reset();
    // From the release, the waiting instance must bind within 1000 ms; its retries run on the
    // message loop, so the wait pumps it.
    const auto released = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return second.isOscConnected(); }, 1000)) << "no take-over within a second";
    std::printf ("port taken over after %u ms\n", juce::Time::getMillisecondCounter() - released);

    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/mix", { f (0.6f) })));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (second, "dryWet") - 0.6f) < 1e-4f; }));
}

namespace
{
/** Records what a host would see of one parameter: gesture starts and ends, value changes. */
struct HostEventLog : juce::AudioProcessorParameter::Listener
{
    // Entries read "begin N", "value N" or "end N", where N is the parameter index, in the order
    // the listener calls arrive.
    std::vector<std::string> events;
    void parameterValueChanged (int index, float) override { events.push_back ("value " + std::to_string (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + std::to_string (index));
    }
};
} // namespace

TEST (Osc, EachMessageIsOneGesturePerParameterItSets)
{
    struct Case
    {
        juce::OSCMessage msg;
        std::vector<const char*> ids;
    };
    const Case cases[] = {
        { message ("/brevalo/vemtar/source", { f (1), f (2), f (1.4f) }), { "sourceX", "sourceY", "sourceZ" } },
        { message ("/brevalo/vemtar/mix", { f (0.5f) }), { "dryWet" } },
        { message ("/brevalo/vemtar/head", { f (30) }), { "headYaw" } },
    };
    for (const auto& c : cases)
    {
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        HostEventLog log;
        std::vector<juce::AudioProcessorParameter*> watched;
        // Listeners go only on the parameters the message sets, so every logged event belongs to
        // one of them.
        for (auto* id : c.ids)
            watched.push_back (p.apvts.getParameter (id));
        for (auto* parameter : watched)
            parameter->addListener (&log);

        p.handleOscMessage (c.msg);
        // Removed before the checks so nothing after the message can add events.
        for (auto* parameter : watched)
            parameter->removeListener (&log);

        // Every parameter: its gesture opens before its value changes and closes after.
        for (auto* parameter : watched)
        {
            const auto index = std::to_string (parameter->getParameterIndex());
            const auto count = [&] (const std::string& e)
            { return std::count (log.events.begin(), log.events.end(), e); };
            EXPECT_EQ (count ("begin " + index), 1);
            EXPECT_EQ (count ("value " + index), 1);
            EXPECT_EQ (count ("end " + index), 1);
            // Position of the first matching event; an absent event yields the log's size, so the
            // ordering checks cannot pass by accident.
            const auto at = [&] (const std::string& e)
            { return std::find (log.events.begin(), log.events.end(), e) - log.events.begin(); };
            EXPECT_LT (at ("begin " + index), at ("value " + index));
            EXPECT_LT (at ("value " + index), at ("end " + index));
        }
    }
}

TEST (Osc, RandomAndTruncatedDatagramsAreHarmless)
{
    BrevaloRoomProcessor p;
    ASSERT_TRUE (p.isOscConnected());

    // A fixed seed makes the random datagrams the same on every run.
    juce::Random random (1234);
    // A well-formed message, cut short at every length.
    const char wellFormed[] = "/brevalo/vemtar/mix\0,f\0\0\x3f\x00\x00\x00";
    // The loop runs to sizeof inclusive, so the sends go from an empty datagram up to the whole
    // literal with its implicit terminating null.
    for (int n = 0; n <= static_cast<int> (sizeof (wellFormed)); ++n)
        sendDatagram ("127.0.0.1", wellFormed, n);

    for (int k = 0; k < 2000; ++k)
    {
        // Sizes 0 to 95 bytes of random content; about half of those longer than four bytes start
        // with the plugin's address prefix so they get past the first address check.
        char bytes[96];
        const auto size = random.nextInt (96);
        for (int b = 0; b < size; ++b)
            bytes[b] = static_cast<char> (random.nextInt (256));
        if (size > 4 && random.nextBool()) // often give it a plausible address prefix
            std::memcpy (bytes, "/bre", 4);
        sendDatagram ("127.0.0.1", bytes, size);
        // Dispatches every hundred sends so queued messages are handled while the traffic goes on.
        if (k % 100 == 0)
            pumpMessages (2);
    }
    pumpMessages (200);

    // Whatever got through, every normalised value must stay within 0..1.
    for (auto* param : p.getParameters())
        EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f);

    // A well-formed message after the noise shows the socket is still bound and handled.
    ASSERT_TRUE (sendOsc (message ("/brevalo/vemtar/mix", { f (0.25f) })));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (p, "dryWet") - 0.25f) < 1e-4f; })) << "still listening";
}

TEST (Osc, OnlyWellFormedPacketsPassTheGate)
{
    const auto packet = [] (std::initializer_list<int> bytes)
    {
        std::vector<unsigned char> v;
        for (auto b : bytes)
            v.push_back (static_cast<unsigned char> (b));
        return v;
    };
    // "/a\0\0" ",f\0\0" 1.0f
    const auto mixLike = packet ({ '/', 'a', 0, 0, ',', 'f', 0, 0, 0x3f, 0x80, 0, 0 });
    const auto bundle = [&]
    {
        auto v = packet ({ '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12 });
        v.insert (v.end(), mixLike.begin(), mixLike.end());
        return v;
    }();
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool wellFormed;
    };
    // Each case pairs a packet with whether the gate must accept it; the rejected ones cover
    // address characters, termination and four-byte alignment, arguments missing or left over,
    // blob and bundle element lengths past the end, unknown type tags, invalid UTF-8 in a string
    // argument and an empty packet.
    const Case cases[] = {
        { "message", mixLike, true },
        { "bundle", bundle, true },
        { "no arguments", packet ({ '/', 'a', 0, 0 }), true },
        { "string argument", packet ({ '/', 'a', 0, 0, ',', 's', 0, 0, 'h', 0xc3, 0xa9, 0 }), true },
        { "invalid UTF-8 in a string", packet ({ '/', 'a', 0, 0, ',', 's', 0, 0, 'h', 0xc3, 0x28, 0 }), false },
        { "control byte in the address", packet ({ '/', 0x01, 0, 0 }), false },
        { "high byte in the address", packet ({ '/', 0xe9, 0, 0 }), false },
        { "no leading slash", packet ({ 'a', 'b', 0, 0 }), false },
        { "unterminated address", packet ({ '/', 'a', 'b', 'c' }), false },
        { "misaligned", packet ({ '/', 'a', 0, 0, 0 }), false },
        { "argument missing", packet ({ '/', 'a', 0, 0, ',', 'f', 0, 0 }), false },
        { "bytes left over", packet ({ '/', 'a', 0, 0, ',', 0, 0, 0, 1, 2, 3, 4 }), false },
        { "blob longer than the packet", packet ({ '/', 'a', 0, 0, ',', 'b', 0, 0, 0, 0, 0, 64 }), false },
        { "unknown type tag", packet ({ '/', 'a', 0, 0, ',', 'x', 0, 0, 0, 0, 0, 0 }), false },
        { "bundle element too long",
          packet ({ '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0 }), false },
        { "empty", {}, false },
    };
    // The size is passed explicitly; for the empty case that is a null-or-dangling data pointer
    // with size 0, which the gate must reject without reading.
    for (const auto& c : cases)
        EXPECT_EQ (nuvarel::osc::isWellFormedPacket (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
}
