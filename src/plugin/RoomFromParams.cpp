#include "PluginProcessor.h"
#include "RoomPresets.h"

namespace
{
// The microphone never comes closer than this to the front or back wall.
constexpr double kWallClearance = 0.3;
constexpr double kFallbackSampleRate = 48000.0;
} // namespace

brevalo::Room BrevaloRoomProcessor::makeRoomFromParams() const
{
    return makeRoomFromParams (preparedSampleRate.load());
}

brevalo::Room BrevaloRoomProcessor::makeRoomFromParams (double sampleRate) const
{
    const auto read = [this] (const char* id) { return static_cast<double> (apvts.getRawParameterValue (id)->load()); };

    const auto presetIndex = juce::jlimit (0, kPresetIds.size() - 1,
                                           static_cast<int> (apvts.getRawParameterValue ("presetIndex")->load()));
    auto room = nuvarel::presetRoom (kPresetIds[presetIndex].toStdString());

    const auto size = read ("roomSize");
    room.length *= size;
    room.width *= size;
    room.height *= size;

    if (read ("expertMode") > 0.5)
    {
        room.length = read ("length");
        room.width = read ("width");
        room.height = read ("height");
        room.sourceX = read ("sourceX");
        room.sourceY = read ("sourceY");
        room.sourceZ = read ("sourceZ");
        room.micX = read ("micX");
        room.micY = read ("micY");
        room.micZ = read ("micZ");
    }
    else
    {
        // Outside expert mode the microphone sits on the line through the source along
        // the room's length, "distance" metres further, kept off the walls.
        const auto x = room.sourceX + read ("distance");
        room.micX = x < kWallClearance ? kWallClearance : std::min (x, room.length - kWallClearance);
        room.micY = room.sourceY;
        room.micZ = room.sourceZ;
    }

    room.sampleRate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    return room;
}
