// The busy file QRIXNODE.BSY in the door's directory: while it exists a node is running
// the door, and a second node refuses its caller.
#pragma once

#include <string>

namespace door {

std::string busy_file_name();
bool busy_file_exists();
// Creates the busy file in one step that fails when the file is there already, so two
// nodes starting at the same moment cannot both pass. False when it was there.
bool create_busy_file();
// Makes sure the busy file is gone (whoever created it); never fatal.
void remove_busy_file();

}  // namespace door
