// Each parameter's control port as a host sees it, values a host sets there, and the
// plug-in's own changes going out as Ardour's automate:finalize for that port.
#include "Lv2Checks.h"

#include "ParameterTable.h"

#include <lv2/units/units.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace lv2check
{
namespace
{
// The automate messages for one port, as "start", "finalize <value>", "end".
std::vector<std::string> automateFor (const Lv2Instance& instance, uint32_t port)
{
    // Each message for `port` becomes one string, in the order of the last run; a value is printed
    // with std::to_string, so 0.5f becomes "finalize 0.500000" and a missing value becomes
    // "finalize ?".
    std::vector<std::string> result;
    for (const auto& a : instance.automate())
    {
        // A message whose parameter was missing or not an atom:Int carries port -1 and is left out
        // here.
        if (a.port != static_cast<int32_t> (port))
            continue;
        // run() records only start, end and finalize types, so the last branch covers finalize.
        if (a.type == urid (kAutomateStart))
            result.emplace_back ("start");
        else if (a.type == urid (kAutomateEnd))
            result.emplace_back ("end");
        else
            result.emplace_back ("finalize " + (a.value ? std::to_string (*a.value) : std::string ("?")));
    }
    return result;
}
} // namespace

int checkPorts (LilvWorld* world, const LilvPlugin* plugin)
{
    using nuvarel::ParameterKind;
    // Asked before any instance is created here, since the first instance created takes the OSC
    // port itself.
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
    // With no patch:writable property a host has only the control ports to build its controls
    // from, so every check below is about the ports.
    expect (lilv_nodes_size (writableProperties) == 0,
            "no property is patch:writable: a host makes its controls from the ports alone");
    lilv_nodes_free (writableProperties);
    std::vector<uint32_t> portOf;
    for (const auto& spec : nuvarel::kParameterTable)
    {
        // A port's symbol must equal the table row's ID.
        LilvNode* symbol = lilv_new_string (world, spec.id);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        if (port == nullptr || ! lilv_port_is_a (plugin, port, controlClass)
            || ! lilv_port_is_a (plugin, port, inputClass))
        {
            expect (false, std::string (spec.id) + " is a control input port");
            // Stops at once: without this row's index, portOf would no longer line up with the
            // table and every later lookup would pick the wrong port.
            return 1;
        }
        // portOf[i] holds the port index of table row i, the mapping the rest of the check uses.
        portOf.push_back (lilv_port_get_index (plugin, port));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // All three nodes must be present; each is compared against the table with near().
        lilv_port_get_range (plugin, port, &def, &min, &max);
        LilvNode* name = lilv_port_get_name (plugin, port);
        const bool range =
            def != nullptr && min != nullptr && max != nullptr && near (lilv_node_as_float (def), spec.defaultValue)
            && near (lilv_node_as_float (min), spec.minimum) && near (lilv_node_as_float (max), spec.maximum);
        const bool named = name != nullptr && std::string (lilv_node_as_string (name)) == spec.name;
        for (auto* node : { def, min, max, name })
            lilv_node_free (node);
        // Integer and choice rows must be marked lv2:integer; choice and toggle rows must be
        // marked lv2:enumeration.
        const bool whole = spec.kind == ParameterKind::integer || spec.kind == ParameterKind::choice;
        const bool list = spec.kind == ParameterKind::choice || spec.kind == ParameterKind::toggle;
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        // A port with no scale points gives null, counted as 0.
        const auto numPoints = points != nullptr ? lilv_scale_points_size (points) : 0u;
        lilv_scale_points_free (points);
        LilvNodes* units = lilv_port_get_value (plugin, port, unit);
        const bool hasUnit = units != nullptr && lilv_nodes_size (units) == 1;
        lilv_nodes_free (units);
        // Expected scale points: numChoices for a choice, 2 for a toggle, none otherwise; a unit
        // must be declared exactly when the row's unit string is non-empty. Each port also needs
        // Ardour's automationController property.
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
    // The parameter ports must be the plug-in's last ports and consecutive: with the first at 5
    // and 9 rows, the plug-in has 14 ports and they are numbered 5 to 13.
    bool inOrder = lilv_plugin_get_num_ports (plugin) == portOf.front() + nuvarel::kNumParameters;
    for (size_t i = 0; i < portOf.size(); ++i)
        inOrder = inOrder && portOf[i] == portOf.front() + i;
    expect (inOrder, "the parameter ports are the last " + std::to_string (nuvarel::kNumParameters)
                         + ", in the table's order (from port " + std::to_string (portOf.front()) + ")");
    for (auto* node : { controlClass, inputClass, unit, writable, controller, toggled, integer, enumeration })
        lilv_node_free (node);
    // Maps a Param to its port through its row in the table.
    const auto port = [&] (nuvarel::Param p) { return portOf[nuvarel::indexOf (p)]; };
    const auto distancePort = port (nuvarel::Param::distance), mixPort = port (nuvarel::Param::dryWet);

    Lv2Instance a (world, plugin);
    if (! a.ok())
    {
        expect (false, "instantiation");
        return 1;
    }
    // Activated, the plug-in tells the host every value: a finalize for each port.
    a.runQuiet();
    {
        // A port counts only if it got exactly one message; the default is compared as a string,
        // so it must match to six decimals.
        size_t finalized = 0;
        bool defaults = true;
        for (const auto& spec : nuvarel::kParameterTable)
        {
            // The row index is recovered from the pointer difference, which holds because the loop
            // walks kParameterTable itself by reference.
            const auto sent = automateFor (a, portOf[static_cast<size_t> (&spec - nuvarel::kParameterTable.data())]);
            finalized += sent.size() == 1 ? 1 : 0;
            defaults = defaults && sent.size() == 1 && sent.front() == "finalize " + std::to_string (spec.defaultValue);
        }
        expect (finalized == nuvarel::kNumParameters && defaults,
                "the first run after activation sends automate:finalize with the default for every port ("
                    + std::to_string (a.automate().size()) + " messages)");
    }
    // More quiet runs let anything left over from activation pass, so the checks below see only
    // what they cause.
    for (int i = 0; i < 3; ++i)
        a.runQuiet();

    // Host -> plug-in on the port: taken, held as the plug-in holds it, and not sent back.
    a.setControl (distancePort, 12.5f);
    // imageOrder is a whole number, so 9.6 is expected to be held as 10.
    a.setControl (port (nuvarel::Param::imageOrder), 9.6f);
    const auto echo = a.runQuiet();
    // Neither a patch:Set nor an automate message may follow a value the host itself set.
    expect (echo.empty() && a.automate().empty(), "a value the host sets on a port is not sent back");
    {
        const auto sets = a.run ([] (LV2_Atom_Forge& f) { patchGet (f); });
        expect (valueOf (sets, "distance") == 12.5f && valueOf (sets, "imageOrder") == 10.0f,
                "distance set to 12.5 and order to 9.6 on their ports read back 12.5 and 10");
    }
    // The control values are unchanged from the previous run, so nothing should be reported.
    expect (a.runQuiet().empty(), "a port that stays where it is is not taken again");

    // A project saved before the ports existed: the host leaves each port at its default and
    // restores the plug-in's state. The state wins, and the host hears of it.
    a.run ([] (LV2_Atom_Forge& f) { patchSet (f, urid (std::string (kUri) + ":dryWet"), 0.5f); });
    // `half` holds dryWet 0.5 and `more` holds 0.6; each save comes after the run that applied its
    // patch:Set.
    SavedState half, more;
    a.state()->save (a.handle(), storeValue, &half, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    a.run ([] (LV2_Atom_Forge& f) { patchSet (f, urid (std::string (kUri) + ":dryWet"), 0.6f); });
    a.state()->save (a.handle(), storeValue, &more, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    {
        Lv2Instance b (world, plugin);
        // Settling first keeps the activation messages out of what follows, so the finalize
        // checked next comes from the restore alone.
        for (int i = 0; i < 4; ++i)
            b.runQuiet();
        b.state()->restore (b.handle(), retrieveValue, &half, 0, nullptr);
        // Only the Dry/Wet port is examined; it must get a single finalize with the restored
        // value.
        b.runQuiet();
        expect (automateFor (b, mixPort) == std::vector<std::string> { "finalize 0.500000" },
                "a restored mix of 0.5 goes out as automate:finalize 0.5 for the Dry/Wet port");
        // A further run with every port still at its default must leave the restored 0.5 in place.
        b.runQuiet();
        expect (valueOf (b.run ([] (LV2_Atom_Forge& f) { patchGet (f); }), "dryWet") == 0.5f,
                "the ports left at their defaults do not undo the restored mix");

        // The host follows the plug-in (Ardour sets the port from the finalize) while a newer
        // value is already on its way: the host's echo must not undo it.
        b.state()->restore (b.handle(), retrieveValue, &more, 0, nullptr);
        // Plays the host moving the port to the earlier 0.5 after the newer state 0.6 has been
        // restored.
        b.setControl (mixPort, 0.5f);
        b.runQuiet();
        expect (automateFor (b, mixPort) == std::vector<std::string> { "finalize 0.600000" },
                "the newer mix 0.6 goes out although the port has just moved to the earlier 0.5");
        // The host now follows the 0.6 finalize; the port and the plug-in agree, and the value
        // must stay.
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
        // Collects Dry/Wet messages until some arrive: up to 100 tries of 20 ms, about 2 seconds,
        // resending the OSC message every tenth try in case the port was not open yet.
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
            // Later runs pick up whatever part of the gesture the first run did not carry.
            a.runQuiet();
            for (const auto& m : automateFor (a, mixPort))
                sent.push_back (m);
        }
        // The combined list must be exactly the three messages of one gesture, in order, with no
        // repeat.
        expect (sent == std::vector<std::string> { "start", "finalize 0.250000", "end" },
                "a mix of 0.25 set by OSC goes out as start, finalize 0.25, end for the Dry/Wet port");
    }
    // The result reflects every expect that has failed so far, the failures counter included.
    std::printf ("%s\n", failures == 0 ? "all port checks hold" : "some port checks failed");
    return failures == 0 ? 0 : 1;
}
} // namespace lv2check
