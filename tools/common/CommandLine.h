#pragma once
// Small helpers shared by the command-line tools: strict number parsing and the
// "ID=VALUE" parameter syntax.

#include <juce_core/juce_core.h>
#include <optional>

namespace nuvarel::cli
{
/** The whole text as a finite number, or nothing ("", "1.5x", "nan" and "inf" are refused). */
std::optional<double> parseNumber (const juce::String& text);

struct ParamAssignment
{
    juce::String id;
    float value = 0.0f;
};

/** Parses "ID=VALUE"; on failure returns nothing and says why in `error`. Unknown IDs are
    refused here, against the list of known IDs. */
std::optional<ParamAssignment> parseParamAssignment (const juce::String& text, const juce::StringArray& knownIds,
                                                     juce::String& error);

/** A one-line error on stderr, prefixed with the tool's name. */
void printError (const char* tool, const juce::String& message);
} // namespace nuvarel::cli
