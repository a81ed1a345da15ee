// A virtual machine for the terminal I/O tests: the virtual clock, the headless screen, a
// scripted caller on COM2 with the driver installed, the door's text window, and a caller
// record, as the door has them after start-up.
#pragma once

#include <string>

#include "console/console_input.h"
#include "console/console_output.h"
#include "pc/bios/bios.h"
#include "pc/crt/crt.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "serial/com_driver.h"
#include "session/run.h"
#include "sim/sim_line.h"

namespace console_rig {

inline void boot(sim::CallScript script = {}) {
    serial::com_remove();  // the driver of the previous test in this process
    session::reset();      // a fresh run, as a real start of the door has
    pc::Settings s;
    s.virtual_clock = true;
    s.virtual_start = {1992, 3, 7, 10, 0, 0, 0, 0};
    sim::wire_sim_line(2, std::move(script));
    pc::boot(s);
    serial::InstallResult result{99};
    serial::com_install(2, result);
    serial::com_set_baud(2400);
    serial::com_set_format(serial::FrameKind::data8_no_parity, 1);
    pc::crt::window(1, 3, 80, 23);
    pc::crt::clrscr();
    session::run.config = records::ConfigRecord::defaults();
    session::run.user.set_string_at(records::UserRecord::kRealName, "JOHN SMITH");
    session::run.time_left_minutes = 45;
    session::run.com_port = 2;
    session::run.inactivity_limit = 180;
    session::run.door_start_time = session::run.last_activity = console::now_seconds();
    session::run.page_line_count = 1;
}

// What the door has sent to the caller so far.
inline std::string sent() { return sim::sim_line(2)->sent(); }

// Lets the sent bytes reach the line.
inline void drain() {
    for (int i = 0; i < 2000 && !serial::com_tx_empty(); ++i) pc::delay_ms(1);
    pc::delay_ms(20);
}

}  // namespace console_rig
