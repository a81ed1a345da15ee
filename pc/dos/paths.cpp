#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"
#include "pc/exit/result_file.h"
#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"
#include "pc/settings/settings.h"

namespace pc::dos {

namespace {

std::map<char, std::string> g_drives = {{'C', "/"}};
// Each drive's directory as it really is (a drive's directory may be a link), for telling
// whether a link's target lies on a drive.
std::map<char, std::string> g_real_drives = {{'C', "/"}};

std::string real_or_given(const std::string& dir) {
    char* real = realpath(dir.c_str(), nullptr);
    if (real == nullptr) return dir;
    std::string out = real;
    std::free(real);
    return out;
}

std::string host_cwd() {
    char buf[4096];
    if (getcwd(buf, sizeof buf) == nullptr) return "/";
    return buf;
}

// The drive whose host directory holds host_path (the deepest one), with the components
// of host_path below that directory.
bool locate_on_drive(std::string_view host_path, char& drive, std::vector<std::string>& parts) {
    const std::filesystem::path p = std::filesystem::path(host_path).lexically_normal();
    std::size_t best_length = 0;
    bool found = false;
    // A drive's directory as given, then as it really is: the host's current directory
    // is the real one.
    for (const auto* drives : {&g_drives, &g_real_drives}) {
        for (const auto& [letter, root] : *drives) {
            const std::filesystem::path r = std::filesystem::path(root).lexically_normal();
            auto rel = p.lexically_relative(r);
            if (rel.empty() || *rel.begin() == "..") continue;
            const std::size_t length = r.string().size();
            if (!found || length > best_length) {
                found = true;
                best_length = length;
                drive = letter;
                parts.clear();
                for (const auto& part : rel) {
                    const std::string s = part.string();
                    if (!s.empty() && s != ".") parts.push_back(s);
                }
            }
        }
        if (found) break;
    }
    return found;
}

std::string join_dos(char drive, const std::vector<std::string>& parts) {
    std::string out{drive, ':', '\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

namespace detail {

char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_upper(a[i]) != dos_upper(b[i])) return false;
    return true;
}

std::optional<std::string> drive_root(char drive) {
    const auto it = g_drives.find(dos_upper(drive));
    if (it == g_drives.end()) return std::nullopt;
    return it->second;
}

bool on_a_drive(const std::string& real_path) {
    for (const auto& [letter, root] : g_real_drives) {
        if (root == "/" || real_path == root) return true;
        if (real_path.size() > root.size() && real_path.starts_with(root) &&
            real_path[root.size()] == '/')
            return true;
    }
    return false;
}

std::optional<std::string> real_directory(const std::string& host_dir) {
    char* real = realpath(host_dir.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out = real;
    std::free(real);
    if (!on_a_drive(out)) return std::nullopt;
    return out;
}

namespace {

// One spelling of a name in a host directory: exactly as given, else without regard to
// case.
std::optional<std::string> find_spelling(const std::string& dir, std::string_view name) {
    struct stat st {};
    const std::string exact = dir + (dir.ends_with('/') ? "" : "/") + std::string(name);
    if (lstat(exact.c_str(), &st) == 0) return std::string(name);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> match;
    while (dirent* e = readdir(d)) {
        if (same_name(e->d_name, name)) {
            match = e->d_name;
            break;
        }
    }
    closedir(d);
    return match;
}

}  // namespace

std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
    if (auto entry = find_spelling(dir, name)) return entry;
    // DOS cuts a longer name to 8.3, so a name the program spelled long reaches the
    // file that was created under its cut.
    const auto cut = short_name(name);
    if (!cut || *cut == name) return std::nullopt;
    return find_spelling(dir, *cut);
}

SplitPath split_full_path(std::string_view dos_path) {
    SplitPath out;
    char cur_drive = 'C';
    std::vector<std::string> cur_parts;
    locate_on_drive(host_cwd(), cur_drive, cur_parts);

    // A slash is no separator here: it stays in its component, where DOS refuses it.
    std::string_view rest = dos_path;
    out.drive = cur_drive;
    const char letter = dos_upper(rest.empty() ? '\0' : rest[0]);
    if (rest.size() >= 2 && rest[1] == ':' && letter >= 'A' && letter <= 'Z') {
        out.drive = letter;
        rest.remove_prefix(2);
    }
    if (!rest.starts_with('\\') && out.drive == cur_drive) out.components = cur_parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            if (!out.components.empty()) out.components.pop_back();
        } else if (!part.empty() && part != ".") {
            out.components.emplace_back(part);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace detail

void power_up(const Settings& settings) {
    g_drives.clear();
    for (const auto& [letter, dir] : settings.drives) g_drives[detail::dos_upper(letter)] = dir;
    if (g_drives.empty()) g_drives.emplace('C', "/");
    g_real_drives.clear();
    for (const auto& [letter, dir] : g_drives) g_real_drives[letter] = real_or_given(dir);
    char drive;
    std::vector<std::string> parts;
    if (!locate_on_drive(host_cwd(), drive, parts)) {
        std::fprintf(stderr, "%s\n",
                     wrap_columns(terminal_line(program_line(
                                      "the current directory " + host_cwd() +
                                      " lies on no DOS drive; map a drive that holds it with "
                                      "QUORIX_DRIVE_<letter>")))
                         .c_str());
        write_result_file(255);
        std::exit(255);
    }
    set_dos_error(0);
}

std::string current_directory() { return dos_path_of_host(host_cwd()); }

std::string full_path(std::string_view dos_path) {
    const detail::SplitPath p = detail::split_full_path(dos_path);
    return join_dos(p.drive, p.components);
}

std::string path_shown(std::string_view dos_path) {
    if (dos_path.find('/') != std::string_view::npos) return std::string(dos_path);
    return full_path(dos_path);
}

HostPath resolve(std::string_view dos_path, PathFor use) {
    HostPath out;
    const detail::SplitPath p = detail::split_full_path(dos_path);
    const auto root = detail::drive_root(p.drive);
    if (!root) {
        out.error = kPathNotFound;
        return out;
    }
    std::string dir = *root;
    for (std::size_t i = 0; i + 1 < p.components.size(); ++i) {
        const std::string& part = p.components[i];
        const auto entry = detail::dos_name_ok(part) ? detail::find_entry(dir, part) : std::nullopt;
        std::string next = dir + (dir.ends_with('/') ? "" : "/") + (entry ? *entry : "");
        struct stat st {};
        if (!entry || stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            out.error = kPathNotFound;
            return out;
        }
        dir = std::move(next);
    }
    // The directory as it really is, every link on the way followed: it must lie on a drive.
    const auto real_dir = detail::real_directory(dir);
    if (!real_dir) {
        out.error = kPathNotFound;
        return out;
    }
    dir = *real_dir;
    if (p.components.empty()) {
        out.path = out.entry = dir;
        out.exists = true;
        return out;
    }
    // A last name DOS refuses is "file not found" to an open and "access denied" to a
    // create, as DOS answers them.
    const int refused = use == PathFor::create ? kAccessDenied : kFileNotFound;
    const std::string& last = p.components.back();
    if (!detail::dos_name_ok(last)) {
        out.error = refused;
        return out;
    }
    const std::string sep = dir.ends_with('/') ? "" : "/";
    if (const auto entry = detail::find_entry(dir, last)) {
        out.entry = dir + sep + *entry;
        const auto end = detail::follow_links(out.entry);
        if (!end) {
            out.error = kPathNotFound;
            return out;
        }
        out.path = end->path;
        out.exists = end->exists;
        return out;
    }
    const auto cut = detail::short_name(last);
    if (!cut) {
        out.error = refused;
        return out;
    }
    out.path = out.entry = dir + sep + *cut;
    return out;
}

std::string dos_path_of_host(std::string_view host_path) {
    char drive;
    std::vector<std::string> parts;
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(std::string(host_path), ec).string();
    if (!locate_on_drive(absolute, drive, parts)) return {};
    return join_dos(drive, parts);
}

}  // namespace pc::dos
