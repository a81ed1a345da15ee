// The machine's power-up, in the order its parts need one another, and the run of a
// program.
#include "pc/clock/clock.h"
#include "pc/crt/crt.h"
#include "pc/dos/dos.h"
#include "pc/exit/exit.h"
#include "pc/exit/result_file.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/memory/memory.h"
#include "pc/messages/console_messages.h"
#include "pc/record/recorder.h"
#include "pc/scheduler/scheduler.h"
#include "pc/signals/signals.h"
#include "pc/video/video.h"

namespace pc {

namespace {

Settings g_settings;
bool g_booted = false;

// A report of a fatal I/O end on the local console: one of the last lines of the screen,
// which stay readable when the machine powers down (on the terminal, or where a headless
// console's settings send the final screen); standard error gets it once: from the screen
// when that is where the final screen goes, else as a message.
void show_fatal_report(const std::string& report) {
    if (crt::wherex() != 1) crt::writeln();  // each report on a line of its own
    crt::write(report);
    crt::writeln();
    const bool screen_on_stderr = g_settings.console == ConsoleKind::headless &&
                                  g_settings.final_screen == FinalScreen::standard_error;
    if (!console_messages_held() && !screen_on_stderr) log_line_message(report);
}

}  // namespace

void boot(const Settings& settings) {
    g_settings = settings;
    clock::power_up(settings.virtual_clock, settings.virtual_start);
    scheduler::power_up();
    poke(kBiosDataSegment, kBdaVideoMode, settings.video == VideoKind::mono ? 7 : 3);
    poke(kBiosDataSegment, kBdaColumns, 80);
    poke(kBiosDataSegment, kBdaCursorStart, 6);
    poke(kBiosDataSegment, kBdaCursorEnd, 7);
    signals::power_up();
    result_file::prepare(settings.result_file);
    messages::power_up(settings.console == ConsoleKind::tty);
    dos::power_up(settings);
    hw::power_up(settings);
    video::power_up(settings);
    set_fatal_report_display(show_fatal_report);
    set_failed_file_lookup(dos::failed_file);
    record::set_host_directory_lookup([](std::string_view dos_dir) {
        std::string dir(dos_dir);
        // "C:\BBS\MSGS\EMAIL\" names the directory as "C:\BBS\MSGS\EMAIL" does.
        while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        const dos::HostPath host = dos::resolve(dir);
        return host.error == dos::kOk ? host.path : std::string();
    });
    scheduler::start();
    g_booted = true;
}

const Settings& settings() { return g_settings; }
bool booted() { return g_booted; }

void run_program(const std::function<void()>& program) {
    program();
    terminate(0);
}

}  // namespace pc
