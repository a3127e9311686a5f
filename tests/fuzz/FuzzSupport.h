#pragma once
// One processor per fuzzing process, created on first use with JUCE initialised.

#include "BrevaloRoomProcessor.h"

using nuvarel::BrevaloRoomProcessor;

BrevaloRoomProcessor& fuzzedProcessor();

/** Fails loudly (a crash libFuzzer reports) if any parameter left its range or is not finite. */
void checkParametersAreSane (BrevaloRoomProcessor& processor);
