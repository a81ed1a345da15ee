#include "tests/support/sample_bbs.h"

#include "tests/support/temp_dir.h"
#include "tools/mkbbs/build_tree.h"

namespace testing_support {

mkbbs::Description sample_bbs(const std::string& drive_c) {
    mkbbs::Description bbs = mkbbs::sample();
    bbs.drives = {{'C', drive_c}};
    return bbs;
}

void write_tree(const mkbbs::Description& bbs) {
    make_dirs(bbs.drives.at('C'));
    mkbbs::build(bbs);
}

}  // namespace testing_support
