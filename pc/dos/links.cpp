// Links on the host, followed only as far as the drive map reaches: a file server with its
// shares kept whole (links that stay inside a share, or lead into another, are followed; a
// link out of every share is a path the client cannot reach).
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"

namespace pc::dos {

namespace detail {

namespace {

// As many links in a row as the host itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

std::optional<std::string> real_path(const std::string& host_path) {
    char* real = realpath(host_path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

}  // namespace

std::optional<LinkEnd> follow_links(const std::string& host_path) {
    std::string at = host_path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0)
            return on_a_drive(at) ? std::optional<LinkEnd>({at, false}) : std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            if (!on_a_drive(at)) return std::nullopt;
            return LinkEnd{at, true};
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) return std::nullopt;
        std::string to(target, static_cast<std::size_t>(n));
        if (!to.starts_with('/')) to = at.substr(0, at.rfind('/') + 1) + to;
        // A target that is there: the host follows the rest of the way at once.
        if (const auto real = real_path(to)) {
            if (!on_a_drive(*real)) return std::nullopt;
            return LinkEnd{*real, true};
        }
        // A target that is missing: where it would be, when its directory is there (the
        // target's own name may be a dangling link again).
        while (to.size() > 1 && to.ends_with('/')) to.pop_back();
        const std::size_t slash = to.rfind('/');
        const std::string name = to.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return std::nullopt;
        const auto dir = real_path(slash == 0 ? "/" : to.substr(0, slash));
        if (!dir) return std::nullopt;
        at = *dir + (dir->ends_with('/') ? "" : "/") + name;
    }
    return std::nullopt;
}

}  // namespace detail

std::vector<std::string> unreachable_links(std::string_view dos_dir) {
    std::vector<std::string> out;
    const HostPath dir = resolve(dos_dir);
    if (dir.error != kOk || !dir.exists) return out;
    DIR* d = opendir(dir.path.c_str());
    if (d == nullptr) return out;
    std::string dos_prefix = full_path(dos_dir);
    if (!dos_prefix.ends_with('\\')) dos_prefix += '\\';
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || !detail::dos_name_ok(name)) continue;
        const std::string host = dir.path + (dir.path.ends_with('/') ? "" : "/") + name;
        struct stat st {};
        if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !detail::follow_links(host))
            out.push_back(dos_prefix + name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pc::dos
