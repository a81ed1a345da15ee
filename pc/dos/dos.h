// DOS on the host: drives and paths, find-first/find-next, whole-file operations, the
// environment and the date and time, with DOS's error numbers.
//
// DOS paths map onto host directories by drive letter (QUORIX_DRIVE_<L>; C: is the host
// root when no drive is set), with the backslash as the only separator. Names are DOS's:
// a component holding a control character or one of "+,/:;<=>[]| (or * and ? outside a
// search pattern) fails with the error DOS gives: 3 (path not found) for a directory on
// the way, else 2 (file not found), or 5 (access denied) for a create. Names are looked
// up without regard to case, one component at a time, first as the program gave them
// (so the host's longer names are found whole), then in their 8.3 form; a new file is
// created under the 8.3 form in the case the program spelled ("QuorixActivity.log" is
// created as "QuorixAc.log", and found there again by the same long name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/settings/settings.h"

namespace pc::dos {

// Power-up: the drives the settings map (C: the host root when none), the current
// directory found on them (a directory on no drive ends the process with 255), no error.
void power_up(const Settings& settings);

// DOS error numbers and the run-time I/O error numbers of a DOS compiler.
enum Error : int {
    kOk = 0,
    kInvalidFunction = 1,  // a service DOS does not have here (record locking without SHARE)
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kInvalidFormat = 11,  // a program DOS cannot load
    kInvalidAccessCode = 12,
    kInvalidDrive = 15,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kLockViolation = 33,  // a region another program holds locked
    kFileExists = 80,
    kDiskReadError = 100,   // a read delivered fewer bytes than asked
    kDiskWriteError = 101,  // a write stored fewer bytes than asked (disk full)
    kFileNotAssigned = 102,
    kFileNotOpen = 103,
    kFileNotOpenForInput = 104,
    kFileNotOpenForOutput = 105,
};

// The DOS error number for a host errno (ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES 5 ...).
// A missing file and a missing directory both show as ENOENT on the host; path_missing
// tells them apart (3 instead of 2).
int error_from_errno(int host_errno, bool path_missing = false);

// The last DOS error left by a find-first, find-next or program execution (DosError).
int dos_error();
void set_dos_error(int error);

// The file of the last file operation that failed (a record or text file's operation,
// erase, rename, replace), as DOS keeps the last error for its "get extended error": the
// full DOS path of that file when that failure's I/O result is `io_result`, else "". So
// the report of a fatal failure names the file whose result it was given.
std::string failed_file(int io_result);

// ---- Paths ----

// The current directory of the current drive: "C:\srv\bbs\door" for /srv/bbs/door with
// the default drive map; "C:\" at a drive's root.
std::string current_directory();

// A DOS path made absolute and normalised: drive letter, colon, backslash, components
// joined by single backslashes ("." and ".." applied), as the program spelled them (a
// slash is part of its component, not a separator).
std::string full_path(std::string_view dos_path);

// A DOS path as a message to the sysop names it: made whole by full_path, except a path
// with forward slashes (a host path given where a DOS one belongs), which stays as given
// rather than being put under the current directory.
std::string path_shown(std::string_view dos_path);

// What a path is resolved for: the error for a last name that DOS refuses differs.
enum class PathFor {
    lookup,  // an entry that is to be there: a name DOS refuses is 2 (file not found)
    create,  // a name that may be created: a name DOS refuses is 5 (access denied)
};

struct HostPath {
    std::string path;     // the host file, every link followed, spelled as the host has it
    std::string entry;    // the directory entry the last name is (a link itself, not its
                          // target): what erase and rename change. Set once the directory
                          // is reached, even when the entry's link leads off the drives
    int error = kOk;      // kPathNotFound when the drive is not mapped, a directory on the
                          // way is missing or has a name DOS refuses, or a link leads off
                          // every mapped drive; 2 (lookup) or 5 (create) when DOS refuses
                          // the last name, or when it is missing and has no 8.3 form
    bool exists = false;  // the last component exists (a link: its target exists)
};
// Resolves a DOS path on the host. The last component need not exist; when it does not,
// it is spelled in its 8.3 form, where a create puts it.
//
// The path stays inside the mapped drives' directories, as a file server keeps its shares:
// a link (a directory on the way, or the last name) is followed when its target lies in a
// mapped drive's directory, that drive or another, and a drive's directory may be a link
// itself; a link whose target lies outside every drive is a path DOS cannot reach (3). A
// dangling link leads to where its target would be, when that is on a drive.
HostPath resolve(std::string_view dos_path, PathFor use = PathFor::lookup);

// Beyond DOS, for a rehearsal: the entries of a directory that are links DOS cannot reach
// through (off every mapped drive, into nothing, or round in a loop), as DOS paths.
std::vector<std::string> unreachable_links(std::string_view dos_dir);

// The DOS path of a host path ("" when it lies on no drive).
std::string dos_path_of_host(std::string_view host_path);

// ---- Find-first / find-next (INT 21h 4Eh/4Fh) ----

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAny = 0x3F;

struct SearchRec {
    std::uint8_t attr = 0;
    std::uint32_t time = 0;  // DOS packed date (high word) and time (low word)
    std::int32_t size = 0;
    std::string name;  // as the host spells it
    // The search in progress.
    std::vector<std::string> pending_names;
    std::vector<std::uint8_t> pending_attrs;
    std::vector<std::uint32_t> pending_times;
    std::vector<std::int32_t> pending_sizes;
    std::size_t next = 0;
};

// Finds the first entry matching the path's last component (DOS wildcards * and ?, name
// and extension matched apart) whose attributes fit the mask: normal files always; a
// directory only with 10h in the mask; hidden and system entries only with their bits.
// Leaves the last DOS error: 0 found, 2 (18 for a wildcard name) when nothing matches
// or the name is one DOS refuses, 3 when the directory is missing or refused. A name is
// found as given, then in its 8.3 form; a pattern matches as given or cut to 8.3. Host
// names that DOS could not take never match a pattern.
void find_first(std::string_view path, std::uint8_t attr, SearchRec& rec);
void find_next(SearchRec& rec);  // 0, or 18 when there are no more

// Whether a DOS name (no directory) matches a DOS wildcard pattern, 8.3 style.
bool wildcard_match(std::string_view pattern, std::string_view name);

// ---- Whole files ----

// I/O result. The name goes, never what it leads to: a link is removed itself, wherever it
// leads (off every drive too); 2 when nothing has the name, 5 for a directory.
int erase_file(std::string_view dos_path);
// I/O result; 5 (access denied) when `to` exists, as DOS never renames onto a name. The
// new name takes its 8.3 form.
int rename_file(std::string_view from, std::string_view to);

// Beyond DOS: makes the file `from` take the place of `to` in one step, so that there is
// no moment at which `to` is missing (the host's rename replaces atomically). For
// rewriting a list: write it under a new name, then replace the old one with it. `to`
// need not exist; a new name takes its 8.3 form. I/O result: 2 when `from` is missing,
// 3 when a directory on either path is missing or refused, 5 when `from` or `to` is a
// directory or `to` is a name DOS refuses, 17 when the two lie on different host file
// systems.
int replace_file(std::string_view from, std::string_view to);

// ---- Access checks (beyond DOS) ----

// For a check that must change nothing: whether the program could do to a file what it
// would do, found by looking, never by opening or making anything. Each gives 0 when it
// could, else the DOS error the attempt would give, and, when `cause` is given, why, in
// words as the host shows it ("" when there is nothing to say beyond the error):
//   not a DOS path: "/srv/bbs" has forward slashes (a DOS path is a drive letter, ...)
//   drive D: has no host directory (QUORIX_DRIVE_D is not set)
//   the directory C:\BBS\DATA is not there
//   a directory is in its place
//   the running user nobody may not write it (owner root, group root, mode 0644)
// The permissions are checked for the program's effective user and groups, the ones its
// opens are checked against.
//
// Opening an existing file with a DOS open mode (pc/dos/files.h: read, write, read/write).
int open_access(std::string_view dos_path, std::uint8_t open_mode, std::string* cause = nullptr);
// Writing a file: opening it for writing, or creating it in its directory.
int write_access(std::string_view dos_path, std::string* cause = nullptr);
// Making (and removing) files in a directory: 3 when it is not there, 5 when the program may
// not write there. Its failure is kept as the last failed file operation's (failed_file), so
// that a fatal end on it names the directory.
int create_access(std::string_view dos_dir, std::string* cause = nullptr);

// The other names the file at a DOS path has on the host: hard links to it, each a name
// that what is written to the file reaches too (its link count less one); 0 for one name or
// no file.
int other_names(std::string_view dos_path);
// The network file system a directory lies on, as the host's statfs tells it: "NFS" or
// "SMB" (CIFS and SMB2 as well); "" for any other.
std::string network_file_system(std::string_view dos_dir);

// The same look at a host file outside the drives that the machine's settings name (a
// serial device): "" when the program may read and write it, else why not, as "the running
// user nobody may not read or write it (owner root, group dialout, mode 0660)".
std::string host_read_write_cause(const std::string& host_path);

// The host file a DOS path names, as the host spells it, for a message to the sysop ("" when
// the path lies on no drive).
std::string host_path_of(std::string_view dos_path);

// ---- Standard handles (INT 21h 40h on handles 1 and 2) ----

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;
// Writes the text to a standard handle: the program's standard output or error.
void write_standard(int handle, std::string_view text);

// ---- Multiplex interrupt 2Fh ----

// The SHARE installation check (AX = 1000h; AL = FFh when loaded). The host has no DOS
// file sharing to load, so the answer is always "not loaded". Files opened here are
// shared the POSIX way, as a deny-none open would share them; record locking (5Ch) is
// there all the same, on the host's record locks (RecordFile::lock).
bool share_installed();

// ---- Environment and clock ----

// An environment variable as a DOS program sees it: PATH has its host directories
// through the drive map, ";" between entries (entries on no drive are left out).
std::string get_env(std::string_view name);

struct Date {
    int year, month, day, day_of_week;
};
struct Time {
    int hour, minute, second, hundredths;
};
Date get_date();  // INT 21h 2Ah
Time get_time();  // INT 21h 2Ch

}  // namespace pc::dos
