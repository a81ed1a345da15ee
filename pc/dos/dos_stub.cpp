#include "pc/machine.h"
namespace pc::dos {
void power_up(const Settings&) {}
}  // namespace pc::dos
