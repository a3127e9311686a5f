#include "OscDatagramGate.h"
#include "OscPacketCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nuvarel
{
namespace
{
constexpr int kMaxDatagramBytes = 65536;
constexpr int kPollMilliseconds = 50;

// JUCE marks datagram sockets reusable; without that, a second instance cannot bind the
// same port and simply stays without OSC instead of silently sharing it.
void disallowAddressReuse (juce::DatagramSocket& socket)
{
    const int off = 0;
    ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
}

// A connected datagram socket only accepts packets from its peer: only the gate can feed
// the receiver, whatever else on this machine finds the internal port.
bool acceptOnlyFrom (juce::DatagramSocket& socket, int port)
{
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons (static_cast<uint16_t> (port));
    peer.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    return ::connect (socket.getRawSocketHandle(), reinterpret_cast<const sockaddr*> (&peer), sizeof (peer)) == 0;
}
} // namespace

OscDatagramGate::OscDatagramGate()
    : juce::Thread ("Nuvarel OSC gate")
{
}

OscDatagramGate::~OscDatagramGate() { stopThread (2000); }

bool OscDatagramGate::open (int port, juce::OSCReceiver& receiver)
{
    auto outside = std::make_unique<juce::DatagramSocket> (false);
    disallowAddressReuse (*outside);
    if (! outside->bindToPort (port, "127.0.0.1"))
        return false;

    auto inside = std::make_unique<juce::DatagramSocket> (false);
    disallowAddressReuse (*inside);
    if (! inside->bindToPort (0, "127.0.0.1") || ! acceptOnlyFrom (*inside, port))
        return false;

    internalPort = inside->getBoundPort();
    if (internalPort <= 0 || ! receiver.connectToSocket (*inside))
        return false;

    publicSocket = std::move (outside);
    internalSocket = std::move (inside);
    startThread();
    return true;
}

void OscDatagramGate::run()
{
    juce::HeapBlock<char> buffer (kMaxDatagramBytes);
    while (! threadShouldExit())
    {
        if (publicSocket->waitUntilReady (true, kPollMilliseconds) != 1)
            continue;
        const auto size = publicSocket->read (buffer, kMaxDatagramBytes, false);
        if (size > 0 && nuvarel::osc::isWellFormedPacket (buffer, static_cast<size_t> (size)))
            publicSocket->write ("127.0.0.1", internalPort, buffer, size);
    }
}
} // namespace nuvarel
