// Internals shared by the DOS services: the drive map, the names DOS takes and
// case-insensitive lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos::detail {

// A DOS path taken apart: drive letter and the components below the drive's root.
struct SplitPath {
    char drive = 'C';
    std::vector<std::string> components;
};
SplitPath split_full_path(std::string_view dos_path);

// The host directory of a drive, if the drive is mapped.
std::optional<std::string> drive_root(char drive);

// Whether DOS takes `name` as one component of a path: no control character (00h-1Fh),
// none of "+,/:;<=>[]|\ and no * or ? unless it is a search pattern.
bool dos_name_ok(std::string_view name, bool pattern = false);

// The name in DOS's 8.3 form, the case kept: the part before the first dot cut to 8
// characters, the part after it to 3 ("QuorixActivity.log" is "QuorixAc.log", "README."
// is "README"). Nothing when DOS has no such name: an empty name part (".LOG") or a
// second dot ("A.B.C").
std::optional<std::string> short_name(std::string_view name);

// The host spelling of `name` in host directory `dir`: the name as given, then its 8.3
// form, each looked up without regard to case (an exact match wins); nothing when
// neither is there. `name` must be one DOS takes (dos_name_ok).
std::optional<std::string> find_entry(const std::string& dir, std::string_view name);

// Whether a host path whose links are all followed lies inside a mapped drive's directory
// (the drive's own links followed too).
bool on_a_drive(const std::string& real_path);

// The real host directory of a host directory (every link on the way followed), when it
// lies on a drive; nothing when it leads off every drive or is not there.
std::optional<std::string> real_directory(const std::string& host_dir);

// Where the host entry at host_path (in a real directory) leads, its links followed one by
// one: the file itself, or where a create would put it when the last link's target is
// missing. Nothing when a link leads off every drive, into a directory that is not there,
// or round in a loop: DOS cannot reach such a path.
struct LinkEnd {
    std::string path;
    bool exists = false;
};
std::optional<LinkEnd> follow_links(const std::string& host_path);

// Opens a DOS name with host open flags; the DOS error of a failure, else 0 with fd set
// (and the host file's path in *host_path). The last name is opened without following a
// link (the drive map's rules were applied to it first), and only a regular file opens: a
// directory is 5 (access denied); a device, a FIFO or a socket is 2 (file not found) to an
// open of an existing file and 5 to a create.
int open_host(const std::string& dos_name, int flags, bool must_exist, int& fd,
              std::string* host_path = nullptr);
// Creates a new file (open_host with O_CREAT | O_EXCL added to the flags); 80 (file exists)
// when the name is taken, also by another spelling of it.
int create_new_host(const std::string& dos_name, int flags, int& fd,
                    std::string* host_path = nullptr);

// Keeps the file (a DOS name, kept as its full path) as the last failed one when the I/O
// result is a failure; gives the result back.
int note_failure(std::string_view dos_name, int io_result);

// Writes all the bytes; 101 when the disk is full or the device fails, else the DOS error.
int write_all(int fd, const void* data, std::size_t size);

// DOS's upper case: a to z only.
char dos_upper(char c);
bool same_name(std::string_view a, std::string_view b);

}  // namespace pc::dos::detail
