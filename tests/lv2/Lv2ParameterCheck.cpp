// The parameters as a host sees them: the metadata it reads (units, toggles, integers,
// defaults inside the range), a patch:Get answered with every value, host -> plug-in
// patch:Set, and changes made in the plug-in (a restored state, an OSC message as the
// window's controls make them) going out as patch:Set.
#include "Lv2Checks.h"

#include "ParameterTable.h"

#include <lv2/units/units.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lv2check
{
namespace
{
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
} // namespace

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

    Lv2Instance a (world, plugin);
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
        Lv2Instance b (world, plugin);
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
} // namespace lv2check
