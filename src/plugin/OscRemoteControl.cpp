#include "OscRemoteControl.h"
#include "ParameterAccess.h"

#include <array>

namespace nuvarel
{
namespace
{
enum class Scale
{
    plain,     // arguments in the parameter's own units (metres), clamped to its range
    normalised // arguments 0..1 along the parameter's range
};

struct OscAddress
{
    const char* address;
    Scale scale;
    int numParameters;
    std::array<Param, 3> parameters;
};

const OscAddress kAddresses[] = {
    { "/brevalo/vemtar/source", Scale::plain, 3, { Param::sourceX, Param::sourceY, Param::sourceZ } },
    { "/brevalo/vemtar/mic", Scale::plain, 3, { Param::micX, Param::micY, Param::micZ } },
    { "/brevalo/vemtar/room", Scale::plain, 3, { Param::length, Param::width, Param::height } },
    { "/brevalo/vemtar/damping", Scale::normalised, 1, { Param::damping } },
    { "/brevalo/vemtar/mix", Scale::normalised, 1, { Param::dryWet } },
    { "/brevalo/vemtar/output", Scale::normalised, 1, { Param::outputGain } },
    // Degrees, as a head tracker reports them: a positive yaw turns the head to the left.
    { "/brevalo/vemtar/head", Scale::plain, 1, { Param::headYaw } },
};

float argumentAsNumber (const juce::OSCArgument& argument)
{
    if (argument.isInt32())
        return static_cast<float> (argument.getInt32());
    if (argument.isFloat32())
        return argument.getFloat32();
    return 0.0f;
}
} // namespace

OscRemoteControl::OscRemoteControl (PluginParameters& parametersToSet, int portToListenOn)
    : parameters (parametersToSet),
      port (portToListenOn)
{
    for (const auto& entry : kAddresses)
        receiver.addListener (this, juce::OSCAddress (entry.address));
    if (! tryConnect())
        startTimer (kRetryIntervalMs);
}

OscRemoteControl::~OscRemoteControl()
{
    stopTimer();
    receiver.removeListener (this);
    disconnect();
}

bool OscRemoteControl::tryConnect()
{
    // Loopback only: nobody on the network can steer a user's plug-in.
    auto candidate = std::make_unique<OscDatagramGate>();
    if (! candidate->open (port, receiver))
        return false;
    gate = std::move (candidate);
    return true;
}

void OscRemoteControl::disconnect()
{
    receiver.disconnect();
    gate.reset();
}

void OscRemoteControl::timerCallback()
{
    if (tryConnect())
        stopTimer();
}

void OscRemoteControl::oscMessageReceived (const juce::OSCMessage& message) { apply (parameters, message); }

void OscRemoteControl::apply (PluginParameters& parameters, const juce::OSCMessage& message)
{
    // Whole-string comparison: wildcard patterns and near-misses are not addresses we serve.
    const auto address = message.getAddressPattern().toString();

    for (const auto& entry : kAddresses)
    {
        if (address != entry.address || message.size() < entry.numParameters)
            continue;

        std::array<float, 3> values {};
        for (int i = 0; i < entry.numParameters; ++i)
        {
            values[static_cast<size_t> (i)] = argumentAsNumber (message[i]);
            // A NaN slips through any clamp and would silence or blast the output.
            if (std::isnan (values[static_cast<size_t> (i)]))
                return;
        }

        for (int i = 0; i < entry.numParameters; ++i)
            parameters[entry.parameters[static_cast<size_t> (i)]].beginChangeGesture();
        for (int i = 0; i < entry.numParameters; ++i)
        {
            auto& parameter = parameters[entry.parameters[static_cast<size_t> (i)]];
            if (entry.scale == Scale::plain)
                setPlainNotifying (parameter, values[static_cast<size_t> (i)]);
            else
                setNormalisedNotifying (parameter, values[static_cast<size_t> (i)]);
        }
        for (int i = 0; i < entry.numParameters; ++i)
            parameters[entry.parameters[static_cast<size_t> (i)]].endChangeGesture();
        return;
    }
}
} // namespace nuvarel
