#include <poll.h>

#include <string>

#include "pc/line/line.h"
#include "pc/line/rfc2217_line.h"
#include "pc/line/sim_line.h"
#include "pc/line/tty_line.h"
#include "pc/messages/console_messages.h"

namespace pc::line {

namespace {

std::unique_ptr<Line> open_kind(int port, const std::string& setting, std::string* error) {
    if (setting.rfind("tty:", 0) == 0) return TtyLine::open(setting.substr(4), error);
    if (setting.rfind("rfc2217:", 0) == 0) {
        std::string warning;
        auto line = Rfc2217Line::open(setting.substr(8), error, &warning);
        if (line && !warning.empty())
            console_message("quorix: COM" + std::to_string(port) + " (" + setting +
                            "): " + warning);
        return line;
    }
    if (setting == "sim") return open_sim_line(port);
    *error = "expected tty:DEVICE, rfc2217:HOST:PORT or sim";
    return nullptr;
}

}  // namespace

short Line::wait_events() const { return POLLIN; }

Line::~Line() = default;

std::unique_ptr<LineLoan> Line::lend(std::string* error) {
    *error = "this line cannot be lent to a program";
    return nullptr;
}

std::unique_ptr<Line> open_line(int port, const std::string& setting, std::string* error) {
    return open_kind(port, setting, error);
}

}  // namespace pc::line
