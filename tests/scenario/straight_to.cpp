#include "tests/scenario/straight_to.h"

#include <utility>

#include "session/run.h"
#include "validation/user_validation.h"

namespace scenario {

void straight_to_validation(DoorRun& run, std::string entered, std::function<void()> first) {
    run.after_start_up = [entered = std::move(entered), first = std::move(first)] {
        session::run.entered_number = entered;
        if (first) first();
        validation::validate_user();
    };
}

}  // namespace scenario
