// Internals shared by the DOS services: the drive map and case-insensitive lookup.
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

// The host spelling of `name` in host directory `dir`, looked up without regard to case
// (an exact match wins); nothing when there is no such entry.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name);

// Opens a DOS name with host open flags; the DOS error of a failure, else 0 with fd set.
// A directory cannot be opened as a file (5, access denied).
int open_host(const std::string& dos_name, int flags, bool must_exist, int& fd);

// Writes all the bytes; 101 when the disk is full or the device fails, else the DOS error.
int write_all(int fd, const void* data, std::size_t size);

// DOS's upper case: a to z only.
char dos_upper(char c);
bool same_name(std::string_view a, std::string_view b);

}  // namespace pc::dos::detail
