// The lead's own state, for the scheduler's power-up.
#pragma once

namespace pc::scheduler {

// Power-up: nothing held back.
void power_up_lead();

}  // namespace pc::scheduler
