#pragma once
// Carries published responses from the worker that makes them to the audio thread, and
// retired ones back to the worker, which frees them (see Handover).

#include "nuvarel/Handover.h"
#include "nuvarel/PublishedResponse.h"

namespace nuvarel
{
using ResponseHandover = Handover<PublishedResponse>;
} // namespace nuvarel
