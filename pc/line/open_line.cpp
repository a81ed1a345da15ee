#include <poll.h>

#include <string>

#include "pc/line/com_wiring.h"
#include "pc/line/line.h"
#include "pc/line/rfc2217_line.h"
#include "pc/line/tty_line.h"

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

std::unique_ptr<Line> open_line(int port, const std::string& setting, std::string* error,
                                LineObserver* observer) {
    const std::string com = "COM" + std::to_string(port);
    std::string why;
    bool not_a_serial_port = false;
    std::unique_ptr<Line> line;
    if (const std::optional<ComWiring> wiring = parse_com_wiring(setting); !wiring)
        why = "expected " + std::string(kComWiringForms);
    else if (wiring->kind == WiringKind::tty)
        line = TtyLine::open(wiring->target, &why);
    else
        line = Rfc2217Line::open(wiring->target, &why, &not_a_serial_port, observer);
    if (line) return line;
    *error = not_a_serial_port ? com + ": " + why
                               : com + " (" + setting + "): " + why + "; no UART at that port";
    return nullptr;
}

}  // namespace pc::line
