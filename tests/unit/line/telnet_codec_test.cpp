// The telnet codec on its own: byte streams in and events out (whole and a byte at a time),
// the answers it gives to a negotiation, what it encodes, and two codecs (and a ser2net
// greeting) negotiating without a loop.
#include "pc/line/telnet_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/line/telnet_events.h"

namespace telnet_events {
// How a failing check shows an event.
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{kind " << static_cast<int>(e.kind) << " code " << int(e.code) << " side "
        << static_cast<int>(e.side) << " bytes";
    for (unsigned char c : e.bytes) *os << " " << int(c);
    *os << "}";
}
}  // namespace telnet_events

namespace {

using pc::line::TelnetCodec;
using telnet_events::Event;
using telnet_events::EventList;
using Kind = Event::Kind;
using Side = TelnetCodec::Side;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

Event data(std::string text) { return {Kind::data, 0, std::move(text)}; }
Event com_port(int command, std::string value) {
    return {Kind::com_port, static_cast<std::uint8_t>(command), std::move(value)};
}
Event on(Side side, int option) {
    return {Kind::option_on, static_cast<std::uint8_t>(option), {}, side};
}
Event off(Side side, int option) {
    return {Kind::option_off, static_cast<std::uint8_t>(option), {}, side};
}

// A codec as the rfc2217 line sets it up before the server speaks: COM-PORT, BINARY and
// SUPPRESS-GO-AHEAD accepted here, BINARY and SUPPRESS-GO-AHEAD there.
TelnetCodec client() {
    TelnetCodec c;
    c.accept(Side::local, 44);
    for (int option : {0, 3}) {
        c.accept(Side::local, static_cast<std::uint8_t>(option));
        c.accept(Side::remote, static_cast<std::uint8_t>(option));
    }
    return c;
}

// What the codec finds in `in`, given whole or a byte at a time.
std::vector<Event> decode(TelnetCodec& codec, const std::string& in, bool one_at_a_time) {
    EventList found;
    if (one_at_a_time) {
        for (char b : in) codec.decode(std::string_view(&b, 1), found);
    } else {
        codec.decode(in, found);
    }
    return found.events;
}

TEST(TelnetCodec, DecodesStreamsIntoEventsAndAnswersOffers) {
    const struct {
        const char* what;
        std::string in;
        std::vector<Event> events;
        std::string answer;
        bool requested_com_port = false;  // WILL 44 was sent before
    } cases[] = {
        {"data", "AT\r\n", {data("AT\r\n")}, ""},
        {"IAC IAC is a data FFh",
         bytes({'a', 255, 255, 'b', 255, 255}),
         {data(bytes({'a', 255, 'b', 255}))},
         ""},
        {"other commands between data",
         bytes({'a', 255, 241, 'b', 255, 249}),
         {data("a"), {Kind::command, 241, {}}, data("b"), {Kind::command, 249, {}}},
         ""},
        {"a modem-state notice",
         bytes({255, 250, 44, 107, 0xB0, 255, 240}),
         {com_port(107, "\xB0")},
         ""},
        {"IAC IAC inside a value",
         bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 255, 255, 240, 'x'}),
         {com_port(101, bytes({0, 0, 255, 255})), data("x")},
         ""},
        {"another option's subnegotiation",
         bytes({255, 250, 24, 1, 255, 240}),
         {{Kind::subnegotiation, 24, bytes({1})}},
         ""},
        {"a subnegotiation cut off by a command",
         bytes({255, 250, 44, 1, 0, 255, 251, 3, 'z'}),
         {on(Side::remote, 3), data("z")},
         bytes({255, 253, 3})},
        {"an offer accepted is agreed to once",
         bytes({255, 253, 0, 255, 253, 0, 255, 251, 0}),
         {on(Side::local, 0), on(Side::remote, 0)},
         bytes({255, 251, 0, 255, 253, 0})},
        {"offers not accepted are refused",
         bytes({255, 251, 1, 255, 253, 1, 255, 253, 44}),
         {on(Side::local, 44)},
         bytes({255, 254, 1, 255, 252, 1, 255, 251, 44})},
        {"the answer to our request is not answered",
         bytes({255, 253, 44, 255, 253, 44}),
         {on(Side::local, 44)},
         "",
         true},
        {"our request refused: off, not answered",
         bytes({255, 252, 0, 255, 254, 44}),
         {off(Side::local, 44)},
         "",
         true},
        {"turned off after on: acknowledged once",
         bytes({255, 251, 3, 255, 252, 3, 255, 252, 3}),
         {on(Side::remote, 3), off(Side::remote, 3)},
         bytes({255, 253, 3, 255, 254, 3})},
    };
    for (const auto& c : cases) {
        for (bool one_at_a_time : {false, true}) {
            TelnetCodec codec = client();
            if (c.requested_com_port) codec.request(Side::local, 44);
            codec.clear_output();
            EXPECT_EQ(decode(codec, c.in, one_at_a_time), c.events)
                << c.what << (one_at_a_time ? ", a byte at a time" : "");
            EXPECT_EQ(codec.output(), c.answer) << c.what;
        }
    }
}

// A subnegotiation is held up to its bound: one that goes past it is dropped (and counted as
// it goes past), and the stream goes on after it as before; one that never ends costs
// nothing past the bound, and a command still cuts it off.
TEST(TelnetCodec, ASubnegotiationPastItsBoundIsDroppedAndCountedAndTheStreamGoesOn) {
    constexpr std::size_t kMax = TelnetCodec::kMaxSubnegotiation;
    const std::string sb = bytes({255, 250, 44, 107});  // option and command: 2 of the bound
    const std::string se = bytes({255, 240});
    const std::string notice = bytes({255, 250, 44, 107, 0xB0, 255, 240});
    const struct {
        const char* what;
        std::string in;
        std::vector<Event> events;
        std::uint64_t dropped;
    } cases[] = {
        {"at the bound: taken",
         sb + std::string(kMax - 2, 'v') + se + "d",
         {com_port(107, std::string(kMax - 2, 'v')), data("d")},
         0},
        {"one past it: dropped, the data and a notice after it taken",
         sb + std::string(kMax - 1, 'v') + se + "d" + notice,
         {data("d"), com_port(107, bytes({0xB0}))},
         1},
        {"a doubled IAC is one byte of the value",
         sb + std::string(kMax - 3, 'v') + bytes({255, 255}) + se,
         {com_port(107, std::string(kMax - 3, 'v') + bytes({255}))},
         0},
        {"a doubled IAC that goes past it",
         sb + std::string(kMax - 2, 'v') + bytes({255, 255}) + se + "d",
         {data("d")},
         1},
        {"one without end, cut off by a command that is taken",
         sb + std::string(100'000, 'v') + bytes({255, 251, 3}) + "d",
         {on(Side::remote, 3), data("d")},
         1},
        {"each of many too long ones counted",
         sb + std::string(kMax, 'v') + se + sb + std::string(kMax, 'w') + se + notice,
         {com_port(107, bytes({0xB0}))},
         2},
    };
    for (const auto& c : cases) {
        for (bool one_at_a_time : {false, true}) {
            TelnetCodec codec = client();
            EXPECT_EQ(decode(codec, c.in, one_at_a_time), c.events)
                << c.what << (one_at_a_time ? ", a byte at a time" : "");
            EXPECT_EQ(codec.subnegotiations_dropped(), c.dropped) << c.what;
        }
    }
}

TEST(TelnetCodec, EncodesDataSubnegotiationsAndRequestsOnce) {
    TelnetCodec codec;
    codec.send_data(
        "a\xFF"
        "b");
    codec.send_data(std::uint8_t{255});
    EXPECT_EQ(codec.output(), bytes({'a', 255, 255, 'b', 255, 255}));
    codec.clear_output();
    codec.send_com_port(1, bytes({0, 0, 0x96, 0}));
    codec.send_com_port(11, bytes({255}));
    EXPECT_EQ(codec.output(), bytes({255, 250, 44, 1, 0, 0, 0x96, 0, 255, 240, 255, 250, 44, 11,
                                     255, 255, 255, 240}));
    codec.clear_output();
    codec.request(Side::local, 44);
    codec.request(Side::local, 44);
    codec.request(Side::remote, 0);
    EXPECT_EQ(codec.output(), bytes({255, 251, 44, 255, 253, 0})) << "each request once";
    EXPECT_FALSE(codec.enabled(Side::local, 44)) << "asked for, not yet agreed";
}

// Passes what each side has to say to the other until both are quiet; the number of
// rounds it took, or -1 when they did not settle in 10.
int settle(TelnetCodec& a, TelnetCodec& b, std::string* a_said, std::string* b_said) {
    EventList ignored;
    for (int round = 1; round <= 10; ++round) {
        const std::string from_a = a.output(), from_b = b.output();
        if (from_a.empty() && from_b.empty()) return round - 1;
        *a_said += from_a;
        *b_said += from_b;
        a.clear_output();
        b.clear_output();
        b.decode(from_a, ignored);
        a.decode(from_b, ignored);
    }
    return -1;
}

TEST(TelnetCodec, TwoSidesThatBothOpenTheNegotiationSettleWithoutALoop) {
    // The client as the rfc2217 line opens, the server as the modem simulator greets.
    TelnetCodec line = client(), server;
    line.request(Side::local, 44);
    for (std::uint8_t option : {0, 3}) {
        line.request(Side::local, option);
        line.request(Side::remote, option);
    }
    server.request(Side::remote, 44);
    for (std::uint8_t option : {0, 3}) {
        server.request(Side::remote, option);
        server.request(Side::local, option);
    }
    std::string line_said, server_said;
    EXPECT_EQ(settle(line, server, &line_said, &server_said), 1) << "requests cross, nothing more";
    EXPECT_EQ(line_said, bytes({255, 251, 44, 255, 251, 0, 255, 253, 0, 255, 251, 3, 255, 253, 3}));
    for (std::uint8_t option : {0, 3}) {
        EXPECT_TRUE(line.enabled(Side::local, option) && line.enabled(Side::remote, option));
        EXPECT_TRUE(server.enabled(Side::local, option) && server.enabled(Side::remote, option));
    }
    EXPECT_TRUE(line.enabled(Side::local, 44));
    EXPECT_TRUE(server.enabled(Side::remote, 44));

    // Debian's ser2net 4.3 greets with DO 44, DO/WILL BINARY, DO/WILL SUPPRESS-GO-AHEAD and
    // WILL ECHO; a client that answered answers would loop with it.
    TelnetCodec again = client();
    again.request(Side::local, 44);
    for (std::uint8_t option : {0, 3}) {
        again.request(Side::local, option);
        again.request(Side::remote, option);
    }
    again.clear_output();
    EventList found;
    again.decode(
        bytes({255, 253, 44, 255, 253, 0, 255, 251, 0, 255, 253, 3, 255, 251, 3, 255, 251, 1}),
        found);
    EXPECT_EQ(again.output(), bytes({255, 254, 1})) << "only ECHO refused";
    EXPECT_EQ(found.events.size(), 5u);
}

}  // namespace
