// qrixcfg: the door's configuration editor.
#include "pc/machine.h"

namespace {
void editor_program() {}
}  // namespace

int main() {
    pc::boot(pc::settings_from_environment());
    pc::run_program(editor_program);
}
