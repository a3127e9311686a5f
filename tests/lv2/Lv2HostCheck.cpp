// A minimal LV2 host on lilv (the library LV2 hosts are built on): loads Nuvarel by its
// URI, connects every port the way a host must (audio, controls at their defaults, the
// atom control ports with empty event sequences), and feeds it an impulse until the
// room's response comes back. Writes what it heard as a mono 32-bit float WAV.
//
//   nuvarel-lv2-check OUT.wav      (finds the bundle through LV2_PATH)
// Exit 0 when the plug-in answered with a finite reverberant tail.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
const char* const kUri = "urn:brevalo-audio:nuvarel";

std::map<std::string, LV2_URID> uridTable;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    auto [it, inserted] = uridTable.emplace (uri, static_cast<LV2_URID> (uridTable.size() + 1));
    return it->second;
}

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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: nuvarel-lv2-check OUT.wav\n");
        return 2;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, kUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "nuvarel-lv2-check: %s not found on LV2_PATH\n", kUri);
        return 1;
    }
    LilvNode* name = lilv_plugin_get_name (plugin); // a copy the caller frees
    std::printf ("found %s (%s)\n", lilv_node_as_string (name), kUri);
    lilv_node_free (name);

    LV2_URID_Map map { nullptr, mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const int32_t blockLength = kBlock;
    const float sampleRate = static_cast<float> (kRate);
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          mapUri (nullptr, LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
          mapUri (nullptr, LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
          mapUri (nullptr, LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, kRate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "nuvarel-lv2-check: instantiation failed\n");
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts, 0.0f), controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<uint8_t>> atoms;
    std::vector<int> audioInputs, audioOutputs;
    audio.reserve (numPorts);
    atoms.reserve (numPorts);
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back (kBlock, 0.0f);
            lilv_instance_connect_port (instance, p, audio.back().data());
            (lilv_port_is_a (plugin, port, inputClass) ? audioInputs : audioOutputs)
                .push_back (static_cast<int> (audio.size() - 1));
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (16384, 0);
            lilv_instance_connect_port (instance, p, atoms.back().data());
        }
        else
        {
            std::fprintf (stderr, "nuvarel-lv2-check: port %u has a type this host does not know\n", p);
            return 1;
        }
    }
    std::printf ("ports: %u (%zu audio in, %zu audio out, %zu atom)\n", numPorts, audioInputs.size(),
                 audioOutputs.size(), atoms.size());

    const auto sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    const auto chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
    lilv_instance_activate (instance);

    // Impulses one second apart until the answer has a reverberant tail (the room is built
    // on the plug-in's worker, so the first answers may still be the dry impulse).
    std::vector<float> heard;
    bool tail = false, finite = true;
    for (int second = 0; second < 20 && ! tail; ++second)
    {
        std::vector<float> answer;
        for (uint32_t start = 0; start < static_cast<uint32_t> (kRate); start += kBlock)
        {
            for (auto in : audioInputs)
                for (uint32_t i = 0; i < kBlock; ++i)
                    audio[static_cast<size_t> (in)][i] = (start + i == 0) ? 1.0f : 0.0f;
            for (auto& a : atoms)
            {
                // Inputs: an empty event sequence; outputs: capacity as a chunk.
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (a.data());
                seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                seq->atom.type = sequenceType;
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
            for (uint32_t p = 0, k = 0; p < numPorts; ++p)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
                if (lilv_port_is_a (plugin, port, atomClass) && ! lilv_port_is_a (plugin, port, inputClass))
                {
                    auto* atom = reinterpret_cast<LV2_Atom*> (atoms[k].data());
                    atom->size = static_cast<uint32_t> (atoms[k].size() - sizeof (LV2_Atom));
                    atom->type = chunkType;
                }
                if (lilv_port_is_a (plugin, port, atomClass))
                    ++k;
            }
            lilv_instance_run (instance, kBlock);
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                const auto v = audio[static_cast<size_t> (audioOutputs.front())][i];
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

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { uri, audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (node);
    lilv_world_free (world);

    if (! writeWav (argv[1], heard))
    {
        std::fprintf (stderr, "nuvarel-lv2-check: cannot write %s\n", argv[1]);
        return 2;
    }
    std::printf ("answer to an impulse: finite %s, reverberant tail %s\n", finite ? "yes" : "no", tail ? "yes" : "no");
    return finite && tail ? 0 : 1;
}
