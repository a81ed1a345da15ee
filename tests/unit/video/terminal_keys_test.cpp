// Decoding of the terminal's key bytes into BIOS key codes.
#include "pc/video/terminal_keys.h"

#include <gtest/gtest.h>

#include "pc/bios/bios.h"

namespace {

using namespace pc::bios;
using pc::video::TerminalKeys;
using Keys = std::vector<std::uint16_t>;

TEST(TerminalKeys, SequencesOfTheCommonTerminalsGiveTheirPcKeys) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        // cursor keys, normal and application mode, and with a modifier
        {"\x1b[A", {kKeyUp}},
        {"\x1b[B", {kKeyDown}},
        {"\x1b[C", {kKeyRight}},
        {"\x1b[D", {kKeyLeft}},
        {"\x1bOA", {kKeyUp}},
        {"\x1bOD", {kKeyLeft}},
        {"\x1b[1;5A", {kKeyUp}},
        // Home and End in their several spellings, the editing keys
        {"\x1b[H", {kKeyHome}},
        {"\x1b[F", {kKeyEnd}},
        {"\x1bOH", {kKeyHome}},
        {"\x1b[1~", {kKeyHome}},
        {"\x1b[7~", {kKeyHome}},
        {"\x1b[4~", {kKeyEnd}},
        {"\x1b[8~", {kKeyEnd}},
        {"\x1b[2~", {kKeyInsert}},
        {"\x1b[3~", {kKeyDelete}},
        {"\x1b[5~", {kKeyPageUp}},
        {"\x1b[6~", {kKeyPageDown}},
        // function keys: xterm, VT220 and the Linux console
        {"\x1bOP", {key_f(1)}},
        {"\x1bOS", {key_f(4)}},
        {"\x1b[11~", {key_f(1)}},
        {"\x1b[15~", {key_f(5)}},
        {"\x1b[17~", {key_f(6)}},
        {"\x1b[21~", {key_f(10)}},
        {"\x1b[[A", {key_f(1)}},
        {"\x1b[[E", {key_f(5)}},
        {"\x1b[1;2P", {key_f(1)}},
        // plain keys
        {"\r", {kKeyEnter}},
        {"\x7f", {kKeyBackspace}},
        {"\b", {kKeyBackspace}},
        {"\t", {kKeyTab}},
        {"\x1b[Z", {kKeyShiftTab}},
        {"\x1bOM", {kKeyEnter}},
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"5", {0x0635}},
        {"\x01", {0x1E01}},
        {"\x1a", {0x2C1A}},
        // characters beyond ASCII: their code page 437 byte, or nothing
        {"\u00E9", {0x0082}},
        {"\u2591", {0x00B0}},
        {"\u20AC", {}},
        {"\xff", {}},
        {"\xc3(", {0x0A28}},
        // keys the PC keyboard lacks, and several keys in one read
        {"\x1b[24~", {}},
        {"\x1b[200~", {}},
        {"ab\x1b[Ac", {0x1E61, 0x3062, kKeyUp, 0x2E63}},
        {"\x1bx", {kKeyEscape, 0x2D78}},
        {"\x1b\x1b[B", {kKeyEscape, kKeyDown}},
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        EXPECT_EQ(decoder.feed(c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(decoder.pending()) << testing::PrintToString(c.bytes);
    }
}

TEST(TerminalKeys, PartialSequencesWaitForTheirRest) {
    struct Case {
        std::string first, second;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b", "[A", {kKeyUp}},   {"\x1b[", "A", {kKeyUp}},    {"\x1b[1", "5~", {key_f(5)}},
        {"\x1bO", "P", {key_f(1)}}, {"\x1b[[", "B", {key_f(2)}}, {"\xe2\x96", "\x91", {0x00B0}},
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        EXPECT_EQ(decoder.feed(c.first), Keys{}) << testing::PrintToString(c.first);
        EXPECT_TRUE(decoder.pending());
        EXPECT_EQ(decoder.feed(c.second), c.keys) << testing::PrintToString(c.first);
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(TerminalKeys, FlushGivesUpOnTheRest) {
    struct Case {
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b", {kKeyEscape}},
        {"\x1b[", {kKeyEscape, 0x1A5B}},
        {"\x1b[1", {kKeyEscape, 0x1A5B, 0x0231}},
        {"\xe2\x96", {}},
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        EXPECT_EQ(decoder.feed(c.bytes), Keys{});
        EXPECT_EQ(decoder.flush(), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(decoder.flush(), Keys{});
    }
}

}  // namespace
