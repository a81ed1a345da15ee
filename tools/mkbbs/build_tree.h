// Writes the tree a description gives onto the host: STATUS.DAT in the BBS directory; USER.LST,
// VALIDATE.DAT, MBOARDS.DAT and SHORTMSG.DAT in the data directories; the boards' message
// directories with their messages; QRIX100.DAT and the files in the door's directory.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mkbbs/description.h"

namespace mkbbs {

// A file or directory that could not be written.
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host path of a full DOS path ("C:\BBS\DATA\") through the description's drives.
// Throws DescriptionError for a path without a drive or on a drive that is not mapped.
std::string host_path(const Description& d, std::string_view dos_path);

// Writes the tree and gives the host paths of the files written, in the order written.
std::vector<std::string> build(const Description& d);

}  // namespace mkbbs
