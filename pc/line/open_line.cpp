#include <poll.h>

#include <string>

#include "pc/line/com_wiring.h"
#include "pc/line/line.h"
#include "pc/line/rfc2217_line.h"
#include "pc/line/tty_line.h"
#include "pc/messages/console_messages.h"

namespace pc::line {

short Line::wait_events() const { return POLLIN; }

void Line::write_bytes(std::string_view bytes) {
    for (const char c : bytes) write_byte(static_cast<std::uint8_t>(c));
}

Line::~Line() = default;

std::unique_ptr<LineLoan> Line::lend(std::string* error) {
    *error = "this line cannot be lent to a program";
    return nullptr;
}

std::unique_ptr<Line> open_line(int port, const std::string& setting, std::string* error) {
    const std::optional<ComWiring> wiring = parse_com_wiring(setting);
    if (!wiring) {
        *error = "expected " + std::string(kComWiringForms);
        return nullptr;
    }
    if (wiring->kind == WiringKind::tty) return TtyLine::open(wiring->target, error);
    std::string warning;
    auto line = Rfc2217Line::open(wiring->target, error, &warning);
    if (line && !warning.empty())
        console_message("quorix: COM" + std::to_string(port) + " (" + setting + "): " + warning);
    return line;
}

}  // namespace pc::line
