// The sample BBS of mkbbs (mkbbs::sample()) as the tests set it up on the host.
#pragma once

#include <string>

#include "tools/mkbbs/description.h"

namespace testing_support {

// The sample BBS with its drive C: in the host directory drive_c (nothing written yet).
mkbbs::Description sample_bbs(const std::string& drive_c);

// Writes the tree of a description onto the host, its drive C: directory made first.
void write_tree(const mkbbs::Description& bbs);

}  // namespace testing_support
