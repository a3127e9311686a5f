#include "nuvarel/ResponseHandover.h"

namespace nuvarel
{
ResponseHandover::~ResponseHandover()
{
    collectRetired();
    delete incoming.load();
}

void ResponseHandover::publish (std::unique_ptr<const PreparedResponse> response)
{
    collectRetired();
    delete incoming.exchange (response.release(), std::memory_order_acq_rel);
}

void ResponseHandover::collectRetired()
{
    auto read = retiredRead.load (std::memory_order_relaxed);
    const auto written = retiredWritten.load (std::memory_order_acquire);
    for (; read != written; ++read)
        delete retired[read % retiredCapacity];
    retiredRead.store (read, std::memory_order_release);
}

const PreparedResponse* ResponseHandover::take() noexcept
{
    if (incoming.load (std::memory_order_relaxed) == nullptr)
        return nullptr;
    return incoming.exchange (nullptr, std::memory_order_acq_rel);
}

bool ResponseHandover::retire (const PreparedResponse* response) noexcept
{
    if (response == nullptr)
        return true;
    const auto written = retiredWritten.load (std::memory_order_relaxed);
    if (written - retiredRead.load (std::memory_order_acquire) == retiredCapacity)
        return false;
    retired[written % retiredCapacity] = response;
    retiredWritten.store (written + 1, std::memory_order_release);
    return true;
}
} // namespace nuvarel
