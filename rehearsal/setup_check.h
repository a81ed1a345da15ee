// quorix10 --check: everything the door would read, checked before the first caller meets
// a mistake in it. One line for each finding; nothing on disk changes.
#pragma once

namespace rehearsal {

// Checks the set-up of the door in the current directory; gives the exit code: 0 when no
// finding is a failure, 1 otherwise.
int check_setup();

}  // namespace rehearsal
