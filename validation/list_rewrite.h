// A list of the door's written anew through its work file: the copy made as a new file beside
// the list, with one piece of it changed, then put in the list's place in one step, so there
// is no moment at which a second node or the sysop finds no list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace validation {

// Writes the list anew: its bytes up to `at`, then `insert`, then its bytes from `at + skip`
// on; the work file (whatever had its name removed first, a link itself) then takes the
// list's place. The I/O result of the first step that failed; the work file never stays.
int rewrite_list(const std::string& list, const std::string& work_file, std::int64_t at,
                 std::string_view insert, std::int64_t skip);

}  // namespace validation
