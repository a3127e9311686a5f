// A minimal LV2 host on lilv (the library LV2 hosts are built on): loads Nuvarel by its
// URI and connects every port the way a host must (audio, controls at their defaults, the
// atom control ports with event sequences). Three checks, one per mode:
//
//   nuvarel-lv2-check OUT.wav        feeds an impulse until the room's response comes back and
//                                    writes what it heard as a mono 32-bit float WAV; exit 0
//                                    when the answer is finite with a reverberant tail.
//   nuvarel-lv2-check --parameters   the parameters as a host sees them: the metadata it reads
//                                    (units, toggles, integers, defaults inside the range), a
//                                    patch:Get answered with every value, host → plug-in
//                                    patch:Set, and changes made in the plug-in (a restored
//                                    state, an OSC message as the window's controls make them)
//                                    going out as patch:Set. Exit 0 when every check holds.
//   nuvarel-lv2-check --ports        each parameter's control port as a host sees it, values a
//                                    host sets there, and the plug-in's own changes going out
//                                    as Ardour's automate:finalize for that port.
//
// All find the bundle through LV2_PATH.
#include "Lv2Checks.h"
#include "Lv2Instance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace lv2check;

namespace
{
bool writeWav (const char* path, const std::vector<float>& samples)
{
    auto* f = std::fopen (path, "wb");
    if (f == nullptr)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t> (samples.size() * 4), riff = 36 + dataBytes, fmtSize = 16,
                   rate = 48000, byteRate = rate * 4;
    const uint16_t format = 3, channels = 1, align = 4, bits = 32;
    std::fwrite ("RIFF", 1, 4, f);
    std::fwrite (&riff, 4, 1, f);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    std::fwrite (&fmtSize, 4, 1, f);
    std::fwrite (&format, 2, 1, f);
    std::fwrite (&channels, 2, 1, f);
    std::fwrite (&rate, 4, 1, f);
    std::fwrite (&byteRate, 4, 1, f);
    std::fwrite (&align, 2, 1, f);
    std::fwrite (&bits, 2, 1, f);
    std::fwrite ("data", 1, 4, f);
    std::fwrite (&dataBytes, 4, 1, f);
    std::fwrite (samples.data(), 4, samples.size(), f);
    return std::fclose (f) == 0;
}

int hearTheRoom (LilvWorld* world, const LilvPlugin* plugin, const char* wavPath)
{
    Lv2Instance instance (world, plugin);
    if (! instance.ok())
    {
        std::fprintf (stderr, "nuvarel-lv2-check: instantiation failed\n");
        return 1;
    }
    // Impulses one second apart until the answer has a reverberant tail (the room is built
    // on the plug-in's worker, so the first answers may still be the dry impulse).
    std::vector<float> heard;
    bool tail = false, finite = true;
    for (int second = 0; second < 20 && ! tail; ++second)
    {
        std::vector<float> answer;
        for (uint32_t start = 0; start < static_cast<uint32_t> (kRate); start += kBlock)
        {
            instance.run ([] (LV2_Atom_Forge&) {}, start == 0 ? 1.0f : 0.0f);
            for (const auto v : instance.output())
            {
                finite = finite && std::isfinite (v);
                answer.push_back (v);
            }
        }
        double late = 0.0;
        for (size_t i = 4800; i < answer.size(); ++i)
            late += static_cast<double> (answer[i]) * answer[i];
        tail = late > 1e-6;
        heard = answer;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    if (! writeWav (wavPath, heard))
    {
        std::fprintf (stderr, "nuvarel-lv2-check: cannot write %s\n", wavPath);
        return 2;
    }
    std::printf ("answer to an impulse: finite %s, reverberant tail %s\n", finite ? "yes" : "no", tail ? "yes" : "no");
    return finite && tail ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: nuvarel-lv2-check OUT.wav | --parameters | --ports\n");
        return 2;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    int status = 1;
    if (plugin == nullptr)
        std::fprintf (stderr, "nuvarel-lv2-check: %s not found on LV2_PATH\n", kUri);
    else
    {
        LilvNode* name = lilv_plugin_get_name (plugin); // a copy the caller frees
        std::printf ("found %s (%s)\n", lilv_node_as_string (name), kUri);
        lilv_node_free (name);
        status = std::strcmp (argv[1], "--parameters") == 0 ? checkParameters (world, plugin)
                 : std::strcmp (argv[1], "--ports") == 0    ? checkPorts (world, plugin)
                                                            : hearTheRoom (world, plugin, argv[1]);
    }
    lilv_node_free (uri);
    lilv_world_free (world);
    return status;
}
