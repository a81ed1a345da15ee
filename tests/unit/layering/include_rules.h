// The house's plan of who may include whom, read from the table of docs/architecture.md,
// and the check of a source tree's #include lines against it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

struct FolderRule {
    std::set<std::string> folders;  // the folders it may include besides itself
    bool every_folder = false;
    bool host_headers = false;
};

// folder name ("console", or a room of a folder: "pc/line") -> its rule, from the markdown
// table whose first column holds a folder in backticks (`console/`, `pc/line/`) and whose
// second lists `folder/` names, "every folder" and "host headers".
std::map<std::string, FolderRule> read_rules(std::string_view markdown);

// One #include that the rules do not allow: "console/console_input.cpp:4: door/x.h".
struct Violation {
    std::string file;  // relative to the tree
    int line = 0;
    std::string include;
    std::string why;
};

// Every source file (.h, .hpp, .cpp, .cc) under the tree's top-level folders, build and
// hidden folders left out, checked against the rules. A file follows the row of its
// deepest folder that has one, and an include is judged by the row of its deepest folder
// that has one: a row naming `pc/` allows every room of pc/, a room's row only the rooms it
// names. A top-level folder holding sources that the rules do not name is a violation of
// its own, and so is a sub-folder without a row of a folder whose other sub-folders have
// rows (a room of pc/ missing from the plan).
std::vector<Violation> check_tree(const std::string& root,
                                  const std::map<std::string, FolderRule>& rules);

// A header in angle brackets that is not the C++ standard library's: a name with ".h" or
// a "/" in it.
bool is_host_header(std::string_view name);

}  // namespace layering
