/*
 * Parses command-line text for the tools. parseNumber accepts a whole trimmed string as one finite
 * double. parseParamAssignment splits "ID=VALUE" at the first '=', checks the ID against the given
 * list and reuses parseNumber for the value, reporting each refusal through `error`. printError
 * writes such a message to stderr.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace nuvarel::cli
{
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    // strtod must have consumed every byte, so "1.5x" stops early and is refused; "nan" and "inf"
    // parse but fail the finiteness test.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<ParamAssignment> parseParamAssignment (const juce::String& text, const juce::StringArray& knownIds,
                                                     juce::String& error)
{
    const auto equals = text.indexOfChar ('=');
    if (equals <= 0)
    {
        error = "--param expects ID=VALUE, got \"" + text + "\"";
        return std::nullopt;
    }
    const auto id = text.substring (0, equals).trim();
    if (! knownIds.contains (id))
    {
        error = "unknown parameter ID \"" + id + "\"";
        return std::nullopt;
    }
    const auto value = parseNumber (text.substring (equals + 1));
    if (! value || std::abs (*value) > 1.0e30)
    {
        error = "the value of " + id + " is not a number: \"" + text.substring (equals + 1) + "\"";
        return std::nullopt;
    }
    return ParamAssignment { id, static_cast<float> (*value) };
}

void printError (const char* tool, const juce::String& message) { std::cerr << tool << ": " << message << std::endl; }
} // namespace nuvarel::cli
