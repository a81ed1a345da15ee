// quorix10: the callback verifier door.
#include "pc/machine.h"

namespace {
void door_program() {}
}  // namespace

int main() {
    pc::boot(pc::settings_from_environment());
    pc::run_program(door_program);
}
