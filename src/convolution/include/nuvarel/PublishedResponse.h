#pragma once
// A prepared response on its way to the audio thread, with what the worker found out about
// it against the response published before it.

#include "nuvarel/PreparedResponse.h"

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

    float similarityOf (int c) const noexcept
    {
        return c < static_cast<int> (similarity.size()) ? similarity[static_cast<std::size_t> (c)] : 1.0f;
    }
};
} // namespace nuvarel
