// Runs that go from the door's start-up straight to one phase, as the phase before it
// hands the caller over.
#pragma once

#include <functional>
#include <string>

#include "tests/scenario/door_run.h"

namespace scenario {

// Straight to validation, as screening (pre-validated) or the password challenge (called
// back) hands the caller over with the number entered; `first`, when given, runs right
// before validation starts (to damage a file at that moment).
void straight_to_validation(DoorRun& run, std::string entered = "555-123-4567",
                            std::function<void()> first = {});

}  // namespace scenario
