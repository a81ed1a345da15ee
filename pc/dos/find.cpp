#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"

namespace pc::dos {

namespace {

// One part (name or extension) against its pattern part: '?' takes one character or,
// at the end of the name, nothing; '*' takes the rest of the part.
bool match_part(std::string_view pattern, std::string_view name) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        const char p = pattern[i];
        if (p == '*') return true;
        if (p == '?') continue;
        if (i >= name.size() || detail::dos_upper(p) != detail::dos_upper(name[i])) return false;
    }
    return name.size() <= i;
}

void split_name(std::string_view name, std::string_view& base, std::string_view& ext) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        base = name;
        ext = {};
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::uint32_t dos_timestamp(time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    if (lt.tm_year < 80) return (1 << 5 | 1) << 16;  // DOS dates begin in 1980
    const std::uint32_t date =
        static_cast<std::uint32_t>(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    const std::uint32_t tim =
        static_cast<std::uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
    return date << 16 | tim;
}

// Loads the next pending entry into the visible fields.
void take_next(SearchRec& rec) {
    if (rec.next >= rec.pending_names.size()) {
        set_dos_error(kNoMoreFiles);
        return;
    }
    rec.name = rec.pending_names[rec.next];
    rec.attr = rec.pending_attrs[rec.next];
    rec.time = rec.pending_times[rec.next];
    rec.size = rec.pending_sizes[rec.next];
    ++rec.next;
    set_dos_error(kOk);
}

// Whether DOS sees a host entry: a file or a directory, reached through its links only
// inside the drive map. Devices, FIFOs and sockets are not files to DOS, and a link out of
// the map is a path it cannot reach. `st` gets what the entry leads to.
bool reachable_entry(const std::string& host, struct stat& st) {
    if (lstat(host.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        const auto end = detail::follow_links(host);
        if (!end || !end->exists || stat(end->path.c_str(), &st) != 0) return false;
    }
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::string_view pb, pe, nb, ne;
    split_name(pattern, pb, pe);
    split_name(name, nb, ne);
    return match_part(pb, nb) && match_part(pe, ne);
}

void find_first(std::string_view path, std::uint8_t attr, SearchRec& rec) {
    rec = SearchRec{};
    const std::string full = full_path(path);
    const std::size_t slash = full.rfind('\\');
    const std::string dir_dos = full.substr(0, slash + 1);
    const std::string pattern = full.substr(slash + 1);
    const HostPath dir = resolve(dir_dos);
    struct stat st {};
    if (dir.error != kOk || !dir.exists || stat(dir.path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        set_dos_error(kPathNotFound);
        return;
    }
    const bool wild = has_wildcards(pattern);
    if (pattern.empty()) {
        set_dos_error(kNoMoreFiles);
        return;
    }
    if (!detail::dos_name_ok(pattern, true)) {
        set_dos_error(kFileNotFound);
        return;
    }
    std::vector<std::string> names;
    if (wild) {
        // DOS cuts a pattern to 8.3 as it cuts a name: "QUORIXACTIVITY.*" finds
        // QUORIXAC.LOG.
        const auto cut = detail::short_name(pattern);
        if (DIR* d = opendir(dir.path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string_view n = e->d_name;
                // Host names DOS could not take are not shown to the program.
                if (n == "." || n == ".." || !detail::dos_name_ok(n)) continue;
                if (wildcard_match(pattern, n) || (cut && wildcard_match(*cut, n)))
                    names.emplace_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
    } else if (const auto entry = detail::find_entry(dir.path, pattern)) {
        names.push_back(*entry);
    }
    // Special entries (directories, hidden, system) match only when the mask asks for them.
    const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
    for (const std::string& n : names) {
        const std::string host = dir.path + (dir.path.ends_with('/') ? "" : "/") + n;
        struct stat es {};
        if (!reachable_entry(host, es)) continue;
        std::uint8_t a = S_ISDIR(es.st_mode) ? kAttrDirectory : kAttrArchive;
        if (access(host.c_str(), W_OK) != 0 && !S_ISDIR(es.st_mode)) a |= kAttrReadOnly;
        if ((a & special & ~attr) != 0) continue;
        rec.pending_names.push_back(n);
        rec.pending_attrs.push_back(a);
        rec.pending_times.push_back(dos_timestamp(es.st_mtime));
        rec.pending_sizes.push_back(
            static_cast<std::int32_t>(std::min<off_t>(es.st_size, INT32_MAX)));
    }
    if (rec.pending_names.empty()) {
        set_dos_error(wild ? kNoMoreFiles : kFileNotFound);
        return;
    }
    take_next(rec);
}

void find_next(SearchRec& rec) { take_next(rec); }

}  // namespace pc::dos
