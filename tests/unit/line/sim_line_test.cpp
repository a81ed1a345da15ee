// The sim line's script, run in virtual time against the UART through its ports.
#include "pc/line/sim_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/hw/hw.h"
#include "pc/machine.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kCom2 = 0x2F8;

void boot_with(pc::line::SimScript script) {
    pc::line::set_sim_script(2, std::move(script));
    pc::Settings s;
    s.virtual_clock = true;
    s.com[1] = "sim";
    pc::boot(s);
    pc::outp(kCom2 + 3, 0x80);  // 2400 bit/s
    pc::outp(kCom2, 48);
    pc::outp(kCom2 + 1, 0);
    pc::outp(kCom2 + 3, 0x03);
}

void send(const std::string& text) {
    for (char c : text) {
        while ((pc::inp(kCom2 + 5) & 0x20) == 0) pc::delay_ms(1);
        pc::outp(kCom2, static_cast<std::uint8_t>(c));
    }
}

// Collects what arrives during ms milliseconds, with the time of the first and last byte.
struct Arrivals {
    std::string bytes;
    pc::Micros first = -1, last = -1;
};
Arrivals receive_for(unsigned ms) {
    Arrivals a;
    const pc::Micros end = pc::now_us() + ms * 1000;
    while (pc::now_us() < end) {
        if (pc::inp(kCom2 + 5) & 0x01) {
            a.bytes.push_back(static_cast<char>(pc::inp(kCom2)));
            if (a.first < 0) a.first = pc::now_us();
            a.last = pc::now_us();
        }
        pc::delay_ms(1);
    }
    return a;
}

TEST(SimLine, ScriptWaitsForTextTypesPacedAndMovesTheLines) {
    testing_support::TempDir dir;
    pc::line::SimScript script;
    script.transcript_to(dir / "caller.txt")
        .events_to(dir / "line.txt")
        .wait_for("Name?")
        .type("Bob Smith\r")
        .wait_for("Name?")
        .type("again\r")
        .wait_ms(500)
        .cts(false)
        .wait_dtr(false)
        .dcd(false)
        .wait_dtr(true)
        .dcd(true)
        .wait_for("bye")
        .hang_up();
    boot_with(std::move(script));
    pc::line::SimLine* line = pc::line::sim_line(2);

    EXPECT_EQ(receive_for(200).bytes, "") << "nothing typed before the prompt";
    send("Na");
    EXPECT_EQ(receive_for(100).bytes, "");
    send("me?");
    const Arrivals typed = receive_for(200);
    EXPECT_EQ(typed.bytes, "Bob Smith\r");
    EXPECT_GE(typed.last - typed.first, 9 * 4000) << "ten characters at 2400 bit/s";
    EXPECT_LE(typed.last - typed.first, 9 * 4400);

    send("Name?");
    EXPECT_EQ(receive_for(100).bytes, "again\r") << "the second prompt, waited for again";
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0xB0, 0xB0);
    pc::delay_ms(500);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0xB0, 0xA0) << "CTS dropped after the wait";

    pc::outp(kCom2 + 4, 0x0A);  // DTR off: the modem hangs up
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0x80, 0x00);
    pc::outp(kCom2 + 4, 0x0B);
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0x80, 0x80);
    EXPECT_FALSE(line->script_done());
    send("bye");
    pc::delay_ms(20);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0x80, 0x00) << "the caller hung up";
    EXPECT_TRUE(line->script_done());

    EXPECT_EQ(testing_support::read_file(dir / "caller.txt"), "Name?Name?bye");
    const std::string events = testing_support::read_file(dir / "line.txt");
    const auto off = events.find("DTR off"), on = events.find("DTR on", off);
    EXPECT_NE(events.find("rate 2400 8N1"), std::string::npos) << events;
    EXPECT_NE(off, std::string::npos) << events;
    EXPECT_NE(on, std::string::npos) << events;
    EXPECT_NE(events.find("caller hung up"), std::string::npos) << events;
    EXPECT_EQ(line->events().size(),
              static_cast<std::size_t>(std::count(events.begin(), events.end(), '\n')));
}

}  // namespace
