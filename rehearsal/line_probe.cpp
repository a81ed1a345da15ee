#include "rehearsal/line_probe.h"

#include <string>
#include <string_view>
#include <vector>

#include "callback/modem_answer.h"
#include "pc/clock/clock.h"
#include "pc/hw/hw.h"
#include "pc/machine/wiring_check.h"
#include "pc/messages/control_bytes.h"
#include "pc/scheduler/scheduler.h"
#include "records/text_utils.h"
#include "rehearsal/report.h"
#include "serial/com_driver.h"

namespace rehearsal {

using records::number_text;

namespace {

// How long the test waits for the first byte of an answer, and for the next one once an
// answer has begun without its final result; how long a server has to tell its signature.
constexpr unsigned kAnswerWaitMs = 3000;
constexpr unsigned kAnswerQuietMs = 1000;
constexpr unsigned kSignatureWaitMs = 2000;
// The most of an answer that is not OK shown in a finding.
constexpr std::size_t kShownBytes = 48;

// What the modem sent back to one command: its bytes, its lines (the echo of the command left
// out, printable characters only: callback::burst_lines) and the final result among them.
struct Answer {
    std::string bytes;
    std::vector<std::string> lines;  // without the final result
    bool ok = false;
    bool error = false;
    bool carrier = false;  // the carrier came up: the command was not sent
};

bool final_ok(const std::string& line) { return line == "OK" || line == "0"; }
bool final_error(const std::string& line) { return line == "ERROR" || line == "4"; }

// Sends command and a CR, and gathers the answer until its final result (OK or ERROR, in
// words or as a number), or until the modem has been quiet for the answer's wait: a listing
// such as AT&V's takes seconds at a low rate, so the wait runs on while bytes come.
Answer ask(std::string_view command, std::uint32_t rate) {
    Answer a;
    if (serial::com_carrier_present()) {
        a.carrier = true;
        return a;
    }
    serial::com_clear_rx();
    serial::com_write_string(std::string(command) + "\r");
    const unsigned gap_ms = callback::burst_gap_ms(rate);
    pc::Micros last = pc::now_us();
    pc::Micros quiet_us = pc::Micros{kAnswerWaitMs} * 1000;
    for (;;) {
        bool came = false;
        while (serial::com_rx_waiting()) {
            a.bytes += static_cast<char>(serial::com_read());
            came = true;
        }
        if (came) {
            last = pc::now_us();
            quiet_us = pc::Micros{kAnswerQuietMs} * 1000;
            std::vector<std::string> lines = callback::burst_lines(a.bytes, command);
            // A final result ends the answer once its line has ended.
            const bool ended =
                !a.bytes.empty() && (a.bytes.back() == '\r' || a.bytes.back() == '\n');
            if (ended && !lines.empty() && (final_ok(lines.back()) || final_error(lines.back()))) {
                a.ok = final_ok(lines.back());
                a.error = !a.ok;
                lines.pop_back();
                a.lines = std::move(lines);
                return a;
            }
        }
        if (pc::now_us() - last >= quiet_us) break;
        pc::delay_ms(gap_ms);
    }
    a.lines = callback::burst_lines(a.bytes, command);
    return a;
}

std::string on_off(bool on) { return on ? "on" : "off"; }

std::string joined(const std::vector<std::string>& lines, std::string_view between) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : std::string(between)) + l;
    return out;
}

// A wiring problem as the machine words it ("COM2 (rfc2217:...): cannot connect ...",
// "COM2: ... does not speak RFC 2217"), without the port's name the finding starts with.
std::string without_port(const std::string& problem, const std::string& where,
                         const std::string& com) {
    for (const std::string& head : {where + ": ", com + ": "})
        if (problem.starts_with(head)) return problem.substr(head.size());
    return problem;
}

}  // namespace

int test_line(const ComWiring& wiring, int port, std::uint32_t rate) {
    Report report;
    const std::string com = "COM" + number_text(port);
    const std::string& value = wiring[static_cast<std::size_t>(port - 1)];
    const std::string rate_text = std::to_string(rate) + " bps";
    if (value.empty()) {
        report.fail("QUORIX_" + com, "not set: " + com + " has no UART to test (QUORIX_" + com +
                                         "=tty:/dev/ttyS0 or rfc2217:HOST:PORT wires it)");
        return kLineNoPort;
    }
    const std::string where = com + " (" + value + ")";
    for (const pc::WiringFinding& f : pc::check_com_wiring(value)) {
        if (f.level != pc::WiringFinding::Level::fail) continue;
        report.fail(where, f.text + ": nothing was opened");
        return kLineNoPort;
    }
    const bool network = pc::network_wiring(value);
    if (network) {
        report.warn(where,
                    "a network serial port: a ser2net with kickolduser: true gives the port to "
                    "the newest connection, so this test takes it from whoever holds it now "
                    "(the BBS, or a door with its caller) for the test's few seconds");
    } else if (const std::string holder = pc::live_lock_holder(value); !holder.empty()) {
        report.fail(where, "in use: " + holder +
                               ": the test opens nothing and sends nothing; run it while no "
                               "program holds the port");
        return kLineInUse;
    }
    if (const std::string problem = pc::wire_com_port(port, value); !problem.empty()) {
        report.fail(where, without_port(problem, where, com));
        return kLineNoPort;
    }
    pc::com_give_back_controls(port);
    report.ok(where, pc::com_line_reached(port));

    if (network && pc::com_ask_signature(port)) {
        const pc::Micros until = pc::now_us() + pc::Micros{kSignatureWaitMs} * 1000;
        while (!pc::com_signature(port) && pc::now_us() < until) pc::delay_ms(10);
        const std::optional<std::string> signature = pc::com_signature(port);
        if (signature)
            report.ok(com,
                      "the server speaks RFC 2217 (it agreed to COM-PORT-OPTION); its "
                      "signature: " +
                          quoted(*signature));
        else
            report.ok(com,
                      "the server speaks RFC 2217 (it agreed to COM-PORT-OPTION); it told "
                      "no signature when asked");
    }

    serial::InstallResult installed = serial::InstallResult::installed;
    serial::com_install(static_cast<std::uint16_t>(port), installed);
    if (installed != serial::InstallResult::installed) {
        report.fail(com, "the driver could not take the port (com_install gave " +
                             number_text(static_cast<int>(installed)) + ")");
        return kLineNoPort;
    }
    serial::com_set_baud(rate);
    serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    // The lines as the port tells them once it is set up (a tty's are read every 25 ms).
    pc::delay_ms(100);
    const serial::ModemStatus lines = serial::com_modem_status();
    const std::string lines_text = "the modem lines as the " +
                                   std::string(network ? "server reports" : "port shows") +
                                   " them: DCD " + on_off(lines.dcd) + ", DSR " +
                                   on_off(lines.dsr) + ", CTS " + on_off(lines.cts);
    if (!lines.dsr && !lines.cts)
        report.warn(com, lines_text +
                             ": DSR and CTS off, as from a modem that is switched off or not "
                             "connected (or a server that tells no modem lines)");
    else
        report.ok(com, lines_text);
    if (const std::string trouble = pc::com_line_trouble(port); !trouble.empty())
        report.note(com, without_port(trouble, where, com));

    const std::string carrier_up =
        "the carrier (DCD) is up: a caller may be on line, or the modem shows the carrier "
        "always (AT&C0; the door needs AT&C1); nothing was sent to the modem";
    if (lines.dcd) {
        report.fail(com, carrier_up);
        return kLineCarrierUp;
    }

    const Answer at = ask("AT", rate);
    if (at.carrier) {
        report.fail(com, carrier_up);
        return kLineCarrierUp;
    }
    if (!at.ok) {
        if (at.bytes.empty())
            report.fail(com, "no answer to AT at " + rate_text + " within " +
                                 number_text(static_cast<int>(kAnswerWaitMs / 1000)) +
                                 " s: the modem is switched off, not on this port, or set to "
                                 "answer nothing (ATQ1)" +
                                 (lines.cts ? std::string()
                                            : " (CTS is off: the port holds back what it sends "
                                              "until the modem clears it)"));
        else
            report.fail(com, "the answer to AT at " + rate_text + " is not OK: " +
                                 quoted(pc::ascii_line(at.bytes.substr(0, kShownBytes))) +
                                 (at.bytes.size() > kShownBytes ? " ..." : "") +
                                 ": the modem talks at another rate or frame, or the line is "
                                 "noisy");
        return kLineNoAnswer;
    }
    report.ok(com, "the modem answers AT with OK at " + rate_text);

    const Answer ati = ask("ATI", rate);
    if (ati.carrier) {
        report.fail(com, carrier_up);
        return kLineAnswered;
    }
    if (ati.lines.empty())
        report.note(com, ati.error ? "ATI: the modem answered ERROR (it tells no identification)"
                                   : "ATI: no identification came");
    else
        report.ok(com, "ATI: " + quoted(joined(ati.lines, " / ")));

    const Answer settings = ask("AT&V", rate);
    if (settings.carrier) {
        report.fail(com, carrier_up);
        return kLineAnswered;
    }
    report.note(com,
                "its settings (AT&V), for you to read: the door needs the modem to hang up when "
                "DTR drops (AT&D2) and to show the carrier only while there is one (AT&C1); put "
                "both in its stored profile (AT&D2&C1&W) or in the init string, option [O]" +
                    std::string(settings.lines.empty()
                                    ? (settings.error ? ": the modem answered ERROR (it has no &V)"
                                                      : ": no answer came")
                                    : ":"));
    for (const std::string& line : settings.lines) report.quote(line);
    report.ok(com, "nothing was dialled; the port is left as it was found");
    return kLineAnswered;
}

}  // namespace rehearsal
