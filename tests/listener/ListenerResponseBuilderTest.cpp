// The room layer's spatial responses: the same room, wet filters and pre-delay as the
// microphone's response, on every channel.
#include "ListenerResponseBuilder.h"

#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nuvarel
{
namespace
{
// Turns on the pre-delay, the late tail and both cut filters, so the spatial channels can only
// match the microphone if the builder applies all of them the same way.
RoomSettings shapedLivingRoom()
{
    RoomSettings settings;
    settings.presetIndex = 5;
    settings.lateTail = true;
    settings.preDelayMs = 20.0;
    settings.lowCutHz = 120.0;
    settings.highCutHz = 9000.0;
    return settings;
}

TEST (ListenerResponseBuilder, AmbisonicOmniIsTheMicrophonesResponse)
{
    const auto settings = shapedLivingRoom();
    const auto microphone = buildRoomResponse (settings, 48000.0);
    ListenerChoice listener;
    listener.kind = ListenerChoice::Kind::ambisonic;
    listener.ambisonicOrder = 2;
    const auto spatial = ListenerResponseBuilder().build (settings, listener, 48000.0);
    // Order 2 gives (2 + 1)^2 = 9 channels in ACN order. Channel 0 is W, which must match the mono
    // response sample by sample to within 1e-6.
    ASSERT_EQ (spatial.channels.size(), 9u);
    ASSERT_EQ (spatial.channels[0].size(), microphone.samples.size());
    for (std::size_t n = 0; n < microphone.samples.size(); ++n)
        ASSERT_NEAR (spatial.channels[0][n], microphone.samples[n], 1e-6f) << n;
}

TEST (ListenerResponseBuilder, EveryChannelWaitsForThePreDelay)
{
    const auto settings = shapedLivingRoom();
    const auto microphone = buildRoomResponse (settings, 48000.0);
    // Counts the leading exact zeros of the mono response, which covers the pre-delay and the
    // direct sound's travel time. Every ear must stay silent over that whole span.
    std::size_t first = 0;
    while (first < microphone.samples.size() && microphone.samples[first] == 0.0f)
        ++first;
    ListenerChoice head;
    head.kind = ListenerChoice::Kind::binaural;
    head.headYawDegrees = 45.0;
    ListenerResponseBuilder builder;
    for (int build = 0; build < 2; ++build) // the head is kept for the second
    {
        // The second pass reuses the same builder. It checks that a rebuild with the kept head
        // still gives delayed, non-silent ears and still reports the default set.
        const auto spatial = builder.build (settings, head, 48000.0);
        ASSERT_EQ (spatial.channels.size(), 2u);
        // rfind with position 0 is a prefix test, so it returns 0 only when the status starts with
        // that text.
        EXPECT_EQ (spatial.hrtfStatus.rfind ("HRTF: default set", 0), 0u) << spatial.hrtfStatus;
        for (const auto& ear : spatial.channels)
        {
            ASSERT_EQ (ear.size(), microphone.samples.size());
            for (std::size_t n = 0; n < first; ++n)
                ASSERT_EQ (ear[n], 0.0f) << n;
            // Without this energy check, an ear that is silent throughout would pass the zero
            // check above.
            double energy = 0.0;
            for (float v : ear)
                energy += static_cast<double> (v) * v;
            EXPECT_GT (energy, 0.0);
        }
    }
}
} // namespace
} // namespace nuvarel
