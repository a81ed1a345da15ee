// Host programs for the tests of DOS Exec: small shell scripts written with their execute
// bit, standing in for a transfer program.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace host_program {

// Writes a /bin/sh script with the body and makes it executable.
inline void write_program(const std::string& host_path, const std::string& body) {
    testing_support::write_file(host_path, "#!/bin/sh\n" + body);
    chmod(host_path.c_str(), 0755);
}

// A shell word in single quotes.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace host_program
