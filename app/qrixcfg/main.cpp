// qrixcfg: the door's configuration editor. The sysop runs it in the door's directory; it
// edits QRIX100.DAT there on one screen, creating the file with the defaults when it is
// missing. It takes no parameters: any given are ignored, except a lone --help and
// --version.
#include <cstdio>
#include <cstring>

#include "editor/config_editor.h"
#include "pc/machine/machine.h"
#include "quorix_version.h"

namespace {

constexpr const char* kUsage =
    "Usage: qrixcfg\n"
    "The door's configuration editor. Run it in the door's directory: it edits QRIX100.DAT\n"
    "there, creating it with the defaults when it is missing. Press a letter to change an\n"
    "option, ESC to save and quit. qrixcfg --version prints the version.\n";

}  // namespace

int main(int argc, char** argv) {
    if (quorix_version_asked(argc, argv, "qrixcfg")) return 0;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    pc::boot(pc::settings_from_environment());
    pc::run_program(editor::editor_main);
}
