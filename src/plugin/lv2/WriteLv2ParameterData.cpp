// Writes parameters.ttl into the built LV2 bundle and names it in the bundle's manifest.ttl.
//
// JUCE 8.0.6 generates dsp.ttl with an lv2:Parameter for each parameter: label, range, default,
// bounds and, for discrete ones, enumeration (toggled for booleans) with scale points. It
// never writes a unit, nor lv2:integer. This adds both from the parameter table, so a host's
// generic controls show "m", "dB", "Hz"… as the plug-in's own window does.
//
// It also declares one lv2:ControlPort per parameter, numbered on from dsp.ttl's last port in
// the table's order, as the patched LV2 client connects them: a host that makes its controls
// from ports (Ardour 7 follows a port, never a property the plug-in changes) gets the value,
// range, unit, list or toggle of each parameter. Run after JUCE's manifest helper, which
// rewrites manifest.ttl on every link.
//
//   nuvarel-lv2-parameter-data BUNDLE_DIR PLUGIN_URI

#include "ParameterTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
constexpr const char* kDataFile = "parameters.ttl";

// The LV2 unit for a table unit; nullptr for a unit nobody mapped yet.
const char* lv2Unit (const nuvarel::ParameterSpec& spec)
{
    const std::string unit = spec.unit;
    if (unit == "m")
        return "units:m";
    if (unit == "dB")
        return "units:db";
    if (unit == "ms")
        return "units:ms";
    if (unit == "Hz")
        return "units:hz";
    // The mix is held as a 0..1 fraction: units:pc would read the default 0.35 as "0.35 %".
    if (unit == "%")
        return "units:coef";
    if (unit == "\u00b0")
        return "units:degree";
    return nullptr;
}

// A Turtle string literal.
std::string quoted (const char* text)
{
    std::string result = "\"";
    for (auto* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            result += '\\';
        result += *c;
    }
    return result + "\"";
}

// The index the first parameter port takes: one past dsp.ttl's ports, which must be numbered
// 0..N-1 without a gap (the patched client numbers its own the same way). -1 on a surprise.
int firstParameterPort (const std::string& dspTtl)
{
    std::set<int> indices;
    const std::regex index ("lv2:index ([0-9]+) ;");
    for (auto it = std::sregex_iterator (dspTtl.begin(), dspTtl.end(), index); it != std::sregex_iterator(); ++it)
        if (! indices.insert (std::stoi ((*it)[1].str())).second)
            return -1;
    if (indices.empty() || *indices.begin() != 0 || *indices.rbegin() != static_cast<int> (indices.size()) - 1)
        return -1;
    return static_cast<int> (indices.size());
}

void writePort (std::ostream& ttl, const nuvarel::ParameterSpec& spec, int index, const char* unit)
{
    using nuvarel::ParameterKind;
    ttl << "\ta lv2:InputPort , lv2:ControlPort ;\n"
           "\tlv2:index "
        << index << " ;\n\tlv2:symbol " << quoted (spec.id) << " ;\n\tlv2:name " << quoted (spec.name)
        << " ;\n\tlv2:default " << spec.defaultValue << " ;\n\tlv2:minimum " << spec.minimum << " ;\n\tlv2:maximum "
        << spec.maximum << " ;\n";
    if (unit != nullptr)
        ttl << "\tunits:unit " << unit << " ;\n";
    // Ardour moves the control when the plug-in sends automate:finalize for this port.
    ttl << "\tlv2:portProperty auto:automationController";
    if (spec.kind == ParameterKind::integer || spec.kind == ParameterKind::choice)
        ttl << " , lv2:integer";
    if (spec.kind == ParameterKind::choice || spec.kind == ParameterKind::toggle)
        ttl << " , lv2:enumeration";
    if (spec.kind == ParameterKind::toggle)
        ttl << " , lv2:toggled";
    // The mix is what a user reaches for on the mixer strip.
    if (std::strcmp (spec.id, "dryWet") == 0)
        ttl << " , ardour:inlineMixerControl";
    if (spec.kind == ParameterKind::choice)
        for (int i = 0; i < spec.numChoices; ++i)
            ttl << (i == 0 ? " ;\n\tlv2:scalePoint " : " , ") << "[ rdfs:label " << quoted (spec.choices[i])
                << " ; rdf:value " << i << " ]";
    if (spec.kind == ParameterKind::toggle)
        ttl << " ;\n\tlv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0 ] , [ rdfs:label \"On\" ; rdf:value 1 ]";
    ttl << "\n";
}

bool plainId (const char* id)
{
    for (auto* c = id; *c != '\0'; ++c)
        if (! (std::isalnum (static_cast<unsigned char> (*c)) || *c == '_'))
            return false;
    return *id != '\0';
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: nuvarel-lv2-parameter-data BUNDLE_DIR PLUGIN_URI\n");
        return 2;
    }
    const std::string bundle = argv[1], uri = argv[2];

    std::ifstream dsp (bundle + "/dsp.ttl", std::ios::binary);
    std::ostringstream dspText;
    dspText << dsp.rdbuf();
    const auto firstPort = firstParameterPort (dspText.str());
    if (firstPort < 0)
    {
        std::fprintf (stderr, "nuvarel-lv2-parameter-data: %s/dsp.ttl has no ports numbered 0..N-1\n", bundle.c_str());
        return 1;
    }

    std::ostringstream ttl;
    ttl.imbue (std::locale::classic());
    ttl << "# Written by nuvarel-lv2-parameter-data from the parameter table: what JUCE's dsp.ttl\n"
           "# leaves out of each lv2:Parameter, and a control port for each parameter.\n"
           "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix auto:   <http://ardour.org/lv2/automate#> .\n"
           "@prefix ardour: <http://ardour.org/lv2/ext#> .\n"
           "@prefix plug:   <"
        << uri << ":> .\n\n";
    for (const auto& spec : nuvarel::kParameterTable)
    {
        // JUCE names a parameter <URI>:<ID, URL-escaped>; a plain ID needs no escaping.
        if (! plainId (spec.id))
        {
            std::fprintf (stderr, "nuvarel-lv2-parameter-data: ID '%s' would need escaping\n", spec.id);
            return 1;
        }
        const auto* unit = lv2Unit (spec);
        if (spec.unit[0] != '\0' && unit == nullptr)
        {
            std::fprintf (stderr, "nuvarel-lv2-parameter-data: no LV2 unit for '%s' (%s)\n", spec.unit, spec.id);
            return 1;
        }
        const auto whole = spec.kind == nuvarel::ParameterKind::integer || spec.kind == nuvarel::ParameterKind::choice;
        if (unit == nullptr && ! whole)
            continue;
        ttl << "plug:" << spec.id;
        if (unit != nullptr)
            ttl << "\n\tunits:unit " << unit << (whole ? " ;" : "");
        if (whole)
            ttl << "\n\tlv2:portProperty lv2:integer";
        ttl << " .\n\n";
    }
    ttl << "<" << uri << ">\n\tlv2:port [\n";
    for (std::size_t i = 0; i < nuvarel::kNumParameters; ++i)
    {
        const auto& spec = nuvarel::kParameterTable[i];
        writePort (ttl, spec, firstPort + static_cast<int> (i), lv2Unit (spec));
        ttl << (i + 1 < nuvarel::kNumParameters ? "\t] , [\n" : "\t] .\n");
    }
    {
        std::ofstream out (bundle + "/" + kDataFile, std::ios::binary | std::ios::trunc);
        out << ttl.str();
        if (! out.flush())
        {
            std::fprintf (stderr, "nuvarel-lv2-parameter-data: cannot write %s/%s\n", bundle.c_str(), kDataFile);
            return 1;
        }
    }

    // Name the file once: the manifest helper rewrites manifest.ttl only when the plug-in links.
    const auto manifestPath = bundle + "/manifest.ttl";
    std::ifstream in (manifestPath, std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "nuvarel-lv2-parameter-data: no %s\n", manifestPath.c_str());
        return 1;
    }
    std::ostringstream manifest;
    manifest << in.rdbuf();
    const auto seeAlso =
        "<" + uri + "> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <" + std::string (kDataFile) + "> .\n";
    if (manifest.str().find (seeAlso) == std::string::npos)
    {
        std::ofstream out (manifestPath, std::ios::binary | std::ios::app);
        out << "\n" << seeAlso;
        if (! out.flush())
        {
            std::fprintf (stderr, "nuvarel-lv2-parameter-data: cannot extend %s\n", manifestPath.c_str());
            return 1;
        }
    }
    return 0;
}
