#include "tests/unit/layering/include_rules.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace layering {

namespace fs = std::filesystem;

namespace {

// The names in backticks of a table cell, each without its trailing slash.
std::vector<std::string> backticked(std::string_view cell) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = cell.find('`', at)) != std::string_view::npos) {
        const std::size_t end = cell.find('`', at + 1);
        if (end == std::string_view::npos) break;
        std::string name(cell.substr(at + 1, end - at - 1));
        if (!name.empty() && name.back() == '/') name.pop_back();
        out.push_back(name);
        at = end + 1;
    }
    return out;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) out.push_back(cell);
    return out;
}

bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

bool skipped_folder(const std::string& name) {
    return name.empty() || name[0] == '.' || name.rfind("build", 0) == 0 || name == "demo-bbs";
}

// The folder of the plan that a path (a file, or an #include's name) belongs to: its deepest
// folder with a row ("pc/line" for "pc/line/tty_line.h", "tests" for
// "tests/unit/x/y.cpp"), else its top-level folder.
std::string rule_folder(const std::string& path, const std::map<std::string, FolderRule>& rules) {
    std::string best = path.substr(0, path.find('/'));
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (rules.count(folder) != 0) best = folder;
    }
    return best;
}

// Whether a folder of the plan is split into rooms with rows of their own ("pc").
bool has_rooms(const std::string& folder, const std::map<std::string, FolderRule>& rules) {
    const auto it = rules.lower_bound(folder + "/");
    return it != rules.end() && it->first.rfind(folder + "/", 0) == 0;
}

// Whether a folder may include the folder `target`: the same folder, or one its rule names
// (a rule naming "pc" allows every room of pc).
bool allowed(const std::string& folder, const FolderRule& rule, const std::string& target) {
    if (target == folder || rule.every_folder) return true;
    for (const std::string& name : rule.folders)
        if (target == name || target.rfind(name + "/", 0) == 0) return true;
    return false;
}

}  // namespace

std::map<std::string, FolderRule> read_rules(std::string_view markdown) {
    std::map<std::string, FolderRule> rules;
    std::stringstream in{std::string(markdown)};
    std::string row;
    while (std::getline(in, row)) {
        if (row.rfind("| `", 0) != 0) continue;
        const auto c = cells(row);
        if (c.size() < 2) continue;
        FolderRule rule;
        for (const std::string& name : backticked(c[1])) rule.folders.insert(name);
        rule.every_folder = c[1].find("every folder") != std::string::npos;
        rule.host_headers = c[1].find("host headers") != std::string::npos;
        for (const std::string& folder : backticked(c[0])) rules[folder] = rule;
    }
    return rules;
}

bool is_host_header(std::string_view name) {
    return name.find(".h") != std::string_view::npos || name.find('/') != std::string_view::npos;
}

std::vector<Violation> check_tree(const std::string& root,
                                  const std::map<std::string, FolderRule>& rules) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Violation> found;
    for (const auto& top : fs::directory_iterator(root)) {
        const std::string top_folder = top.path().filename().string();
        if (!top.is_directory() || skipped_folder(top_folder)) continue;
        for (auto it = fs::recursive_directory_iterator(top.path());
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && skipped_folder(it->path().filename().string())) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !is_source(it->path())) continue;
            const std::string file = fs::relative(it->path(), root).string();
            const std::string folder = rule_folder(file, rules);
            const auto rule = rules.find(folder);
            if (rule == rules.end()) {
                found.push_back({file, 0, "", "the folder " + folder + " has no row in the plan"});
                continue;
            }
            // A folder split into rooms: each of its sub-folders needs a row of its own.
            const std::size_t room_end = file.find('/', folder.size() + 1);
            if (has_rooms(folder, rules) && room_end != std::string::npos) {
                found.push_back(
                    {file, 0, "",
                     "the folder " + file.substr(0, room_end) + " has no row in the plan"});
                continue;
            }
            std::ifstream in(it->path());
            std::string text;
            int line_number = 0;
            while (std::getline(in, text)) {
                ++line_number;
                std::smatch m;
                if (!std::regex_search(text, m, kInclude)) continue;
                const std::string name = m[2];
                if (m[1] == "<") {
                    if (is_host_header(name) && !rule->second.host_headers)
                        found.push_back({file, line_number, name,
                                         "host header outside the floors that may use them"});
                    continue;
                }
                if (name.find('/') == std::string::npos) continue;  // a header beside the file
                const std::string target = rule_folder(name, rules);
                if (allowed(folder, rule->second, target)) continue;
                found.push_back(
                    {file, line_number, name, folder + "/ may not include " + target + "/"});
            }
        }
    }
    return found;
}

}  // namespace layering
