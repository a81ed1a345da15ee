// modemsim: an RFC 2217 server that plays a Hayes modem and a caller, for one call.
//
//   modemsim [--port N] [--port-file FILE] [--log FILE] [--script FILE] [-e STATEMENT]...
//
// --port 0 (the default) picks a free port; the port is printed as "PORT n" on stdout
// and written to the port file. The log goes to stdout unless --log names a file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/modemsim/script.h"
#include "tools/modemsim/simulator.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr,
                 "modemsim: %s\n"
                 "usage: modemsim [--port N] [--port-file FILE] [--log FILE] [--script FILE] "
                 "[-e STATEMENT]...\n",
                 why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string port_file, log_file;
    modemsim::Script script;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        std::string text, error;
        if (arg == "--port") {
            port = std::atoi(value.c_str());
            continue;
        } else if (arg == "--port-file") {
            port_file = value;
            continue;
        } else if (arg == "--log") {
            log_file = value;
            continue;
        } else if (arg == "--script") {
            std::ifstream in(value, std::ios::binary);
            if (!in) return usage(("cannot read " + value).c_str());
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        } else if (arg == "-e") {
            text = value;
        } else {
            return usage(("unknown option " + arg).c_str());
        }
        if (!modemsim::parse_script(text, &script, &error))
            return usage((value + ": " + error).c_str());
    }

    std::FILE* log = stdout;
    if (!log_file.empty() && (log = std::fopen(log_file.c_str(), "w")) == nullptr)
        return usage(("cannot write " + log_file).c_str());
    modemsim::Simulator sim(std::move(script), [log](const std::string& line) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    });
    std::string error;
    const int bound = sim.listen(port, &error);
    if (bound < 0) return usage(error.c_str());
    std::printf("PORT %d\n", bound);
    std::fflush(stdout);
    if (!port_file.empty()) {
        // Written whole under another name first, so a reader never sees half a number.
        const std::string temp = port_file + ".tmp";
        std::FILE* f = std::fopen(temp.c_str(), "w");
        if (f == nullptr) return usage(("cannot write " + port_file).c_str());
        std::fprintf(f, "%d\n", bound);
        std::fclose(f);
        std::rename(temp.c_str(), port_file.c_str());
    }
    return sim.run();
}
