// The busy file in the door's directory: while a run holds it, a second node
// refuses its caller. A run holds it with a DOS record lock for the whole run, so a busy
// file is a live run's exactly while its lock is held: one that a crashed or killed run
// left behind holds no lock, and the next start removes it and runs.
#pragma once

#include <string>

namespace door {

std::string busy_file_name();
// Takes the busy file for this run: made (or a leftover of an earlier run removed and
// made anew), its line written, and locked until the run ends. False when another run
// holds it: that run's file is left as it is. Where the file system has no record locks,
// the file's presence alone is the signal, as it was for DOS without SHARE. A busy file
// that cannot be made ends the run with its DOS error, named in the error log.
bool take_busy_file();
// At the end of the run: removes the busy file when this run holds it (or, without record
// locks, whenever it is there) and lets go of it. Never fatal: a busy file that cannot be
// removed is logged, and the run's exit code stays.
void remove_busy_file();

}  // namespace door
