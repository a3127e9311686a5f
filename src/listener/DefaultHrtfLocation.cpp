/*
 * Finds an installed default SOFA file by probing an environment override and then a fixed list of
 * install paths in order, returning the first that opens, and supplies the status text for when
 * none does.
 */
#include "DefaultHrtfLocation.h"

#include <array>
#include <cstdlib>
#include <fstream>

namespace nuvarel
{
namespace
{
// Debian's libmysofa1 installs default.sofa (a link to the MIT KEMAR set) under
// /usr/share/libmysofa; a build from source installs under /usr/local.
constexpr std::array<const char*, 6> kPackagedPlaces { "/usr/share/libmysofa/default.sofa",
                                                       "/usr/local/share/libmysofa/default.sofa",
                                                       "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa",
                                                       "/usr/local/share/libmysofa/MIT_KEMAR_normal_pinna.sofa",
                                                       "/app/share/libmysofa/default.sofa",
                                                       "/opt/libmysofa/share/libmysofa/default.sofa" };

// Readable here means only that the file opens in binary mode; its content is not checked.
bool readable (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    return file.good();
}
} // namespace

std::string findDefaultSofa()
{
    // The override is used only when set, nonempty and readable; otherwise the search falls
    // through to the packaged places.
    if (const char* chosen = std::getenv ("NUVAREL_DEFAULT_SOFA"); chosen != nullptr && *chosen != '\0')
        if (readable (chosen))
            return chosen;
    for (const char* place : kPackagedPlaces)
        if (readable (place))
            return place;
    return {};
}

std::string missingDefaultSofaMessage()
{
    return "No default HRTF set installed (install libmysofa1: /usr/share/libmysofa/default.sofa)";
}
} // namespace nuvarel
