// The sim line against the UART through its ports, in virtual time: the caller's prompts
// (drawn in colour), typing at the character time of the programmed rate and frame, the
// records written through, and the test's hand on the line.
#include "sim/sim_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock/clock.h"
#include "pc/hw/hw.h"
#include "pc/machine/machine.h"
#include "pc/scheduler/scheduler.h"
#include "pc/settings/settings.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint16_t kCom2 = 0x2F8;

void boot_with(sim::CallScript script, sim::SimRecords records = {}, std::uint16_t divisor = 48,
               std::uint8_t lcr = 0x03) {
    sim::wire_sim_line(2, std::move(script), std::move(records));
    pc::Settings s;
    s.virtual_clock = true;
    pc::boot(s);
    pc::outp(kCom2 + 3, 0x80);
    pc::outp(kCom2, static_cast<std::uint8_t>(divisor));
    pc::outp(kCom2 + 1, static_cast<std::uint8_t>(divisor >> 8));
    pc::outp(kCom2 + 3, lcr);
}

void send(const std::string& text) {
    for (char c : text) {
        while ((pc::inp(kCom2 + 5) & 0x20) == 0) pc::delay_ms(1);
        pc::outp(kCom2, static_cast<std::uint8_t>(c));
    }
}

struct Arrival {
    char byte;
    pc::Micros at;
    bool more_waiting;  // the line held further bytes the UART had no time for yet
};
// What arrives until ms have passed, each byte with the machine time it entered RBR (the
// idle wait returns at the event itself, so the times are exact).
std::vector<Arrival> receive_for(unsigned ms) {
    std::vector<Arrival> got;
    const pc::Micros end = pc::now_us() + pc::Micros{ms} * 1000;
    while (pc::now_us() < end) {
        if (pc::inp(kCom2 + 5) & 0x01)
            got.push_back({static_cast<char>(pc::inp(kCom2)), pc::now_us(),
                           sim::sim_line(2)->byte_waiting()});
        else
            pc::idle_ms(1);
    }
    return got;
}
std::string text_of(const std::vector<Arrival>& arrivals) {
    std::string s;
    for (const Arrival& a : arrivals) s.push_back(a.byte);
    return s;
}

TEST(SimLine, TheCallerWaitsForPromptsInColourAndAnswersThemInOrder) {
    sim::CallScript call;
    call.expect("Name?").send("Bob\r").expect("Name?").send("again\r");
    boot_with(std::move(call));
    EXPECT_EQ(text_of(receive_for(200)), "") << "nothing typed before the prompt";
    send("\x1B[1;33mNa\x1B[0m");
    EXPECT_EQ(text_of(receive_for(100)), "") << "half the prompt";
    send("me\x1B[5m?");
    EXPECT_EQ(text_of(receive_for(200)), "Bob\r") << "the prompt whatever its colours";
    EXPECT_EQ(text_of(receive_for(100)), "") << "the first prompt is used up";
    send("Name?");
    EXPECT_EQ(text_of(receive_for(200)), "again\r");
    EXPECT_TRUE(sim::sim_line(2)->script_done());
}

TEST(SimLine, TheCallerTypesOneCharacterPerCharacterTimeOfTheFrame) {
    const struct {
        const char* frame;
        std::uint16_t divisor;
        std::uint8_t lcr;
        pc::Micros char_us;  // start bit, data, parity and stop bits at the rate
    } cases[] = {
        {"2400 8N1", 48, 0x03, 4167},  {"2400 7E1", 48, 0x1A, 4167}, {"1200 8N2", 96, 0x07, 9167},
        {"1200 8E2", 96, 0x1F, 10000}, {"9600 7O1", 12, 0x0A, 1042}, {"300 7S2", 384, 0x3E, 36667},
    };
    for (const auto& c : cases) {
        sim::CallScript call;
        call.expect("?").send("0123456789");
        boot_with(std::move(call), {}, c.divisor, c.lcr);
        send("?");
        const auto got = receive_for(static_cast<unsigned>(12 * c.char_us / 1000 + 50));
        ASSERT_EQ(text_of(got), "0123456789") << c.frame;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_FALSE(got[i].more_waiting)
                << c.frame << ": typed faster than the line, byte " << i;
            if (i > 0) {
                EXPECT_EQ(got[i].at - got[i - 1].at, c.char_us) << c.frame << ", byte " << i;
            }
        }
    }
}

TEST(SimLine, RecordsAreWrittenThroughAsThingsHappen) {
    testing_support::TempDir dir;
    sim::CallScript call;
    call.wait(500).cts(false).expect("bye").hang_up();
    boot_with(std::move(call), {dir / "caller.txt", dir / "line.txt"});
    sim::SimLine* line = sim::sim_line(2);

    send("hello");
    pc::delay_ms(600);
    EXPECT_EQ(testing_support::read_file(dir / "caller.txt"), "hello");
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0xB0, 0xA0) << "CTS dropped after the wait";
    std::string events = testing_support::read_file(dir / "line.txt");
    EXPECT_NE(events.find("0 ms: rate 2400 8N1\n"), std::string::npos) << events;
    EXPECT_NE(events.find("500 ms: CTS off\n"), std::string::npos) << events;
    EXPECT_FALSE(line->script_done());

    send("bye");
    pc::delay_ms(20);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0x80, 0x00) << "the caller hung up";
    EXPECT_TRUE(line->script_done());
    pc::outp(kCom2 + 4, 0x0A);  // DTR off
    EXPECT_FALSE(line->dtr());
    EXPECT_EQ(testing_support::read_file(dir / "caller.txt"), "hellobye");
    events = testing_support::read_file(dir / "line.txt");
    const auto hung = events.find("caller hangs up"), dtr = events.find("DTR off");
    EXPECT_NE(hung, std::string::npos) << events;
    EXPECT_NE(dtr, std::string::npos) << events;
    EXPECT_LT(hung, dtr) << "in the order they happened";
    std::vector<std::string> file_lines;
    for (std::size_t at = 0, end; (end = events.find('\n', at)) != std::string::npos; at = end + 1)
        file_lines.push_back(events.substr(at, end - at));
    EXPECT_EQ(file_lines, line->events()) << "the file holds every event, in order";
}

TEST(SimLine, TheTestPushesBytesAndMovesTheLines) {
    boot_with({});
    sim::SimLine* line = sim::sim_line(2);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0xF0, 0xB0) << "DCD, DSR and CTS up without a script";
    line->send("pushed");
    EXPECT_EQ(text_of(receive_for(100)), "pushed");
    line->set_dcd(false);
    line->set_ri(true);
    pc::delay_ms(1);
    EXPECT_EQ(pc::inp(kCom2 + 6) & 0xF0, 0x70);
    EXPECT_TRUE(line->dtr());
    EXPECT_EQ(line->rate(), 2400u);
}

}  // namespace
