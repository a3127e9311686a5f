/*
 * Sends hand-built OSC float messages to the plug-in's loopback port, tests whether another socket
 * already holds that port, and finds the value that a parameter's last patch:Set carried. Each
 * socket is opened and closed within a single call.
 */
#include "Lv2Checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lv2check
{
// One OSC message with a float argument, as the README's `oscsend` line sends it.
bool sendOsc (const std::string& address, float value)
{
    std::string packet = address;
    // OSC strings end in NUL and pad to a multiple of 4. A 12-byte address gets 4 NULs, and "/ab"
    // (3 bytes) gets 1.
    packet.append (4 - packet.size() % 4, '\0');
    packet.append (",f\0\0", 4);
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    // OSC floats are big-endian, so the raw bits of the float are byte-swapped like an integer.
    bits = htonl (bits);
    packet.append (reinterpret_cast<const char*> (&bits), 4);
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (kOscPort);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const auto sent = sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to));
    close (fd);
    // The send counts only when the whole packet went out in one datagram.
    return sent == static_cast<ssize_t> (packet.size());
}

bool oscPortTaken()
{
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons (kOscPort);
    at.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // A failed bind is read as the port being held elsewhere. The socket is closed right away, so
    // the port is not held by this process.
    const bool taken = bind (fd, reinterpret_cast<sockaddr*> (&at), sizeof (at)) != 0;
    close (fd);
    return taken;
}

std::optional<float> valueOf (const std::vector<Lv2Instance::PatchSet>& sets, const std::string& id)
{
    std::optional<float> value;
    for (const auto& set : sets)
        if (set.property == urid (std::string (kUri) + ":" + id))
            value = set.value;
    return value;
}
} // namespace lv2check
