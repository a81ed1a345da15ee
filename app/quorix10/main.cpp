// quorix10: the callback verifier door. The host BBS starts it for one caller with five
// parameters: the baud rate, the minutes left, the user number, ANSI on (1) or off, and
// the COM port. A first argument that begins with "-" is an option, never a door
// parameter: --help, --version, the rehearsals in the door's directory without a caller,
// --check and --dry-run NUMBER [USER], and the line test --test-line N [BAUD]; a mistake in
// one is exit code 64 with nothing done. Every other command line starts the door, whose own usage
// end (exit code 1) takes any count of parameters but five.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "driver/door_main.h"
#include "pc/exit/exit.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "rehearsal/dry_run.h"
#include "rehearsal/line_probe.h"
#include "rehearsal/setup_check.h"
#include "serial/com_driver.h"
#include "session/run.h"

namespace {

constexpr const char* kProgram = "quorix10";

constexpr const char* kUsage =
    "Usage: quorix10 BAUD TIMELEFT USERNUMBER ANSI COMPORT\n"
    "The callback verifier door, started by the BBS's batch file for one new caller:\n"
    "  BAUD        the caller's rate, or the locked rate of the port\n"
    "  TIMELEFT    the caller's minutes left on line\n"
    "  USERNUMBER  the caller's record in USER.LST\n"
    "  ANSI        1 when the caller's terminal takes ANSI colour, anything else not\n"
    "  COMPORT     the COM port 1 to 4 the caller is on\n"
    "Run it in the door's directory (the one with QRIX100.DAT). The exit code is the\n"
    "end's reason: 0 a normal end. The port's wiring comes from QUORIX_COM1..4\n"
    "(tty:/dev/ttyS0 or rfc2217:HOST:PORT), the DOS drives from QUORIX_DRIVE_C..Z;\n"
    "headless, QUORIX_FINAL_SCREEN=stderr puts the last screen on standard error.\n"
    "See the README.\n"
    "\n"
    "Before going live, in the door's directory (writing nothing, opening no port):\n"
    "  quorix10 --check                  every file the door reads and writes, and\n"
    "                                    the COM ports' wiring (exit 1 on a fail)\n"
    "  quorix10 --dry-run NUMBER [USER]  NUMBER screened for USER (default 1) step\n"
    "                                    by step: NUMBER in one word as it stands,\n"
    "                                    or in the words of the ten digits a caller\n"
    "                                    types (312 555 0147)\n"
    "Then, with no caller on line, the line itself (dialling nothing):\n"
    "  quorix10 --test-line N [BAUD]     COM port N (1 to 4) opened as the door opens\n"
    "                                    it, the modem asked AT, ATI and AT&V at BAUD\n"
    "                                    (default 38400), the port left as found;\n"
    "                                    exit 0 when the modem answered OK\n"
    "  quorix10 -h, --help               this text\n"
    "  quorix10 -V, --version            the version\n"
    "A mistake in an option ends with 64, and nothing is done.\n";

// The most of a number the door keeps.
constexpr std::size_t kNumberWidth = 18;
// The digits a caller types for a number.
constexpr int kTypedDigits = 10;

[[noreturn]] void mistake(const std::string& problem) {
    app::usage_mistake(kProgram, problem, kUsage);
}

// A rehearsal runs on the machine as the door does, but changes nothing and reports in
// plain lines on standard output: the machine has no sysop's screen, no result file, and no
// line on any COM port; the ports' wiring goes to the rehearsal as the settings give it. The
// rehearsal's result is the exit code.
[[noreturn]] void rehearse(const std::function<int(const rehearsal::ComWiring&)>& routine) {
    pc::Settings settings = pc::settings_from_environment(pc::SettingsFor::rehearsal);
    const rehearsal::ComWiring wiring = settings.com;
    settings.com = {};
    pc::boot(settings);
    pc::run_program([&] { pc::terminate(routine(wiring)); });
}

// The line test runs on a machine with no port wired and no drive mapped (it reads no DOS
// file, so it runs in any directory); it wires the port it tests itself.
[[noreturn]] void test_line(int port, std::uint32_t rate) {
    pc::Settings settings = pc::settings_from_environment(pc::SettingsFor::rehearsal);
    const rehearsal::ComWiring wiring = settings.com;
    settings.com = {};
    settings.drives.clear();
    pc::boot(settings);
    serial::com_startup();
    pc::run_program([&] { pc::terminate(rehearsal::test_line(wiring, port, rate)); });
}

// --test-line's words: the COM port, and the rate the door is given (its first parameter).
void take_test_line_words(const std::vector<std::string>& words) {
    if (words.empty()) mistake("--test-line needs a COM port N from 1 to 4");
    const std::string& port = words[0];
    if (port.size() != 1 || port[0] < '1' || port[0] > '4')
        mistake("--test-line: " + app::quoted_argument(port) + " is not a COM port from 1 to 4");
    std::uint32_t rate = rehearsal::kLineTestRate;
    if (words.size() >= 2) {
        const std::string& baud = words[1];
        const bool digits_only =
            !baud.empty() && baud.size() <= 6 && baud.find_first_not_of("0123456789") == baud.npos;
        const long n = digits_only ? std::stol(baud) : 0;
        if (n < 50 || n > 115200)
            mistake("--test-line: the rate " + app::quoted_argument(baud) +
                    " is not a rate from 50 to 115200 bps");
        rate = static_cast<std::uint32_t>(n);
    }
    if (words.size() > 2)
        mistake("--test-line: " + app::quoted_argument(words[2]) +
                " is one word too many (N [BAUD])");
    test_line(port[0] - '0', rate);
}

int digits_in(const std::string& word) {
    int n = 0;
    for (const char c : word) n += c >= '0' && c <= '9';
    return n;
}

// What --dry-run is asked: the number and the user's record number.
struct DryRunRequest {
    std::string number;
    std::int16_t user = 1;
};

// --dry-run's words: one word is the number as it stands (a user record's own form);
// otherwise words are taken into the number until it holds the ten digits a caller types,
// made the caller's form 555-123-4567, and one more word is the user.
DryRunRequest take_dry_run_words(const std::vector<std::string>& words) {
    if (words.empty()) mistake("--dry-run needs a NUMBER");
    DryRunRequest request;
    std::string& number = request.number;
    std::size_t used = 1;
    if (words.size() == 1) {
        number = words[0];
    } else {
        int digits = digits_in(words[0]);
        while (digits < kTypedDigits && used < words.size()) {
            digits += digits_in(words[used]);
            if (digits > kTypedDigits)
                mistake("--dry-run: " + app::quoted_argument(words[used]) +
                        " takes the number past the ten digits a caller types");
            ++used;
        }
        if (used == 1) {
            number = words[0];
        } else {
            std::string all;
            for (std::size_t i = 0; i < used; ++i)
                for (const char c : words[i])
                    if (c >= '0' && c <= '9') all += c;
            if (digits < kTypedDigits)
                mistake("--dry-run: the number in several words holds " + std::to_string(digits) +
                        " digits, where a caller types ten (give another form as one word)");
            number = all.substr(0, 3) + "-" + all.substr(3, 3) + "-" + all.substr(6);
        }
    }
    if (number.size() > kNumberWidth)
        mistake("--dry-run: the number " + app::quoted_argument(number) +
                " is longer than the 18 characters the door keeps of one");
    if (used < words.size()) {
        const std::string& user = words[used];
        const bool digits_only =
            !user.empty() && user.size() <= 5 && user.find_first_not_of("0123456789") == user.npos;
        const long n = digits_only ? std::stol(user) : 0;
        if (n < 1 || n > 32767)
            mistake("--dry-run: the user " + app::quoted_argument(user) +
                    " is not a record number from 1 to 32767");
        request.user = static_cast<std::int16_t>(n);
        ++used;
    }
    if (used < words.size())
        mistake("--dry-run: " + app::quoted_argument(words[used]) +
                " is one word too many (NUMBER [USER])");
    return request;
}

// The options: a first argument that begins with "-".
void take_option(int argc, char** argv) {
    if (app::help_or_version(argc, argv, kProgram, kUsage)) std::exit(0);
    const std::string option = argv[1];
    if (option == "--check") {
        app::no_argument_after(argc, argv, kProgram, kUsage);
        rehearse(rehearsal::check_setup);
    }
    if (option == "--dry-run") {
        const DryRunRequest request =
            take_dry_run_words(std::vector<std::string>(argv + 2, argv + argc));
        rehearse([&request](const rehearsal::ComWiring&) {
            return rehearsal::dry_run(request.number, request.user);
        });
    }
    if (option == "--test-line")
        take_test_line_words(std::vector<std::string>(argv + 2, argv + argc));
    mistake("unknown option " + app::quoted_argument(option));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '-') take_option(argc, argv);
    pc::boot(pc::settings_from_environment());
    serial::com_startup();
    session::run.command_line.assign(argv + 1, argv + argc);
    pc::run_program(driver::door_main);
}
