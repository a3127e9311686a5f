#pragma once
// Where the packaged default HRTF set is installed on this machine.

#include <string>

namespace nuvarel
{
/** The first readable SOFA file among the places libmysofa's packages install their
    default set (NUVAREL_DEFAULT_SOFA first, when set), or an empty string. */
std::string findDefaultSofa();

/** The one line a status line shows when no default set is installed. */
std::string missingDefaultSofaMessage();
} // namespace nuvarel
