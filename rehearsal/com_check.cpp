#include "rehearsal/com_check.h"

#include <cstdint>

#include "pc/exit/exit.h"
#include "pc/machine/wiring_check.h"
#include "records/text_utils.h"
#include "rehearsal/host_reading.h"
#include "session/exit_reason.h"

namespace rehearsal {

using records::number_text;

namespace {

// A port without a UART: the door ends at its first wait, as with a carrier lost.
std::string first_wait_end() {
    return "ends with " + reason_code(session::ExitReason::carrier_lost) + " at its first wait";
}

std::string wiring_end(pc::WiringFinding::Failure failure, std::size_t port) {
    if (failure == pc::WiringFinding::Failure::setting_refused)
        return "every start of the door ends with " + number_text(pc::kStoppedExitCode);
    return "COM" + number_text(static_cast<std::int32_t>(port)) +
           " gets no UART, and a call on it " + first_wait_end();
}

}  // namespace

void check_com_ports(Report& report, const ComWiring& wiring) {
    bool any = false;
    for (std::size_t i = 0; i < wiring.size(); ++i) {
        if (wiring[i].empty()) continue;
        any = true;
        const std::string where =
            "COM" + number_text(static_cast<std::int32_t>(i + 1)) + " (" + wiring[i] + ")";
        for (const pc::WiringFinding& f : pc::check_com_wiring(wiring[i])) {
            switch (f.level) {
                case pc::WiringFinding::Level::ok: report.ok(where, f.text); break;
                case pc::WiringFinding::Level::note: report.note(where, f.text); break;
                case pc::WiringFinding::Level::fail:
                    report.fail(where, f.text + ": " + wiring_end(f.failure, i + 1));
                    break;
            }
        }
    }
    if (!any)
        report.warn("QUORIX_COM1 to QUORIX_COM4",
                    "none is set: no COM port has a UART, and every call " + first_wait_end());
}

}  // namespace rehearsal
