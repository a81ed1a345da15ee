// mkbbs: writes a sample host BBS tree and a door directory from a description file.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"
#include "quorix_version.h"
#include "tools/mkbbs/build_tree.h"
#include "tools/mkbbs/description.h"

namespace {

constexpr const char* kUsage =
    "usage: mkbbs [--sample] [DESCRIPTION] [--drive L:HOSTDIR]...\n"
    "       mkbbs --print-sample\n"
    "       mkbbs --help | --version\n"
    "Writes the host BBS tree and the door directory that DESCRIPTION gives (read on\n"
    "top of the built-in sample with --sample). --drive maps a DOS drive to a host\n"
    "directory, in place of the description's own drive line.\n";

// A mistake on the command line: a line naming it and why, then the usage, on standard
// error; exit code 2.
int usage(const std::string& mistake) {
    std::fprintf(stderr, "%s\n%s", pc::wrap_columns("mkbbs: " + mistake).c_str(), kUsage);
    return 2;
}

// Passes the word through terminal_line before it is quoted in a message, since it comes straight
// from the command line.
std::string shown_word(const std::string& word) { return "\"" + pc::terminal_line(word) + "\""; }

}  // namespace

// Gives 0 on success and for the informational options, 1 when reading or building fails, and 2
// for a command-line mistake. Arguments are taken from left to right, so --help ends the run
// before a mistake that follows it is seen, but not one that precedes it.
int main(int argc, char** argv) {
    if (quorix_version_asked(argc, argv, "mkbbs")) return 0;
    bool from_sample = false;
    std::string description_file;
    std::map<char, std::string> drives;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--print-sample") {
            std::cout << mkbbs::sample_text();
            return 0;
        }
        if (arg == "--sample") {
            from_sample = true;
        } else if (arg == "--drive") {
            if (i + 1 >= argc)
                return usage(
                    "--drive needs L:HOSTDIR after it (a drive letter, a colon and the "
                    "host directory: --drive C:/srv/bbs/c)");
            const std::string map = argv[++i];
            // Reading map[0] is defined even for an empty argument: it gives a zero byte, which
            // the range test below refuses.
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(map[0])));
            if (map.size() < 3 || map[1] != ':' || letter < 'A' || letter > 'Z')
                return usage(
                    "--drive " + shown_word(map) +
                    ": expected L:HOSTDIR, a drive letter, a colon and the host "
                    "directory (--drive C:" +
                    pc::terminal_line(map.size() >= 2 && map[1] == ':' ? map.substr(2) : map) +
                    ")");
            // Kept apart from the description, which is not read yet. A second --drive for the
            // same letter replaces the first.
            drives[letter] = map.substr(2);
        } else if (arg.starts_with("-")) {
            // A lone "-" ends up here too, so it does not mean standard input; a file whose name
            // begins with a dash needs a path such as ./-name.
            return usage("unknown option " + shown_word(arg));
        } else if (!description_file.empty()) {
            return usage(shown_word(arg) + ": one DESCRIPTION only (" +
                         shown_word(description_file) + " is given already)");
        } else {
            description_file = arg;
        }
    }
    if (!from_sample && description_file.empty())
        return usage("nothing to write: give a DESCRIPTION, or --sample for the built-in sample");

    try {
        // With --sample and a DESCRIPTION both given, the sample becomes the base that the file's
        // sections add to or replace.
        mkbbs::Description d = from_sample ? mkbbs::sample() : mkbbs::Description{};
        if (!description_file.empty()) {
            // Binary mode hands over the bytes unchanged; the parser itself drops the carriage
            // return at a line's end.
            std::ifstream in(description_file, std::ios::binary);
            if (!in) {
                std::cerr << pc::wrap_columns("mkbbs: cannot read " + description_file) << "\n";
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            d = mkbbs::parse_description(text.str(), std::move(d));
        }
        // Must stand between parsing and building: earlier, a drive line of the description would
        // win; later, the tree would go to the old directory.
        for (const auto& [letter, dir] : drives) d.drives[letter] = dir;
        const std::vector<std::string> written = mkbbs::build(d);
        std::cout << "mkbbs: wrote " << written.size() << " files\n";
        // Lists the description's drives together with those of the command line. With "drive = C:
        // demo-bbs" and a run in /work, the line is QUORIX_DRIVE_C=/work/demo-bbs.
        for (const auto& [letter, dir] : d.drives)
            std::cout << "QUORIX_DRIVE_" << letter << "="
                      << std::filesystem::absolute(dir).lexically_normal().string() << "\n";
    } catch (const std::exception& e) {
        // For a parse error the file name stands before the parser's own "line N: ", which gives
        // "mkbbs: NAME: line N: reason".
        std::cerr << pc::wrap_columns(
                         "mkbbs: " + (description_file.empty() ? "" : description_file + ": ") +
                         e.what())
                  << "\n";
        return 1;
    }
    return 0;
}
