// The two programs' command lines before anything starts: a mistake in one is a line naming
// it and the usage on standard error, and the exit code 64 (EX_USAGE, which no end of the
// door uses), with nothing else done: no machine, no file, no line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/messages/console_messages.h"
#include "pc/messages/control_bytes.h"
#include "quorix_version.h"

namespace app {

inline constexpr int kUsageMistake = 64;

// An argument as a message shows it: in double quotes, its control bytes shown
// (pc::terminal_line), so that no argument acts on the terminal.
inline std::string quoted_argument(std::string_view argument) {
    return "\"" + pc::terminal_line(argument) + "\"";
}

// The mistake's line and the usage on standard error; the program ends with 64. The line is
// broken between words to fit 80 columns, as every message of the programs is.
[[noreturn]] inline void usage_mistake(const char* program, const std::string& problem,
                                       const char* usage) {
    const std::string line = pc::wrap_columns(std::string(program) + ": " + problem);
    std::fprintf(stderr, "%s\n%s", line.c_str(), usage);
    std::exit(kUsageMistake);
}

// An option that takes no argument, given one: the mistake names the first.
inline void no_argument_after(int argc, char** argv, const char* program, const char* usage) {
    if (argc > 2)
        usage_mistake(program,
                      std::string(argv[1]) + " takes no argument: " + quoted_argument(argv[2]),
                      usage);
}

// --help or -h: the usage on standard output; --version or -V: "NAME VERSION". True when
// the first argument is one of them (and the program ends with 0).
inline bool help_or_version(int argc, char** argv, const char* program, const char* usage) {
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        no_argument_after(argc, argv, program, usage);
        std::fputs(usage, stdout);
        return true;
    }
    if (first == "--version" || first == "-V") {
        no_argument_after(argc, argv, program, usage);
        std::printf("%s %s\n", program, QUORIX_VERSION);
        return true;
    }
    return false;
}

}  // namespace app
