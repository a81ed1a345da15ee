// Placeholder until the screen lands.
#include "pc/machine.h"

namespace pc::video {
void power_up(const Settings&) {}
}  // namespace pc::video
