// quorix10 --check: everything the door would read and write, and the COM ports' wiring,
// checked before the first caller meets a mistake in it, as the user who runs it. One line
// for each finding; nothing on disk changes and no port is opened.
#pragma once

#include "rehearsal/com_check.h"

namespace rehearsal {

// Checks the set-up of the door in the current directory and the wiring of the COM ports,
// changing nothing and opening no port; gives the exit code: 0 when no finding is a
// failure, 1 otherwise.
int check_setup(const ComWiring& wiring);

}  // namespace rehearsal
