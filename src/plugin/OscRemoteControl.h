#pragma once
// OSC remote control on the loopback port: a gate that drops malformed datagrams, JUCE's
// receiver behind it, and the address table that maps messages onto parameters.
//
// Threads: everything here runs on the message thread (construction, messages, the retry
// timer, destruction). Only one program can hold the port: an instance that cannot bind
// it tries again a few times a second, so it takes over when the holder goes away.

#include "OscDatagramGate.h"
#include "PluginParameters.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <memory>

namespace nuvarel
{
class OscRemoteControl : private juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>,
                         private juce::Timer
{
public:
    static constexpr int kDefaultPort = 9001;
    static constexpr int kRetryIntervalMs = 250;

    OscRemoteControl (PluginParameters& parameters, int port = kDefaultPort);
    ~OscRemoteControl() override;

    /** True while OSC messages on 127.0.0.1:port reach this instance. */
    bool isConnected() const noexcept { return gate != nullptr; }
    int getPort() const noexcept { return port; }

    /** Applies one message to the parameters: each parameter it sets gets one change
        gesture (begin, value, end), so hosts record it as automation. Messages that are not
        ours, or carry a NaN, change nothing. */
    static void apply (PluginParameters& parameters, const juce::OSCMessage& message);

private:
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void timerCallback() override;
    bool tryConnect();
    void disconnect();

    PluginParameters& parameters;
    const int port;
    // Declared before the receiver: the receiver reads from a socket the gate owns, so the
    // receiver is disconnected before the gate goes.
    std::unique_ptr<OscDatagramGate> gate;
    juce::OSCReceiver receiver;
};
} // namespace nuvarel
