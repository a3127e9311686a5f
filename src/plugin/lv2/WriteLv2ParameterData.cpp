// Writes parameters.ttl into the built LV2 bundle and names it in the bundle's manifest.ttl.
//
// JUCE 8.0.6 generates dsp.ttl with an lv2:Parameter for each parameter: label, range, default,
// bounds and, for discrete ones, enumeration (toggled for booleans) with scale points. It
// never writes a unit, nor lv2:integer. This adds both from the parameter table, so a host's
// generic controls show "m", "dB", "Hz"… as the plug-in's own window does. Run after JUCE's
// manifest helper, which rewrites manifest.ttl on every link.
//
//   nuvarel-lv2-parameter-data BUNDLE_DIR PLUGIN_URI

#include "ParameterTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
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
    return nullptr;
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

    std::ostringstream ttl;
    ttl << "# Written by nuvarel-lv2-parameter-data from the parameter table: what JUCE's dsp.ttl\n"
           "# leaves out of each lv2:Parameter.\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix plug:  <"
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
