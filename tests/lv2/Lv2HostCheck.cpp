// A minimal LV2 host on lilv (the library LV2 hosts are built on): loads Nuvarel by its
// URI and connects every port the way a host must (audio, controls at their defaults, the
// atom control ports with event sequences). Two checks, one per mode:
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
// Both find the bundle through LV2_PATH.

#include "ParameterTable.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
const char* const kUri = "urn:brevalo-audio:nuvarel";
constexpr uint16_t kOscPort = 9001;
// Ardour's automate extension, which Ardour 7 follows for a control port.
const char* const kAutomateStart = "http://ardour.org/lv2/automate#start";
const char* const kAutomateEnd = "http://ardour.org/lv2/automate#end";
const char* const kAutomateFinalize = "http://ardour.org/lv2/automate#finalize";
const char* const kAutomateParameter = "http://ardour.org/lv2/automate#parameter";
const char* const kAutomateValue = "http://ardour.org/lv2/automate#value";

std::map<std::string, LV2_URID> uridTable;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    auto [it, inserted] = uridTable.emplace (uri, static_cast<LV2_URID> (uridTable.size() + 1));
    return it->second;
}
LV2_URID urid (const char* uri) { return mapUri (nullptr, uri); }
LV2_URID urid (const std::string& uri) { return mapUri (nullptr, uri.c_str()); }

// The parameter's ID, as JUCE names a parameter "<plug-in URI>:<ID>".
std::string idOf (LV2_URID id)
{
    for (const auto& [uri, value] : uridTable)
        if (value == id)
            return uri.substr (uri.rfind (':') + 1);
    return "?";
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

/** One instance of the plug-in with every port connected; run() takes the events for the
    control input and gives back the patch:Set messages the plug-in wrote, in order. */
class Instance
{
public:
    Instance (LilvWorld* world, const LilvPlugin* pluginIn)
        : plugin (pluginIn)
    {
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
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, kRate, features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        controls.assign (numPorts, 0.0f);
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
                unknownPort = true;
            }
        }
        for (auto* node : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (node);
        std::printf ("ports: %u (%zu audio in, %zu audio out, atom in and out)\n", numPorts, audioInputs.size(),
                     audioOutputs.size());
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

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
        `input` fills the audio inputs. */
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

void patchGet (LV2_Atom_Forge& forge, LV2_URID property = 0)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, urid (LV2_PATCH__Get));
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

int failures = 0;
void expect (bool condition, const std::string& what)
{
    std::printf ("%s: %s\n", condition ? "ok  " : "FAIL", what.c_str());
    failures += condition ? 0 : 1;
}

bool near (float a, float b) { return std::abs (a - b) <= 1e-4f * std::max (1.0f, std::abs (b)); }

/** What the ttl tells a host about one lv2:Parameter. */
struct Declared
{
    std::string uri;
    float minimum = NAN, maximum = NAN, defaultValue = NAN;
    std::vector<std::string> units, properties;
};

std::map<std::string, Declared> declaredParameters (LilvWorld* world, const LilvPlugin* plugin)
{
    std::map<std::string, Declared> result;
    LilvNode* readable = lilv_new_uri (world, LV2_PATCH__readable);
    LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE__maximum);
    LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
    LilvNode* unit = lilv_new_uri (world, LV2_UNITS__unit);
    LilvNode* portProperty = lilv_new_uri (world, LV2_CORE__portProperty);
    LilvNodes* parameters = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), readable, nullptr);
    LILV_FOREACH (nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get (parameters, i);
        Declared d;
        d.uri = lilv_node_as_uri (parameter);
        const auto number = [&] (LilvNode* predicate)
        {
            LilvNode* value = lilv_world_get (world, parameter, predicate, nullptr);
            const auto result = value != nullptr ? lilv_node_as_float (value) : NAN;
            lilv_node_free (value);
            return result;
        };
        const auto uris = [&] (LilvNode* predicate)
        {
            std::vector<std::string> result;
            LilvNodes* values = lilv_world_find_nodes (world, parameter, predicate, nullptr);
            LILV_FOREACH (nodes, j, values)
            result.emplace_back (lilv_node_as_uri (lilv_nodes_get (values, j)));
            lilv_nodes_free (values);
            return result;
        };
        d.minimum = number (minimum);
        d.maximum = number (maximum);
        d.defaultValue = number (defaultValue);
        d.units = uris (unit);
        d.properties = uris (portProperty);
        result.emplace (d.uri.substr (d.uri.rfind (':') + 1), d);
    }
    lilv_nodes_free (parameters);
    for (auto* node : { readable, minimum, maximum, defaultValue, unit, portProperty })
        lilv_node_free (node);
    return result;
}

bool contains (const std::vector<std::string>& list, const std::string& item)
{
    for (const auto& entry : list)
        if (entry == item)
            return true;
    return false;
}

// A host's saved state, kept as the plug-in handed it over.
struct SavedState
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> values; // key -> type, bytes
};

LV2_State_Status storeValue (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                             uint32_t)
{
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
    return it->second.second.data();
}

// One OSC message with a float argument, as the README's `oscsend` line sends it.
bool sendOsc (const std::string& address, float value)
{
    std::string packet = address;
    packet.append (4 - packet.size() % 4, '\0');
    packet.append (",f\0\0", 4);
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    bits = htonl (bits);
    packet.append (reinterpret_cast<const char*> (&bits), 4);
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons (kOscPort);
    to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const auto sent = sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*> (&to), sizeof (to));
    close (fd);
    return sent == static_cast<ssize_t> (packet.size());
}

// Whether another program holds the OSC port (another instance in a parallel test run).
bool oscPortTaken()
{
    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons (kOscPort);
    at.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool taken = bind (fd, reinterpret_cast<sockaddr*> (&at), sizeof (at)) != 0;
    close (fd);
    return taken;
}

std::optional<float> valueOf (const std::vector<Instance::PatchSet>& sets, const std::string& id)
{
    std::optional<float> value;
    for (const auto& set : sets)
        if (set.property == urid (std::string (kUri) + ":" + id))
            value = set.value;
    return value;
}

int checkParameters (LilvWorld* world, const LilvPlugin* plugin)
{
    const bool oscAvailable = ! oscPortTaken();

    // What a host reads before it instantiates anything.
    const auto declared = declaredParameters (world, plugin);
    bool everyRow = declared.size() == nuvarel::kNumParameters;
    for (const auto& spec : nuvarel::kParameterTable)
        everyRow = everyRow && declared.count (spec.id) == 1;
    expect (everyRow, "the ttl declares exactly the parameter table's rows as patch:readable ("
                          + std::to_string (declared.size()) + ")");
    for (const auto& [id, d] : declared)
        if (! (d.minimum <= d.defaultValue && d.defaultValue <= d.maximum))
            expect (false, id + ": default inside [minimum, maximum]");
    const std::string units = LV2_UNITS_PREFIX;
    const struct
    {
        const char* id;
        std::string unit; // empty: none
    } unitCases[] = { { "length", units + "m" },    { "distance", units + "m" }, { "outputGain", units + "db" },
                      { "preDelay", units + "ms" }, { "lowCut", units + "hz" },  { "highCut", units + "hz" },
                      { "dryWet", units + "coef" }, { "roomSize", "" },          { "imageOrder", "" } };
    for (const auto& c : unitCases)
    {
        const auto it = declared.find (c.id);
        const auto& found = it != declared.end() ? it->second.units : std::vector<std::string> {};
        expect (c.unit.empty() ? found.empty() : (found.size() == 1 && found.front() == c.unit),
                std::string (c.id) + " has unit " + (c.unit.empty() ? "none" : c.unit));
    }
    const struct
    {
        const char* id;
        const char* property;
    } propertyCases[] = { { "lateTail", LV2_CORE__toggled },
                          { "expertMode", LV2_CORE__toggled },
                          { "imageOrder", LV2_CORE__integer },
                          { "presetIndex", LV2_CORE__integer },
                          { "presetIndex", LV2_CORE__enumeration } };
    for (const auto& c : propertyCases)
    {
        const auto it = declared.find (c.id);
        expect (it != declared.end() && contains (it->second.properties, c.property),
                std::string (c.id) + " is " + c.property);
    }
    {
        const auto it = declared.find ("distance");
        expect (it != declared.end() && ! contains (it->second.properties, LV2_CORE__integer),
                "distance is not marked integer");
    }

    Instance a (world, plugin);
    if (! a.ok())
    {
        expect (false, "instantiation");
        return 1;
    }
    // Let the instance settle: whatever it reports on its own at the start is not an answer.
    for (int i = 0; i < 4; ++i)
        a.runQuiet();
    expect (a.runQuiet().empty(), "nothing changed: no patch:Set");

    // patch:Get without a property: every parameter, once, at its default.
    {
        const auto sets = a.run ([] (LV2_Atom_Forge& f) { patchGet (f); });
        std::map<std::string, int> seen;
        bool valuesMatch = true;
        for (const auto& set : sets)
        {
            const auto id = idOf (set.property);
            ++seen[id];
            const auto it = declared.find (id);
            if (it == declared.end() || ! set.value || ! near (*set.value, it->second.defaultValue))
            {
                valuesMatch = false;
                std::printf ("      %s = %g, default %g\n", id.c_str(), set.value.value_or (NAN),
                             it != declared.end() ? it->second.defaultValue : NAN);
            }
        }
        bool once = seen.size() == declared.size();
        for (const auto& [id, count] : seen)
            once = once && count == 1 && declared.count (id) == 1;
        expect (once, "patch:Get is answered with a patch:Set for every parameter, once each ("
                          + std::to_string (sets.size()) + " messages)");
        expect (valuesMatch, "each answer is the parameter's default in its own units (atom:Float)");
        expect (a.runQuiet().empty(), "the answer is not repeated in the next block");
    }

    // patch:Get for one property: that one alone; for a property that is not ours: nothing.
    {
        const auto distance = urid (std::string (kUri) + ":distance");
        const auto sets = a.run ([&] (LV2_Atom_Forge& f) { patchGet (f, distance); });
        expect (sets.size() == 1 && sets.front().property == distance && sets.front().value
                    && near (*sets.front().value, 8.0f),
                "patch:Get for distance is answered with distance = 8 alone");
        const auto stranger = urid ("urn:example:not-a-parameter");
        expect (a.run ([&] (LV2_Atom_Forge& f) { patchGet (f, stranger); }).empty(),
                "patch:Get for a property that is not ours is not answered");
    }

    // Host → plug-in: values arrive in the parameter's own units, held as the plug-in holds
    // them (clamped, whole numbers), and are not echoed back as changes of the plug-in's own.
    {
        const auto echo = a.run (
            [] (LV2_Atom_Forge& f)
            {
                patchSet (f, urid (std::string (kUri) + ":dryWet"), 0.5f);
                patchSet (f, urid (std::string (kUri) + ":outputGain"), 100.0f);
                patchSet (f, urid (std::string (kUri) + ":imageOrder"), 9.6f);
            });
        expect (echo.empty(), "a host's patch:Set is not echoed");
        const auto sets = a.run ([] (LV2_Atom_Forge& f) { patchGet (f); });
        expect (valueOf (sets, "dryWet") == 0.5f, "dryWet set by the host to 0.5 reads back 0.5");
        expect (valueOf (sets, "outputGain") == 12.0f, "outputGain set to 100 reads back its maximum, 12");
        expect (valueOf (sets, "imageOrder") == 10.0f, "imageOrder set to 9.6 reads back 10");
    }

    // A change made in the plug-in: a state restored into a second instance changes its
    // parameters without any patch:Set from the host; the host must hear of each.
    SavedState saved;
    expect (a.state() != nullptr
                && a.state()->save (a.handle(), storeValue, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr)
                       == LV2_STATE_SUCCESS,
            "the state is saved");
    {
        Instance b (world, plugin);
        for (int i = 0; i < 4; ++i)
            b.runQuiet();
        expect (b.state() != nullptr
                    && b.state()->restore (b.handle(), retrieveValue, &saved, 0, nullptr) == LV2_STATE_SUCCESS,
                "the state is restored into a second instance");
        const auto sets = b.runQuiet();
        expect (valueOf (sets, "dryWet") == 0.5f && valueOf (sets, "outputGain") == 12.0f
                    && valueOf (sets, "imageOrder") == 10.0f,
                "after the restore the plug-in sends patch:Set for dryWet 0.5, outputGain 12, imageOrder 10 ("
                    + std::to_string (sets.size()) + " messages)");
        expect (! valueOf (sets, "distance"), "an unchanged parameter is not sent");
    }

    // A change made in the plug-in on its message thread, the way the window's controls set a
    // parameter (an OSC message takes the same path without a window): out as patch:Set.
    if (! oscAvailable)
        std::printf ("skip: another program holds UDP %u, so the OSC change cannot be made here\n", kOscPort);
    else
    {
        // The first instance created holds the port; it may still be opening it.
        std::optional<float> mix;
        for (int attempt = 0; attempt < 100 && ! mix; ++attempt)
        {
            if (attempt % 10 == 0)
                sendOsc ("/brevalo/vemtar/mix", 0.25f);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            mix = valueOf (a.runQuiet(), "dryWet");
        }
        expect (mix == 0.25f, "a mix of 0.25 set in the plug-in (OSC) goes out as patch:Set dryWet 0.25");
    }
    std::printf ("%s\n", failures == 0 ? "all parameter checks hold" : "some parameter checks failed");
    return failures == 0 ? 0 : 1;
}

// The automate messages for one port, as "start", "finalize <value>", "end".
std::vector<std::string> automateFor (const Instance& instance, uint32_t port)
{
    std::vector<std::string> result;
    for (const auto& a : instance.automate())
    {
        if (a.port != static_cast<int32_t> (port))
            continue;
        if (a.type == urid (kAutomateStart))
            result.emplace_back ("start");
        else if (a.type == urid (kAutomateEnd))
            result.emplace_back ("end");
        else
            result.emplace_back ("finalize " + (a.value ? std::to_string (*a.value) : std::string ("?")));
    }
    return result;
}

int checkPorts (LilvWorld* world, const LilvPlugin* plugin)
{
    using nuvarel::ParameterKind;
    const bool oscAvailable = ! oscPortTaken();
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
    LilvNode* unit = lilv_new_uri (world, LV2_UNITS__unit);
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* controller = lilv_new_uri (world, "http://ardour.org/lv2/automate#automationController");
    LilvNode* toggled = lilv_new_uri (world, LV2_CORE__toggled);
    LilvNode* integer = lilv_new_uri (world, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);

    // What a host reads: a port per row, in the table's order after the plug-in's other ports.
    LilvNodes* writableProperties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
    expect (lilv_nodes_size (writableProperties) == 0,
            "no property is patch:writable: a host makes its controls from the ports alone");
    lilv_nodes_free (writableProperties);
    std::vector<uint32_t> portOf;
    for (const auto& spec : nuvarel::kParameterTable)
    {
        LilvNode* symbol = lilv_new_string (world, spec.id);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        if (port == nullptr || ! lilv_port_is_a (plugin, port, controlClass)
            || ! lilv_port_is_a (plugin, port, inputClass))
        {
            expect (false, std::string (spec.id) + " is a control input port");
            return 1;
        }
        portOf.push_back (lilv_port_get_index (plugin, port));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        LilvNode* name = lilv_port_get_name (plugin, port);
        const bool range =
            def != nullptr && min != nullptr && max != nullptr && near (lilv_node_as_float (def), spec.defaultValue)
            && near (lilv_node_as_float (min), spec.minimum) && near (lilv_node_as_float (max), spec.maximum);
        const bool named = name != nullptr && std::string (lilv_node_as_string (name)) == spec.name;
        for (auto* node : { def, min, max, name })
            lilv_node_free (node);
        const bool whole = spec.kind == ParameterKind::integer || spec.kind == ParameterKind::choice;
        const bool list = spec.kind == ParameterKind::choice || spec.kind == ParameterKind::toggle;
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        const auto numPoints = points != nullptr ? lilv_scale_points_size (points) : 0u;
        lilv_scale_points_free (points);
        LilvNodes* units = lilv_port_get_value (plugin, port, unit);
        const bool hasUnit = units != nullptr && lilv_nodes_size (units) == 1;
        lilv_nodes_free (units);
        const bool described = range && named && lilv_port_has_property (plugin, port, controller)
                               && lilv_port_has_property (plugin, port, integer) == whole
                               && lilv_port_has_property (plugin, port, enumeration) == list
                               && lilv_port_has_property (plugin, port, toggled) == (spec.kind == ParameterKind::toggle)
                               && numPoints
                                      == static_cast<unsigned> (spec.kind == ParameterKind::choice   ? spec.numChoices
                                                                : spec.kind == ParameterKind::toggle ? 2
                                                                                                     : 0)
                               && hasUnit == (spec.unit[0] != '\0');
        if (! described)
            expect (false,
                    std::string (spec.id) + ": name, range, unit, list, toggle and whole numbers as the table says");
    }
    bool inOrder = lilv_plugin_get_num_ports (plugin) == portOf.front() + nuvarel::kNumParameters;
    for (size_t i = 0; i < portOf.size(); ++i)
        inOrder = inOrder && portOf[i] == portOf.front() + i;
    expect (inOrder, "the parameter ports are the last " + std::to_string (nuvarel::kNumParameters)
                         + ", in the table's order (from port " + std::to_string (portOf.front()) + ")");
    for (auto* node : { controlClass, inputClass, unit, writable, controller, toggled, integer, enumeration })
        lilv_node_free (node);
    const auto port = [&] (nuvarel::Param p) { return portOf[nuvarel::indexOf (p)]; };
    const auto distancePort = port (nuvarel::Param::distance), mixPort = port (nuvarel::Param::dryWet);

    Instance a (world, plugin);
    if (! a.ok())
    {
        expect (false, "instantiation");
        return 1;
    }
    // Activated, the plug-in tells the host every value: a finalize for each port.
    a.runQuiet();
    {
        size_t finalized = 0;
        bool defaults = true;
        for (const auto& spec : nuvarel::kParameterTable)
        {
            const auto sent = automateFor (a, portOf[static_cast<size_t> (&spec - nuvarel::kParameterTable.data())]);
            finalized += sent.size() == 1 ? 1 : 0;
            defaults = defaults && sent.size() == 1 && sent.front() == "finalize " + std::to_string (spec.defaultValue);
        }
        expect (finalized == nuvarel::kNumParameters && defaults,
                "the first run after activation sends automate:finalize with the default for every port ("
                    + std::to_string (a.automate().size()) + " messages)");
    }
    for (int i = 0; i < 3; ++i)
        a.runQuiet();

    // Host -> plug-in on the port: taken, held as the plug-in holds it, and not sent back.
    a.setControl (distancePort, 12.5f);
    a.setControl (port (nuvarel::Param::imageOrder), 9.6f);
    const auto echo = a.runQuiet();
    expect (echo.empty() && a.automate().empty(), "a value the host sets on a port is not sent back");
    {
        const auto sets = a.run ([] (LV2_Atom_Forge& f) { patchGet (f); });
        expect (valueOf (sets, "distance") == 12.5f && valueOf (sets, "imageOrder") == 10.0f,
                "distance set to 12.5 and order to 9.6 on their ports read back 12.5 and 10");
    }
    expect (a.runQuiet().empty(), "a port that stays where it is is not taken again");

    // A project saved before the ports existed: the host leaves each port at its default and
    // restores the plug-in's state. The state wins, and the host hears of it.
    a.run ([] (LV2_Atom_Forge& f) { patchSet (f, urid (std::string (kUri) + ":dryWet"), 0.5f); });
    SavedState half, more;
    a.state()->save (a.handle(), storeValue, &half, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    a.run ([] (LV2_Atom_Forge& f) { patchSet (f, urid (std::string (kUri) + ":dryWet"), 0.6f); });
    a.state()->save (a.handle(), storeValue, &more, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    {
        Instance b (world, plugin);
        for (int i = 0; i < 4; ++i)
            b.runQuiet();
        b.state()->restore (b.handle(), retrieveValue, &half, 0, nullptr);
        b.runQuiet();
        expect (automateFor (b, mixPort) == std::vector<std::string> { "finalize 0.500000" },
                "a restored mix of 0.5 goes out as automate:finalize 0.5 for the Dry/Wet port");
        b.runQuiet();
        expect (valueOf (b.run ([] (LV2_Atom_Forge& f) { patchGet (f); }), "dryWet") == 0.5f,
                "the ports left at their defaults do not undo the restored mix");

        // The host follows the plug-in (Ardour sets the port from the finalize) while a newer
        // value is already on its way: the host's echo must not undo it.
        b.state()->restore (b.handle(), retrieveValue, &more, 0, nullptr);
        b.setControl (mixPort, 0.5f);
        b.runQuiet();
        expect (automateFor (b, mixPort) == std::vector<std::string> { "finalize 0.600000" },
                "the newer mix 0.6 goes out although the port has just moved to the earlier 0.5");
        b.setControl (mixPort, 0.6f);
        const auto after = b.run ([] (LV2_Atom_Forge& f) { patchGet (f); });
        expect (valueOf (after, "dryWet") == 0.6f, "the host following the plug-in leaves the mix at 0.6");
    }

    // A change made in the plug-in, as its window makes it (OSC takes the same path): one
    // gesture for the port, start, finalize, end.
    if (! oscAvailable)
        std::printf ("skip: another program holds UDP %u, so the OSC change cannot be made here\n", kOscPort);
    else
    {
        std::vector<std::string> sent;
        for (int attempt = 0; attempt < 100 && sent.empty(); ++attempt)
        {
            if (attempt % 10 == 0)
                sendOsc ("/brevalo/vemtar/mix", 0.25f);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            a.runQuiet();
            for (const auto& m : automateFor (a, mixPort))
                sent.push_back (m);
        }
        // The gesture may straddle two runs; together they are start, finalize 0.25, end.
        for (int i = 0; i < 3; ++i)
        {
            a.runQuiet();
            for (const auto& m : automateFor (a, mixPort))
                sent.push_back (m);
        }
        expect (sent == std::vector<std::string> { "start", "finalize 0.250000", "end" },
                "a mix of 0.25 set by OSC goes out as start, finalize 0.25, end for the Dry/Wet port");
    }
    std::printf ("%s\n", failures == 0 ? "all port checks hold" : "some port checks failed");
    return failures == 0 ? 0 : 1;
}

int hearTheRoom (LilvWorld* world, const LilvPlugin* plugin, const char* wavPath)
{
    Instance instance (world, plugin);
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
