// A far end a test plugs into a COM port: wired at the next power-up in place of the
// setting, and only at that one.
#include <gtest/gtest.h>

#include <memory>

#include "pc/hw/hw.h"
#include "pc/line/line.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "sim/sim_line.h"

namespace {

pc::Settings settings_with_com2(const std::string& wiring) {
    pc::Settings s;
    s.virtual_clock = true;
    s.com[1] = wiring;
    return s;
}

TEST(PluggedLine, IsWiredAtTheNextPowerUpOnlyInPlaceOfTheSetting) {
    sim::wire_sim_line(3);
    // A setting that cannot be opened: the plug takes the port, the setting is not tried.
    sim::wire_sim_line(2);
    pc::boot(settings_with_com2("tty:/nonexistent/quorix-no-such-port"));
    EXPECT_NE(pc::com_line(2), nullptr);
    EXPECT_EQ(pc::com_line(2), sim::sim_line(2));
    EXPECT_EQ(pc::com_wiring_problem(2), "");
    EXPECT_EQ(pc::com_line(3), sim::sim_line(3));
    EXPECT_EQ(pc::com_line(1), nullptr);

    // The plugs are used: the next power-up wires what the settings name, here nothing
    // that opens.
    pc::boot(settings_with_com2("tty:/nonexistent/quorix-no-such-port"));
    EXPECT_EQ(pc::com_line(2), nullptr);
    EXPECT_NE(pc::com_wiring_problem(2), "");
    EXPECT_EQ(pc::com_line(3), nullptr);
    EXPECT_EQ(sim::sim_line(3), nullptr);
}

TEST(PluggedLine, APortOutOfRangeIsRefused) {
    EXPECT_THROW(pc::line::plug_line(0, [] { return std::unique_ptr<pc::line::Line>(); }),
                 std::out_of_range);
    EXPECT_THROW(pc::line::plug_line(5, [] { return std::unique_ptr<pc::line::Line>(); }),
                 std::out_of_range);
}

}  // namespace
