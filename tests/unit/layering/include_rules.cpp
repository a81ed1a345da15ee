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
        const std::string folder = top.path().filename().string();
        if (!top.is_directory() || skipped_folder(folder)) continue;
        const auto rule = rules.find(folder);
        for (auto it = fs::recursive_directory_iterator(top.path());
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && skipped_folder(it->path().filename().string())) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !is_source(it->path())) continue;
            const std::string file = fs::relative(it->path(), root).string();
            if (rule == rules.end()) {
                found.push_back({file, 0, "", "the folder " + folder + " has no row in the plan"});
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
                const std::size_t slash = name.find('/');
                if (slash == std::string::npos) continue;  // a header beside the file
                const std::string target = name.substr(0, slash);
                if (target == folder || rule->second.every_folder ||
                    rule->second.folders.count(target) != 0)
                    continue;
                found.push_back(
                    {file, line_number, name, folder + "/ may not include " + target + "/"});
            }
        }
    }
    return found;
}

}  // namespace layering
