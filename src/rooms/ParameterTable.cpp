/*
 * Looks parameters up by ID and reproduces the values the plug-in holds. legalValue clamps a value
 * and rounds it by kind. heldValue then sends continuous values twice through the float normalise
 * and denormalise mapping with the row's skew, so tools get the same floats bit for bit. The
 * default and room-shape arrays are built row by row from kParameterTable.
 */
#include "ParameterTable.h"

#include <cmath>

namespace nuvarel
{
std::optional<Param> findParameter (std::string_view id)
{
    // Linear search; the first matching row wins, and an unknown ID gives nullopt.
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (id == kParameterTable[i].id)
            return static_cast<Param> (i);
    return std::nullopt;
}

std::optional<float> legalValue (const ParameterSpec& spec, float plainValue)
{
    if (std::isnan (plainValue))
        return std::nullopt;
    // Clamped before the kind is applied: a length of 70 becomes 60.
    auto value = std::fmin (spec.maximum, std::fmax (spec.minimum, plainValue));
    switch (spec.kind)
    {
        case ParameterKind::continuous:
            break;
        case ParameterKind::integer:
        case ParameterKind::choice:
            // std::round takes halves away from zero: an order of 8.5 becomes 9.
            value = std::round (value);
            break;
        case ParameterKind::toggle:
            // Any value from 0.5 up is on.
            value = value >= 0.5f ? 1.0f : 0.0f;
            break;
    }
    return value;
}

namespace
{
// The normalised mapping of a host parameter's range, in float as the host parameter
// computes it (a skewed range gives its lower part more travel).
float clampTo0To1 (float p) { return p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p); }

float clampToRange (const ParameterSpec& spec, float v)
{
    return v <= spec.minimum ? spec.minimum : (v >= spec.maximum ? spec.maximum : v);
}

float toNormalised (const ParameterSpec& spec, float v)
{
    v = clampToRange (spec, v);
    const auto proportion = clampTo0To1 ((v - spec.minimum) / (spec.maximum - spec.minimum));
    // With Distance's skew 0.55, 8 m gives a proportion of (8 - 0.5) / 29.5 ≈ 0.254, and
    // 0.254^0.55 ≈ 0.471.
    return spec.skew == 1.0f ? proportion : std::pow (proportion, spec.skew);
}

float fromNormalised (const ParameterSpec& spec, float proportion)
{
    proportion = clampTo0To1 (proportion);
    // Inverts the power as exp(log / skew); a proportion of zero stays zero without taking its
    // log.
    if (spec.skew != 1.0f && proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / spec.skew);
    // Clamped again because float rounding can step just past the range's ends.
    return clampToRange (spec, spec.minimum + (spec.maximum - spec.minimum) * proportion);
}

float roundTrip (const ParameterSpec& spec, float v) { return fromNormalised (spec, toNormalised (spec, v)); }
} // namespace

std::optional<float> heldValue (const ParameterSpec& spec, float plainValue)
{
    const auto legal = legalValue (spec, plainValue);
    if (! legal || spec.kind != ParameterKind::continuous)
        return legal;
    // In as a normalised value; the parameter keeps its plain value; the value tree reads
    // it back out through the normalised value once more.
    return roundTrip (spec, roundTrip (spec, *legal));
}

float heldDefaultValue (const ParameterSpec& spec)
{
    // Integers, choices and toggles hold their default as the table stores it.
    return spec.kind == ParameterKind::continuous ? roundTrip (spec, spec.defaultValue) : spec.defaultValue;
}

std::array<float, kNumParameters> heldDefaultParameterValues()
{
    std::array<float, kNumParameters> values {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        values[i] = heldDefaultValue (kParameterTable[i]);
    return values;
}

std::array<float, kNumParameters> roomShapeOf (const std::array<float, kNumParameters>& values) noexcept
{
    std::array<float, kNumParameters> shape {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (kParameterTable[i].shapesRoom)
            shape[i] = values[i];
    return shape;
}

std::array<float, kNumParameters> defaultParameterValues()
{
    std::array<float, kNumParameters> values {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        values[i] = kParameterTable[i].defaultValue;
    return values;
}
} // namespace nuvarel
