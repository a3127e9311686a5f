#pragma once
// A prepared response on its way to the audio thread, with what the worker found out about
// it against the response published before it.

#include "nuvarel/PreparedResponse.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvarel
{
struct PublishedResponse
{
    std::unique_ptr<const PreparedResponse> response;
    /** Per component, PreparedResponse::similarity to the response published before; empty
        for the first. It sets the cross-fade's law: equal gain where the two are alike,
        equal power where they are unrelated. */
    std::vector<float> similarity;
    /** The publisher's name for it, so what travels beside it can follow its take-over. */
    std::uint64_t tag = 0;

    float similarityOf (int c) const noexcept
    {
        return c < static_cast<int> (similarity.size()) ? similarity[static_cast<std::size_t> (c)] : 1.0f;
    }
};
} // namespace nuvarel
