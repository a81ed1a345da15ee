#include "tools/mkbbs/build_tree.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/mkbbs/record_images.h"

namespace mkbbs {

namespace {

namespace fs = std::filesystem;

std::string dos_join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.ends_with('\\')) out += '\\';
    return out + std::string(name);
}

// A DOS program (a .COM or .EXE file) is a host program: it is written executable.
bool is_program(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".COM" || extension == ".EXE";
}

// The tree to write, planned whole before anything is written: a description error shows
// before the first file. The files are then written under temporary names and renamed into
// place only when every one of them was written, so a failure (a full disk, a directory in
// the way) leaves the host as it was: whole or not at all.
class Writer {
public:
    explicit Writer(const Description& d) : d_(d) {}

    void file(std::string_view dos_path, std::string_view bytes) {
        const std::string path = host_path(d_, dos_path);
        dirs_.push_back(fs::path(path).parent_path().string());
        files_.emplace_back(path, std::string(bytes));
    }

    void dir(std::string_view dos_path) { dirs_.push_back(host_path(d_, dos_path)); }

    std::vector<std::string> commit() {
        std::vector<std::string> made_dirs;
        std::vector<std::string> temps;
        try {
            for (const std::string& dir : dirs_) make_missing_dirs(dir, made_dirs);
            for (const auto& [path, bytes] : files_) {
                const std::string temp = path + ".mkbbs-new";
                temps.push_back(temp);
                std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                out.close();
                if (!out) throw BuildError("cannot write " + path);
                if (is_program(path))
                    fs::permissions(
                        temp,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
            }
        } catch (...) {
            std::error_code ec;
            for (const std::string& t : temps) fs::remove(t, ec);
            for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it) fs::remove(*it, ec);
            throw;
        }
        std::vector<std::string> written;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            std::error_code ec;
            fs::rename(temps[i], files_[i].first, ec);
            if (ec) throw BuildError("cannot write " + files_[i].first + ": " + ec.message());
            written.push_back(files_[i].first);
        }
        return written;
    }

private:
    // Creates the directory and the missing ones above it, noting each one made.
    static void make_missing_dirs(const fs::path& dir, std::vector<std::string>& made) {
        std::error_code ec;
        if (dir.empty() || fs::is_directory(dir, ec)) return;
        make_missing_dirs(dir.parent_path(), made);
        if (!fs::create_directory(dir, ec) && !fs::is_directory(dir))
            throw BuildError("cannot create " + dir.string() + ": " + ec.message());
        made.push_back(dir.string());
    }

    const Description& d_;
    std::vector<std::string> dirs_;
    std::vector<std::pair<std::string, std::string>> files_;
};

std::string records_of(RecordKind kind, const std::vector<FieldValues>& list) {
    std::string bytes;
    for (const FieldValues& v : list) bytes += record_image(kind, v);
    return bytes;
}

// An earlier message of a board: the 190-byte header with its four text fields blank-padded
// and every word 0, then one line of text.
std::string message_file(long number, std::string_view from) {
    auto text = [](std::string_view s, std::size_t width) {
        std::string out(s.substr(0, width));
        out.resize(width, ' ');
        return out;
    };
    std::string header = text(from, 36) + text("ALL", 36) +
                         text("Message " + std::to_string(number), 72) +
                         text("03/01/92 12:00:00", 20);
    header.resize(190, '\0');
    return header + "This is message " + std::to_string(number) + ".\r\n";
}

}  // namespace

std::string host_path(const Description& d, std::string_view dos_path) {
    if (dos_path.size() < 2 || dos_path[1] != ':')
        throw DescriptionError(std::string(dos_path) + ": a DOS path with a drive is needed");
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
    const auto root = d.drives.find(letter);
    if (root == d.drives.end())
        throw DescriptionError(std::string(dos_path) + ": drive " + letter + ": is not mapped");
    fs::path p = root->second;
    std::string_view rest = dos_path.substr(2);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('\\');
        const std::string_view part = rest.substr(0, slash);
        if (!part.empty() && part != ".") p /= std::string(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return p.string();
}

std::vector<std::string> build(const Description& d) {
    Writer w(d);
    w.file(dos_join(d.bbs_dir, "STATUS.DAT"), record_image(RecordKind::status, d.status));

    const std::string first = d.status.get("first_data_dir");
    const std::string second = d.status.get("second_data_dir");
    if (!first.empty()) w.dir(first);
    if (!second.empty()) w.dir(second);
    auto place = [&](Place where, std::string_view name, const std::string& bytes) {
        const bool in_first = where == Place::first || where == Place::both;
        const bool in_second = where == Place::second || where == Place::both;
        if ((in_first && first.empty()) || (in_second && second.empty()))
            throw DescriptionError(std::string(name) +
                                   " goes in a data directory not set in [status]");
        if (in_first) w.file(dos_join(first, name), bytes);
        if (in_second) w.file(dos_join(second, name), bytes);
    };

    // USER.LST: every record from 0 to the highest user; a user's number is its record's.
    std::vector<FieldValues> users;
    const int highest = d.users.empty() ? 0 : d.users.rbegin()->first;
    for (int n = 0; n <= highest; ++n) {
        FieldValues& v = users.emplace_back();
        if (n > 0) v.set("number", std::to_string(n));
        if (const auto it = d.users.find(n); it != d.users.end())
            v.list.insert(v.list.end(), it->second.list.begin(), it->second.list.end());
    }
    place(d.user_lst, "USER.LST", records_of(RecordKind::user, users));

    std::vector<FieldValues> keys;
    for (const ValidationKey& k : d.keys) {
        FieldValues& v = keys.emplace_back();
        v.set("key_char", std::string(1, k.key_char));
        v.list.insert(v.list.end(), k.fields.list.begin(), k.fields.list.end());
    }
    place(d.validate_dat, "VALIDATE.DAT", records_of(RecordKind::key, keys));

    place(d.mboards_dat, "MBOARDS.DAT", records_of(RecordKind::board, d.boards));
    for (const FieldValues& board : d.boards) {
        const std::string dir = board.get("board_directory");
        if (dir.empty()) continue;
        w.dir(dir);
        for (long n : number_list("messages", board.get("messages"), 1, 65535))
            w.file(dir + std::to_string(n) + ".MSG", message_file(n, d.status.get("sysop_name")));
    }

    place(d.shortmsg_dat, "SHORTMSG.DAT", records_of(RecordKind::notice, d.notices));

    w.file(dos_join(d.door_dir, "QRIX100.DAT"), record_image(RecordKind::config, d.config));
    for (const TextFile& f : d.files) {
        const bool full = f.name.size() >= 2 && f.name[1] == ':';
        w.file(full ? f.name : dos_join(d.door_dir, f.name), f.bytes);
    }
    return w.commit();
}

}  // namespace mkbbs
