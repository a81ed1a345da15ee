// The sample BBS of mkbbs (mkbbs::sample()) as the tests set it up on the host, and where
// it keeps the host's files that the door reads and writes.
#pragma once

#include <cstddef>
#include <string>

#include "tools/mkbbs/description.h"

namespace testing_support {

// The sample BBS with its drive C: in the host directory drive_c (nothing written yet).
mkbbs::Description sample_bbs(const std::string& drive_c);

// Writes the tree of a description onto the host, its drive C: directory made first.
void write_tree(const mkbbs::Description& bbs);

// The sample's host files by their DOS paths, and the sizes of their records.
inline constexpr const char* kUserList = "C:\\BBS\\DATA\\USER.LST";
inline constexpr const char* kNotices = "C:\\BBS\\DATA\\SHORTMSG.DAT";
inline constexpr const char* kTrashcan = "C:\\DOOR\\QRIXTRSH.FON";
inline constexpr std::size_t kUserSize = 585;
inline constexpr std::size_t kNoticeSize = 163;

}  // namespace testing_support
