#pragma once
// The LV2 checks' host: the URIs it maps, one instance of the plug-in with every port
// connected, the patch messages a host sends it and the state a host keeps for it.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv2check
{
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
inline const char* const kUri = "urn:brevalo-audio:nuvarel";

// Ardour's automate extension, which Ardour 7 follows for a control port.
inline const char* const kAutomateStart = "http://ardour.org/lv2/automate#start";
inline const char* const kAutomateEnd = "http://ardour.org/lv2/automate#end";
inline const char* const kAutomateFinalize = "http://ardour.org/lv2/automate#finalize";
inline const char* const kAutomateParameter = "http://ardour.org/lv2/automate#parameter";
inline const char* const kAutomateValue = "http://ardour.org/lv2/automate#value";

/** The host's URID map: the same number for the same URI, from 1 up. */
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri);
inline LV2_URID urid (const char* uri) { return mapUri (nullptr, uri); }
inline LV2_URID urid (const std::string& uri) { return mapUri (nullptr, uri.c_str()); }

/** The parameter's ID, as JUCE names a parameter "<plug-in URI>:<ID>". */
std::string idOf (LV2_URID id);

/** One instance of the plug-in with every port connected; run() takes the events for the
    control input and gives back the patch:Set messages the plug-in wrote, in order. */
class Lv2Instance
{
public:
    Lv2Instance (LilvWorld* world, const LilvPlugin* plugin);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    bool ok() const { return instance != nullptr && ! unknownPort; }

    struct PatchSet
    {
        LV2_URID property;
        std::optional<float> value; // empty when the value is not an atom:Float
    };

    // One of Ardour's automate messages (start, end, finalize) for a control port.
    struct Automate
    {
        LV2_URID type;
        int32_t port;
        std::optional<float> value;
    };

    /** The automate messages of the last run, in order. */
    const std::vector<Automate>& automate() const { return automateSent; }

    void setControl (uint32_t port, float value) { controls.at (port) = value; }

    /** One block. `writeEvents` forges the control input's events into an open sequence;
        `impulse` is the first sample of every audio input, the rest silence. */
    template <typename WriteEvents>
    std::vector<PatchSet> run (WriteEvents&& writeEvents, float impulse = 0.0f)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        writeEvents (forge);
        lv2_atom_forge_pop (&forge, &sequence);

        // The output: its capacity as an empty chunk, as the LV2 atom rules ask of a host.
        auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
        out->size = static_cast<uint32_t> (atomOut.size() - sizeof (LV2_Atom));
        out->type = urid (LV2_ATOM__Chunk);
        for (auto in : audioInputs)
            for (uint32_t i = 0; i < kBlock; ++i)
                audio[in][i] = i == 0 ? impulse : 0.0f;

        lilv_instance_run (instance, kBlock);

        std::vector<PatchSet> sets;
        automateSent.clear();
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
        if (seq->atom.type != urid (LV2_ATOM__Sequence))
            return sets;
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (ev->body.type != urid (LV2_ATOM__Object))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype == urid (kAutomateStart) || obj->body.otype == urid (kAutomateEnd)
                || obj->body.otype == urid (kAutomateFinalize))
            {
                const LV2_Atom* port = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (obj, urid (kAutomateParameter), &port, urid (kAutomateValue), &value, 0);
                Automate a { obj->body.otype, -1, std::nullopt };
                if (port != nullptr && port->type == urid (LV2_ATOM__Int))
                    a.port = reinterpret_cast<const LV2_Atom_Int*> (port)->body;
                if (value != nullptr && value->type == urid (LV2_ATOM__Float))
                    a.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
                automateSent.push_back (a);
                continue;
            }
            if (obj->body.otype != urid (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (obj, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
            if (property == nullptr || property->type != urid (LV2_ATOM__URID))
                continue;
            PatchSet set { reinterpret_cast<const LV2_Atom_URID*> (property)->body, std::nullopt };
            if (value != nullptr && value->type == urid (LV2_ATOM__Float))
                set.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            sets.push_back (set);
        }
        return sets;
    }

    std::vector<PatchSet> runQuiet()
    {
        return run ([] (LV2_Atom_Forge&) {});
    }

    const std::vector<float>& output() const { return audio[audioOutputs.front()]; }

    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }
    LV2_Handle handle() const { return lilv_instance_get_handle (instance); }

private:
    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    LV2_URID_Map map { nullptr, mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    int32_t blockLength = kBlock;
    float sampleRate = static_cast<float> (kRate);
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<size_t> audioInputs, audioOutputs;
    // Aligned for the 64-bit atom headers.
    std::vector<uint8_t> atomIn = std::vector<uint8_t> (32768), atomOut = std::vector<uint8_t> (32768);
    bool unknownPort = false;
    std::vector<Automate> automateSent;
};

/** Forges a patch:Get for `property` (0: every parameter) into an open sequence. */
void patchGet (LV2_Atom_Forge& forge, LV2_URID property = 0);
/** Forges a patch:Set of `property` to `value` into an open sequence. */
void patchSet (LV2_Atom_Forge& forge, LV2_URID property, float value);

// A host's saved state, kept as the plug-in handed it over.
struct SavedState
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> values; // key -> type, bytes
};

/** The host's LV2_State_Store_Function and LV2_State_Retrieve_Function on a SavedState. */
LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                             uint32_t flags);
const void* retrieveValue (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags);
} // namespace lv2check
