/*
 * Maps OSC messages onto the processor's parameters through two address tables: each triple
 * address sets three parameters in their own units, each single address sets one level as a 0..1
 * position. connectOsc puts a gate on the loopback port in front of oscReceiver, then registers
 * the processor for every table address. Messages arrive through oscMessageReceived and go to
 * handleOscMessage. disconnectOsc undoes a successful connect and does nothing otherwise.
 */
#include "ParameterAccess.h"
#include "PluginProcessor.h"


namespace
{
// One address whose three arguments go, in order, to the three parameter IDs.
struct TripleAddress
{
    const char* address;
    const char* ids[3];
};

struct SingleAddress
{
    const char* address;
    const char* id;
};

// Positions and extents, in metres, set through each parameter's own range.
const TripleAddress kTripleAddresses[] = {
    { "/brevalo/vemtar/source", { "sourceX", "sourceY", "sourceZ" } },
    { "/brevalo/vemtar/mic", { "micX", "micY", "micZ" } },
    { "/brevalo/vemtar/room", { "length", "width", "height" } },
};

// Levels, as 0..1 positions on each parameter's range.
const SingleAddress kSingleAddresses[] = {
    { "/brevalo/vemtar/damping", "damping" },
    { "/brevalo/vemtar/mix", "dryWet" },
    { "/brevalo/vemtar/output", "outputGain" },
};

// An int argument becomes a float; any other type, a string for instance, reads as 0.
float argumentAsNumber (const juce::OSCArgument& argument)
{
    if (argument.isInt32())
        return static_cast<float> (argument.getInt32());
    if (argument.isFloat32())
        return argument.getFloat32();
    return 0.0f;
}

bool anyNaN (std::initializer_list<float> values)
{
    for (auto v : values)
        if (std::isnan (v))
            return true;
    return false;
}
} // namespace

void BrevaloRoomProcessor::oscMessageReceived (const juce::OSCMessage& message)
{
    handleOscMessage (message);
}

void BrevaloRoomProcessor::handleOscMessage (const juce::OSCMessage& message)
{
    // Whole-string comparison: wildcard patterns and near-misses are not addresses we serve.
    const auto address = message.getAddressPattern().toString();

    for (const auto& entry : kTripleAddresses)
    {
        // A message with fewer than three arguments is passed over; arguments after the third are
        // ignored.
        if (address != entry.address || message.size() < 3)
            continue;
        const auto a = argumentAsNumber (message[0]);
        const auto b = argumentAsNumber (message[1]);
        const auto c = argumentAsNumber (message[2]);
        // A NaN slips through any clamp and would silence or blast the output.
        if (anyNaN ({ a, b, c }))
            return;
        // The three parameters are set one after another, each clamped to its own range, with no
        // change gesture around them.
        setParamPlain (apvts, entry.ids[0], a);
        setParamPlain (apvts, entry.ids[1], b);
        setParamPlain (apvts, entry.ids[2], c);
        return;
    }

    for (const auto& entry : kSingleAddresses)
    {
        if (address != entry.address || message.size() < 1)
            continue;
        const auto value = argumentAsNumber (message[0]);
        if (anyNaN ({ value }))
            return;
        // Out-of-range levels are clamped, so 1.7 sets the top of the range and -0.2 the bottom.
        setParamNormalised (apvts, entry.id, value);
        return;
    }
}

void BrevaloRoomProcessor::connectOsc()
{
    // Loopback only: nobody on the network can steer a user's plug-in.
    auto gate = std::make_unique<OscDatagramGate>();
    // On failure the gate is destroyed here and oscConnected stays false, so a later disconnectOsc
    // returns at once.
    if (! gate->open (oscPort, oscReceiver))
        return;

    oscGate = std::move (gate);
    for (const auto& entry : kTripleAddresses)
        oscReceiver.addListener (this, juce::OSCAddress (entry.address));
    for (const auto& entry : kSingleAddresses)
        oscReceiver.addListener (this, juce::OSCAddress (entry.address));
    oscConnected = true;
}

void BrevaloRoomProcessor::disconnectOsc()
{
    if (! oscConnected)
        return;
    // Listener and receiver go before the gate, which owns the socket the receiver reads from.
    oscReceiver.removeListener (this);
    oscReceiver.disconnect();
    oscGate.reset();
    oscConnected = false;
}
