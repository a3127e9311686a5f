#pragma once
// The loopback OSC port, with a gate in front of JUCE's OSC reader: only well-formed
// datagrams are passed on, so malformed packets are dropped before anything parses them.

#include <juce_osc/juce_osc.h>

namespace nuvarel
{
class OscDatagramGate : private juce::Thread
{
public:
    OscDatagramGate();
    ~OscDatagramGate() override;

    /** Binds 127.0.0.1:port for this process alone and connects `receiver` behind the gate.
        False (and nothing left open) when the port is taken or a socket fails. */
    bool open (int port, juce::OSCReceiver& receiver);

private:
    void run() override;

    std::unique_ptr<juce::DatagramSocket> publicSocket;   // what senders reach
    std::unique_ptr<juce::DatagramSocket> internalSocket; // what JUCE's receiver reads
    int internalPort = 0;
};
} // namespace nuvarel
