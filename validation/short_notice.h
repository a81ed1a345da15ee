// Short notices: one-line messages for a user, appended as records to the host's short
// notice file, which the host shows the user at the next logon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace validation {

// Where the notices go, as the door's file table says: the file of the first data directory
// when it is there, else of the second (the directory's own backslash and the one put in
// make two in a row, which DOS takes as one).
std::string short_notice_file();

// Appends a notice (cut to 160 characters) for the user to the short notice file, as the
// record after the last one, with that record locked while it is written: doors appending
// to one file at once each put their records whole, none over another's. The file is never
// created: false when it cannot be opened, when that record stays locked by another program
// for seconds, or when closing it fails. A failed positioning or write ends the door (fatal
// I/O).
bool add_short_notice(std::int16_t user_number, std::string_view text);

}  // namespace validation
