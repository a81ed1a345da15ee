// The access checks: what an open, a write or a create would meet on a DOS path, found by
// looking at the host's file system, and why in words.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"
#include "pc/dos/files.h"

namespace pc::dos {

namespace {

// The host's permission check as at an open by this program: for its effective user and
// groups (access(2) checks the real ones, which an open does not use).
bool allowed(const std::string& host_path, int mode) {
    return faccessat(AT_FDCWD, host_path.c_str(), mode, AT_EACCESS) == 0;
}

std::string user_name(uid_t uid) {
    if (const passwd* p = getpwuid(uid)) return p->pw_name;
    return "uid " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
    if (const group* g = getgrgid(gid)) return g->gr_name;
    return "gid " + std::to_string(gid);
}

// "(owner root, group root, mode 0644)"
std::string ownership(const struct stat& st) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "(owner " + user_name(st.st_uid) + ", group " + group_name(st.st_gid) + ", mode " +
           mode + ")";
}

bool is_directory(const std::string& host_path) {
    struct stat st {};
    return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why the running user may not do `what` ("read", "write", "make files in") to a host
// file or directory (`it`, as the sentence names it), the access check having failed with
// host_errno.
std::string refusal(const std::string& host_path, std::string_view what, std::string_view it,
                    int host_errno) {
    if (host_errno == EROFS) return std::string(it) + " lies on a read-only file system";
    struct stat st {};
    std::string why = "the running user " + user_name(geteuid()) + " may not " + std::string(what) +
                      " " + std::string(it);
    if (stat(host_path.c_str(), &st) == 0) why += " " + ownership(st);
    return why;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Why DOS takes no name of that spelling.
std::string name_cause(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return "not a DOS path: " + quoted(name) +
               " has forward slashes (a DOS path is a drive letter, a colon and backslashes, "
               "as C:\\BBS\\DATA)";
    if (!detail::dos_name_ok(name))
        return "not a DOS name: " + quoted(name) + " holds a character DOS forbids";
    if (!detail::short_name(name)) return "not a DOS name: " + quoted(name) + " has no 8.3 form";
    return {};
}

// For a name that is not there: a name longer than 8.3 was looked for whole and in its
// 8.3 form.
std::string missing_cause(const std::string& name) {
    const auto cut = detail::short_name(name);
    if (!cut || *cut == name) return {};
    return quoted(name) + " is longer than a DOS name (8.3); neither it nor " + quoted(*cut) +
           " is there";
}

// The DOS path of a split path's first `count` components.
std::string joined(const detail::SplitPath& p, std::size_t count) {
    std::string out{p.drive, ':', '\\'};
    for (std::size_t i = 0; i < count; ++i) out += (i > 0 ? "\\" : "") + p.components[i];
    return out;
}

// What stands in the way of a path's last name: a drive with no directory, a name DOS
// refuses, a directory that is not there or is a file. "" when the way is clear.
std::string way_cause(const detail::SplitPath& p) {
    if (!detail::drive_root(p.drive)) {
        const std::string letter(1, p.drive);
        return "drive " + letter + ": has no host directory (QUORIX_DRIVE_" + letter +
               " is not set)";
    }
    for (std::size_t i = 0; i + 1 < p.components.size(); ++i) {
        const std::string& part = p.components[i];
        if (const std::string why = name_cause(part); !why.empty()) return why;
        const std::string dir = joined(p, i + 1);
        const HostPath h = resolve(dir);
        if (h.error != kOk) return {};
        if (!h.exists) {
            const std::string longer = missing_cause(part);
            return "the directory " + dir + " is not there" + (longer.empty() ? "" : ": " + longer);
        }
        if (!is_directory(h.path)) return dir + " is a file, not a directory";
    }
    return {};
}

// Why a path resolve could not take leads nowhere: its way, else its last name, else a
// link that leads off the drives.
std::string unresolved_cause(const detail::SplitPath& p, const HostPath& h) {
    if (std::string why = way_cause(p); !why.empty()) return why;
    if (p.components.empty()) return {};
    if (std::string why = name_cause(p.components.back()); !why.empty()) return why;
    struct stat st {};
    if (!h.entry.empty() && lstat(h.entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return "a link out of the drive map";
    return {};
}

// What DOS takes for a file: a regular one (a device, a FIFO or a socket is none).
bool is_file(const std::string& host_path) {
    struct stat st {};
    return lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why the running user may not read or write (as wanted) a host file; "" when it may.
std::string read_write_cause(const std::string& host_path, bool read, bool write) {
    if (allowed(host_path, (read ? R_OK : 0) | (write ? W_OK : 0))) return {};
    const int host_errno = errno;
    // Which of the two is refused, when both are wanted.
    const bool may_read = !read || allowed(host_path, R_OK);
    const bool may_write = !write || allowed(host_path, W_OK);
    return refusal(host_path,
                   !may_read && !may_write ? "read or write"
                   : !may_read             ? "read"
                                           : "write",
                   "it", host_errno);
}

// not_a_file: the error an existing entry that is no file gives (2 to an open, 5 to a
// create), as the opens answer it.
int look_open(std::string_view dos_path, std::uint8_t open_mode, std::string& why,
              int not_a_file = kFileNotFound) {
    const detail::SplitPath p = detail::split_full_path(dos_path);
    const HostPath h = resolve(dos_path);
    if (h.error != kOk) {
        why = unresolved_cause(p, h);
        return h.error;
    }
    if (!h.exists) {
        why = missing_cause(p.components.back());
        return kFileNotFound;
    }
    if (is_directory(h.path)) {
        why = "a directory is in its place";
        return kAccessDenied;
    }
    if (!is_file(h.path)) {
        why = "not a file (a device, a FIFO or a socket is in its place)";
        return not_a_file;
    }
    const std::uint8_t access = open_mode & 0x07;
    const bool read = access != kOpenWrite;
    const bool write = access != kOpenRead;
    why = read_write_cause(h.path, read, write);
    return why.empty() ? kOk : kAccessDenied;
}

// `it` names the directory in the cause of a refusal.
int look_create(std::string_view dos_dir, std::string& why, std::string_view it = "it") {
    const detail::SplitPath p = detail::split_full_path(dos_dir);
    const HostPath h = resolve(dos_dir);
    if (h.error != kOk) {
        why = unresolved_cause(p, h);
        return kPathNotFound;
    }
    const std::string shown = joined(p, p.components.size());
    if (!h.exists) {
        why = "the directory " + shown + " is not there";
        return kPathNotFound;
    }
    if (!is_directory(h.path)) {
        why = shown + " is a file, not a directory";
        return kPathNotFound;
    }
    if (allowed(h.path, W_OK | X_OK)) return kOk;
    const int host_errno = errno;
    why = refusal(h.path, "make files in", it, host_errno);
    return error_from_errno(host_errno);
}

int look_write(std::string_view dos_path, std::string& why) {
    const detail::SplitPath p = detail::split_full_path(dos_path);
    const HostPath h = resolve(dos_path, PathFor::create);
    if (h.error != kOk) {
        why = unresolved_cause(p, h);
        return h.error;
    }
    if (h.exists) return look_open(dos_path, kOpenWrite, why, kAccessDenied);
    // A new file: its directory must take it.
    const std::string dir = joined(p, p.components.size() - 1);
    const int error = look_create(dir, why, dir);
    if (error != kOk && !why.empty()) why = "not there, and " + why;
    return error;
}

}  // namespace

int open_access(std::string_view dos_path, std::uint8_t open_mode, std::string* cause) {
    std::string why;
    const int error = look_open(dos_path, open_mode, why);
    if (cause != nullptr) *cause = error == kOk ? std::string() : why;
    return error;
}

int write_access(std::string_view dos_path, std::string* cause) {
    std::string why;
    const int error = look_write(dos_path, why);
    if (cause != nullptr) *cause = error == kOk ? std::string() : why;
    return error;
}

int create_access(std::string_view dos_dir, std::string* cause) {
    std::string why;
    const int error = look_create(dos_dir, why);
    if (cause != nullptr) *cause = error == kOk ? std::string() : why;
    return detail::note_failure(dos_dir, error);
}

std::string host_read_write_cause(const std::string& host_path) {
    return read_write_cause(host_path, true, true);
}

int other_names(std::string_view dos_path) {
    const HostPath h = resolve(dos_path);
    struct stat st {};
    if (h.error != kOk || !h.exists || stat(h.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_nlink > 1 ? static_cast<int>(st.st_nlink - 1) : 0;
}

std::string network_file_system(std::string_view dos_dir) {
    // The file systems' magic numbers (linux/magic.h): NFS, and SMB in its three clients.
    constexpr unsigned long kNfs = 0x6969;
    constexpr unsigned long kSmb = 0x517B;
    constexpr unsigned long kCifs = 0xFF534D42;
    constexpr unsigned long kSmb2 = 0xFE534D42;
    const HostPath h = resolve(dos_dir);
    struct statfs fs {};
    if (h.error != kOk || !h.exists || statfs(h.path.c_str(), &fs) != 0) return {};
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    if (type == kNfs) return "NFS";
    if (type == kSmb || type == kCifs || type == kSmb2) return "SMB";
    return {};
}

std::string host_path_of(std::string_view dos_path) {
    const HostPath h = resolve(dos_path, PathFor::create);
    return h.error == kOk ? h.path : std::string();
}

}  // namespace pc::dos
