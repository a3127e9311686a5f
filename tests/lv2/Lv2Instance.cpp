/*
 * Runs one plug-in instance through lilv for the checks. A process-wide table maps URIs to URIDs,
 * and the instance connects each port by its class and then activates. Forge helpers write
 * patch:Get and patch:Set events, and state callbacks keep values in a SavedState. Construction
 * builds the options before instantiating, connects every port, then activates. The destructor
 * deactivates and frees only when instantiation succeeded.
 */
#include "Lv2Instance.h"

#include <cmath>
#include <cstdio>

namespace lv2check
{
namespace
{
// The table is shared by every instance in the process. Ids start at 1, since 0 means no URID.
std::map<std::string, LV2_URID> uridTable;
} // namespace

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    // emplace never replaces an existing entry, so a repeated URI keeps its first id. The third
    // distinct URI gets 3.
    auto [it, inserted] = uridTable.emplace (uri, static_cast<LV2_URID> (uridTable.size() + 1));
    return it->second;
}

// This is a linear reverse lookup that returns the text after the last colon, so "urn:x:roomSize"
// gives "roomSize". An id not in the table gives "?".
std::string idOf (LV2_URID id)
{
    for (const auto& [uri, value] : uridTable)
        if (value == id)
            return uri.substr (uri.rfind (':') + 1);
    return "?";
}

Lv2Instance::Lv2Instance (LilvWorld* world, const LilvPlugin* pluginIn)
    : plugin (pluginIn)
{
    // Both block-length options point at the same blockLength. The all-zero entry ends the list,
    // and the array lives in a member because optionsFeature points into it.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int),
          &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int),
          &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urid ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
          urid (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // The plug-in reads features up to the null entry.
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    instance = lilv_plugin_instantiate (plugin, kRate, features);
    // On failure nothing is connected, and the destructor skips cleanup.
    if (instance == nullptr)
        return;

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    // A port without a default gets NaN here, which is replaced by 0 below.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    // controls is indexed by port number and never resized afterwards, so each &controls[p] given
    // to the plug-in stays valid.
    controls.assign (numPorts, 0.0f);
    // There is at most one buffer per port, so audio never reallocates while buffers are being
    // connected.
    audio.reserve (numPorts);
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back (kBlock, 0.0f);
            lilv_instance_connect_port (instance, p, audio.back().data());
            (input ? audioInputs : audioOutputs).push_back (audio.size() - 1);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
            lilv_instance_connect_port (instance, p, (input ? atomIn : atomOut).data());
        else
        {
            std::fprintf (stderr, "nuvarel-lv2-check: port %u has a type this host does not know\n", p);
            // unknownPort is set, but the loop continues, so the remaining ports still get
            // connected.
            unknownPort = true;
        }
    }
    for (auto* node : { audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (node);
    std::printf ("ports: %u (%zu audio in, %zu audio out, atom in and out)\n", numPorts, audioInputs.size(),
                 audioOutputs.size());
    // Activation comes only after every known port is connected.
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void patchGet (LV2_Atom_Forge& forge, LV2_URID property)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_PATCH__Get));
    // A property of 0 writes a patch:Get with no property key, which asks for every value.
    if (property != 0)
    {
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
    }
    lv2_atom_forge_pop (&forge, &frame);
}

void patchSet (LV2_Atom_Forge& forge, LV2_URID property, float value)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, property);
    lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
}

LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                             uint32_t)
{
    // The bytes are copied into a string with their type, keyed by key. A second store to the same
    // key overwrites the first, and the flags are ignored.
    static_cast<SavedState*> (handle)->values[key] = { type, std::string (static_cast<const char*> (value), size) };
    return LV2_STATE_SUCCESS;
}

const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& values = static_cast<SavedState*> (handle)->values;
    const auto it = values.find (key);
    if (it == values.end())
        return nullptr;
    *size = it->second.second.size();
    *type = it->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The returned pointer points into the stored string. It stays valid only while the SavedState
    // holds that key unchanged.
    return it->second.second.data();
}
} // namespace lv2check
