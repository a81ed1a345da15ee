// qrixcfg: the door's configuration editor. The sysop runs it in the door's directory, on a
// terminal of 80x25 or more; it edits QRIX100.DAT there on one screen, creating the file
// with the defaults when it is missing. It takes no parameters: --help and --version
// alone, and any other word is a mistake (exit code 64). Without a terminal that can hold
// its screen it does not start (exit code 1); either way nothing is created.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "editor/config_editor.h"
#include "pc/machine/machine.h"
#include "pc/messages/console_messages.h"
#include "pc/video/terminal_type.h"

namespace {

constexpr const char* kProgram = "qrixcfg";

constexpr const char* kUsage =
    "Usage: qrixcfg\n"
    "The door's configuration editor. Run it in the door's directory, on a terminal\n"
    "of at least 80x25: it edits QRIX100.DAT there, creating it with the defaults\n"
    "when it is missing. Press a letter to change an option, ESC to save and quit;\n"
    "Ctrl-C quits without saving.\n"
    "  qrixcfg -h, --help     this text\n"
    "  qrixcfg -V, --version  the version\n"
    "Any other argument ends with 64.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        if (app::help_or_version(argc, argv, kProgram, kUsage)) return 0;
        const std::string first = argv[1];
        app::usage_mistake(kProgram,
                           first[0] == '-' ? "unknown option " + app::quoted_argument(first)
                                           : "unknown word " + app::quoted_argument(first) +
                                                 " (qrixcfg takes none)",
                           kUsage);
    }
    pc::set_program_name(kProgram);
    const pc::Settings settings = pc::settings_from_environment();
    bool terminal_type = false;
    if (const std::string why = pc::video::full_screen_problem(settings, &terminal_type);
        !why.empty()) {
        const std::string line =
            "the editor needs a terminal of at least 80x25: " + why +
            (terminal_type ? "; " + pc::video::terminal_type_advice(kProgram) : std::string());
        std::fprintf(stderr, "%s\n", pc::wrap_columns(pc::program_line(line)).c_str());
        return 1;
    }
    pc::boot(settings);
    pc::run_program(editor::editor_main);
}
