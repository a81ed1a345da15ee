#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Whether DOS sees a host entry the listing could not type (a link, or a file system that
// gives no types): a file or a directory, reached through its links only inside the drive
// map. Devices, FIFOs and sockets are not files to DOS, and a link out of the map is a path
// it cannot reach. `st` gets what the entry leads to.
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

// The steps of find-first, each on its own.
struct SearchSteps {
    using Entry = SearchRec::Entry;
    using Kind = SearchRec::Kind;

    static Kind kind_of(unsigned char d_type) {
        switch (d_type) {
            case DT_REG: return Kind::file;
            case DT_DIR: return Kind::directory;
            case DT_LNK: return Kind::link;
            case DT_UNKNOWN: return Kind::unknown;
            default: return Kind::other;  // devices, FIFOs, sockets
        }
    }

    // The host directory a search path's directory part names, or none (DOS error 3).
    static std::optional<std::string> directory(const std::string& dir_dos) {
        const HostPath dir = resolve(dir_dos);
        struct stat st {};
        if (dir.error != kOk || !dir.exists || stat(dir.path.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return std::nullopt;
        return dir.path;
    }

    // The entries whose names fit a wildcard pattern, in name order, typed by the listing.
    // DOS cuts a pattern to 8.3 as it cuts a name: "QUORIXACTIVITY.*" finds QUORIXAC.LOG.
    // Host names DOS could not take are not shown to the program.
    static std::vector<Entry> matching(const std::string& dir, const std::string& pattern) {
        std::vector<Entry> found;
        const auto cut = detail::short_name(pattern);
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string_view n = e->d_name;
                if (n == "." || n == ".." || !detail::dos_name_ok(n)) continue;
                if (wildcard_match(pattern, n) || (cut && wildcard_match(*cut, n)))
                    found.push_back({std::string(n), kind_of(e->d_type)});
            }
            closedir(d);
        }
        std::sort(found.begin(), found.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return found;
    }

    // The entry a name without wildcards finds, as given or in its 8.3 form.
    static std::vector<Entry> named(const std::string& dir, const std::string& name) {
        if (const auto entry = detail::find_entry(dir, name)) return {{*entry, Kind::unknown}};
        return {};
    }

    // Whether the entry is one DOS sees, and whether it is a directory. A kind the listing
    // could not tell is looked up; what that look-up found of the entry's size and time is
    // kept for the program.
    static bool seen_by_dos(const SearchRec& rec, const Entry& entry, bool* directory) {
        switch (entry.kind) {
            case Kind::file: *directory = false; return true;
            case Kind::directory: *directory = true; return true;
            case Kind::other: return false;
            case Kind::link:
            case Kind::unknown: break;
        }
        struct stat st {};
        if (!reachable_entry(rec.dir_ + "/" + entry.name, st)) return false;
        *directory = S_ISDIR(st.st_mode);
        rec.keep_size_and_time(st.st_size, st.st_mtime);
        return true;
    }

    // Moves the record to the next pending entry DOS sees whose attributes fit the mask:
    // special entries (directories; hidden and system entries, which the host has none of)
    // only when the mask asks for them. False when there is none.
    static bool step(SearchRec& rec) {
        while (rec.next_ < rec.pending_.size()) {
            const std::size_t at = rec.next_++;
            rec.have_size_and_time_ = false;
            rec.read_only_ = -1;
            bool directory = false;
            if (!seen_by_dos(rec, rec.pending_[at], &directory)) continue;
            if (directory && (rec.mask_ & kAttrDirectory) == 0) continue;
            rec.current_ = at;
            rec.directory_ = directory;
            return true;
        }
        return false;
    }
};

void find_first(std::string_view path, std::uint8_t attr, SearchRec& rec) {
    rec = SearchRec{};
    const std::string full = full_path(path);
    const std::size_t slash = full.rfind('\\');
    const std::string pattern = full.substr(slash + 1);
    const auto dir = SearchSteps::directory(full.substr(0, slash + 1));
    if (!dir) {
        set_dos_error(kPathNotFound);
        return;
    }
    if (pattern.empty()) {
        set_dos_error(kNoMoreFiles);
        return;
    }
    if (!detail::dos_name_ok(pattern, true)) {
        set_dos_error(kFileNotFound);
        return;
    }
    const bool wild = has_wildcards(pattern);
    rec.dir_ = dir->ends_with('/') ? dir->substr(0, dir->size() - 1) : *dir;
    rec.mask_ = attr;
    rec.pending_ = wild ? SearchSteps::matching(*dir, pattern) : SearchSteps::named(*dir, pattern);
    set_dos_error(SearchSteps::step(rec) ? kOk : wild ? kNoMoreFiles : kFileNotFound);
}

void find_next(SearchRec& rec) { set_dos_error(SearchSteps::step(rec) ? kOk : kNoMoreFiles); }

const std::string& SearchRec::name() const {
    static const std::string none;
    return current_ < pending_.size() ? pending_[current_].name : none;
}

std::string SearchRec::host_path() const {
    return current_ < pending_.size() ? dir_ + "/" + pending_[current_].name : std::string();
}

void SearchRec::keep_size_and_time(std::int64_t size, std::int64_t mtime) const {
    size_ = static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
    time_ = dos_timestamp(static_cast<time_t>(mtime));
    have_size_and_time_ = true;
}

void SearchRec::look_up_size_and_time() const {
    if (have_size_and_time_ || current_ >= pending_.size()) return;
    struct stat st {};
    if (stat(host_path().c_str(), &st) == 0)
        keep_size_and_time(st.st_size, st.st_mtime);
    else
        keep_size_and_time(0, 0);
}

std::uint8_t SearchRec::attr() const {
    if (current_ >= pending_.size()) return 0;
    if (directory_) return kAttrDirectory;
    if (read_only_ < 0) read_only_ = access(host_path().c_str(), W_OK) != 0 ? 1 : 0;
    return static_cast<std::uint8_t>(kAttrArchive | (read_only_ != 0 ? kAttrReadOnly : 0));
}

std::uint32_t SearchRec::time() const {
    look_up_size_and_time();
    return time_;
}

std::int32_t SearchRec::size() const {
    look_up_size_and_time();
    return size_;
}

}  // namespace pc::dos
