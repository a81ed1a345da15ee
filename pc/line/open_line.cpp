#include <poll.h>

#include <cstdio>

#include "pc/line/line.h"
#include "pc/line/rfc2217_line.h"
#include "pc/line/sim_line.h"
#include "pc/line/tty_line.h"

namespace pc::line {

short Line::wait_events() const { return POLLIN; }

std::unique_ptr<Line> open_line(int port, const std::string& setting, std::string* error) {
    if (setting.rfind("tty:", 0) == 0) return TtyLine::open(setting.substr(4), error);
    if (setting.rfind("rfc2217:", 0) == 0) {
        std::string warning;
        auto line = Rfc2217Line::open(setting.substr(8), error, &warning);
        if (line && !warning.empty())
            std::fprintf(stderr, "quorix: COM%d (%s): %s\n", port, setting.c_str(),
                         warning.c_str());
        return line;
    }
    if (setting == "sim") return open_sim_line(port);
    *error = "expected tty:DEVICE, rfc2217:HOST:PORT or sim";
    return nullptr;
}

}  // namespace pc::line
