// The DOS name and path rules: full_path, resolve, wildcard_match, and a create and an
// open of the input as a file name, on a scratch drive C: whose current directory is
// C:\DOOR. The drive holds a file with a long host name, a directory and a file in it, and
// links out of the drive to a file and a directory beside it. Every file a create makes
// must lie inside the drive's directory under an 8.3 name, and nothing may appear or
// change outside the drive.
//
// Input: a byte choosing the operations, a counted pattern for wildcard_match, the rest
// the path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"

namespace {

namespace fs = std::filesystem;

// The scratch directory holds the drive and, beside it, a directory with one file that
// links in the drive lead to; the drive holds the fixture.
struct Fixture {
    fuzz::ScratchDir scratch;
    std::string drive = scratch.path() + "/drive";
    std::string outside = scratch.path() + "/outside";
    std::set<std::string> entries;  // the fixture's paths below the drive

    Fixture() {
        fs::create_directories(drive + "/DOOR/Sub");
        fs::create_directories(outside);
        std::ofstream(drive + "/QuorixActivity.log") << "log\r\n";
        std::ofstream(drive + "/DOOR/STATUS.DAT") << "status";
        std::ofstream(drive + "/README") << "readme";
        std::ofstream(outside + "/SECRET") << "secret";
        fs::create_symlink(outside + "/SECRET", drive + "/DOOR/OUT.LNK");
        fs::create_symlink(outside + "/NEW", drive + "/DOOR/NEW.LNK");
        fs::create_directory_symlink(outside, drive + "/DOOR/OUTDIR");
        entries = listing();
    }

    std::set<std::string> listing() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(drive))
            out.insert(fs::relative(e.path(), drive).string());
        return out;
    }
};

bool is_8_3(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    if (base.empty() || base.size() > 8) return false;
    if (dot == std::string::npos) return true;
    const std::string ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && ext.find('.') == std::string::npos;
}

std::string dos_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

// The host path lies at or below the drive's directory, by its components.
bool under(const std::string& host_path, const std::string& root) {
    const fs::path rel = fs::path(host_path).lexically_normal().lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

void check_full_path(const std::string& path) {
    const std::string full = pc::dos::full_path(path);
    fuzz::check(
        full.size() >= 3 && full[0] >= 'A' && full[0] <= 'Z' && full[1] == ':' && full[2] == '\\',
        "a full path begins with its drive");
    fuzz::check(full.size() == 3 || full.back() != '\\', "a full path ends in a name");
    fuzz::check(full.find("\\\\") == std::string::npos, "single backslashes between names");
    std::size_t start = 3;
    while (start < full.size()) {
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        fuzz::check(part != "." && part != "..", ". and .. are applied");
        start = end + 1;
    }
    fuzz::check(pc::dos::full_path(full) == full, "a full path is its own full path");
}

void check_resolve(const Fixture& f, const std::string& path, pc::dos::PathFor use) {
    const pc::dos::HostPath p = pc::dos::resolve(path, use);
    if (p.error != pc::dos::kOk) {
        fuzz::check(p.error == pc::dos::kPathNotFound || p.error == pc::dos::kFileNotFound ||
                        p.error == pc::dos::kAccessDenied,
                    "a path fails with 2, 3 or 5");
        return;
    }
    fuzz::check(under(p.path, f.drive), "a path resolves inside its drive, links and all");
    struct stat st {};
    if (p.exists) {
        fuzz::check(lstat(p.path.c_str(), &st) == 0, "an existing entry is there");
    } else {
        fuzz::check(is_8_3(fs::path(p.path).filename().string()),
                    "a missing name gets its 8.3 form");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    static const bool booted = [] {
        fuzz::check(chdir((f.drive + "/DOOR").c_str()) == 0, "C:\\DOOR is the current directory");
        pc::Settings s = fuzz::virtual_settings();
        s.drives['C'] = f.drive;
        fuzz::boot(s);
        return true;
    }();
    (void)booted;

    fuzz::Input in(data, size);
    const std::uint8_t ops = in.byte();
    const std::string pattern = in.counted_text();
    const std::string path = in.rest();

    check_full_path(path);
    check_resolve(f, path, pc::dos::PathFor::lookup);
    check_resolve(f, path, pc::dos::PathFor::create);

    const bool match = pc::dos::wildcard_match(pattern, path);
    fuzz::check(pc::dos::wildcard_match(dos_upper(pattern), dos_upper(path)) == match,
                "names match without regard to case");
    fuzz::check(pc::dos::wildcard_match(path, path), "a name matches itself");
    fuzz::check(pc::dos::wildcard_match("*.*", path), "*.* matches every name");

    if (ops & 1) {
        pc::dos::TextFile file;
        file.assign(path);
        if (file.rewrite() == pc::dos::kOk) file.close();
    }
    if (ops & 2) {
        pc::dos::RecordFile file(4);
        file.assign(path);
        if (file.rewrite() == pc::dos::kOk) file.close();
    }
    if (ops & 4) {
        pc::dos::TextFile file;
        file.assign(path);
        if (file.create_new() == pc::dos::kOk) file.close();
    }
    {
        pc::dos::TextFile file;
        file.assign(path);
        if (file.reset() == pc::dos::kOk) file.close();
    }

    // What the creates left: only 8.3 names, only inside the drive; then back to the fixture.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.scratch.path()))
        fuzz::check(e.path().filename() == "drive" || e.path().filename() == "outside",
                    "nothing is created outside the drive");
    for (const auto& e : fs::directory_iterator(f.outside))
        fuzz::check(e.path().filename() == "SECRET", "nothing is created through a link");
    std::ifstream secret(f.outside + "/SECRET");
    fuzz::check(std::string(std::istreambuf_iterator<char>(secret), {}) == "secret",
                "nothing is written through a link");
    const std::set<std::string> now = f.listing();
    for (const std::string& entry : now) {
        if (f.entries.count(entry)) continue;
        fuzz::check(is_8_3(fs::path(entry).filename().string()), "a created file has an 8.3 name");
        fuzz::check(!fs::is_directory(f.drive + "/" + entry), "a create makes no directory");
        fs::remove(f.drive + "/" + entry, ec);
    }
    for (const std::string& entry : f.entries)
        fuzz::check(fs::exists(fs::symlink_status(f.drive + "/" + entry)),
                    "the fixture's entries stay");
    return 0;
}
