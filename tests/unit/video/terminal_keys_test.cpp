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

// The sequences xterm and tmux send for keys with Shift, Ctrl or Alt held: their modifier
// parameter is 1 + 1 for Shift, 2 for Alt, 4 for Ctrl (8 for Meta).
TEST(TerminalKeys, ModifiedKeysGiveTheirPcCodes) {
    struct Case {
        std::string bytes;
        std::uint16_t key;
    };
    const Case cases[] = {
        // Ctrl with the cursor keys, Home and End
        {"\x1b[1;5D", 0x7300},
        {"\x1b[1;5C", 0x7400},
        {"\x1b[1;5A", 0x8D00},
        {"\x1b[1;5B", 0x9100},
        {"\x1b[1;5H", 0x7700},
        {"\x1b[1;5F", 0x7500},
        {"\x1b[1;5~", 0x7700},  // Home and End as VT220 editing keys
        {"\x1b[4;5~", 0x7500},
        {"\x1b[1;6D", 0x7300},  // Ctrl-Shift
        // Shift, Ctrl and Alt with F1 (ESC [ 1 ; m P) and F10 (ESC [ 21 ; m ~)
        {"\x1b[1;2P", 0x5400},
        {"\x1b[21;2~", 0x5D00},
        {"\x1b[1;5P", 0x5E00},
        {"\x1b[21;5~", 0x6700},
        {"\x1b[1;3P", 0x6800},
        {"\x1b[21;3~", 0x7100},
        {"\x1b[1;9P", 0x6800},   // Meta counts as Alt
        {"\x1b[15;6~", 0x6200},  // Ctrl before Shift: Ctrl-F5
        {"\x1b[1;7S", 0x6B00},   // Alt before Ctrl: Alt-F4
        {"\x1b[1;4Q", 0x6900},   // Alt before Shift: Alt-F2
        // the older form with the modifier after ESC O
        {"\x1bO2P", 0x5400},
        {"\x1bO5D", 0x7300},
        // keys the PC gives no code of their own with that shift: the plain key
        {"\x1b[1;2D", kKeyLeft},
        {"\x1b[1;3D", kKeyLeft},
        {"\x1b[1;7D", kKeyLeft},
        {"\x1b[1;2H", kKeyHome},
        {"\x1b[5;5~", kKeyPageUp},
        {"\x1b[3;5~", kKeyDelete},
        {"\x1b[1;1P", key_f(1)},
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        EXPECT_EQ(decoder.feed(c.bytes), Keys{c.key}) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(decoder.pending()) << testing::PrintToString(c.bytes);
    }
}

// Every function key F1 to F10 in the form tmux and xterm send it, with each shift.
TEST(TerminalKeys, EveryFunctionKeyWithEachShiftHasItsCode) {
    const std::string unshifted[10] = {"\x1b[1;@P",  "\x1b[1;@Q",  "\x1b[1;@R",  "\x1b[1;@S",
                                       "\x1b[15;@~", "\x1b[17;@~", "\x1b[18;@~", "\x1b[19;@~",
                                       "\x1b[20;@~", "\x1b[21;@~"};
    struct Shift {
        char modifier;
        std::uint8_t first_scan;  // of F1
    };
    for (const Shift shift : {Shift{'2', 0x54}, Shift{'5', 0x5E}, Shift{'3', 0x68}}) {
        for (int n = 1; n <= 10; ++n) {
            std::string bytes = unshifted[n - 1];
            bytes[bytes.find('@')] = shift.modifier;
            TerminalKeys decoder;
            EXPECT_EQ(decoder.feed(bytes),
                      Keys{static_cast<std::uint16_t>((shift.first_scan + n - 1) << 8)})
                << testing::PrintToString(bytes);
        }
    }
}

// A terminal whose locale is not UTF-8 sends its characters in the locale's codeset; its
// escape sequences and ASCII keys are the same as ever.
TEST(TerminalKeys, CharactersComeInTheTerminalsCodeset) {
    struct Case {
        const char* codeset;
        std::string bytes;
        Keys keys;
    };
    const Case cases[] = {
        {"ISO-8859-1", "\xE9\xC7", {0x0082, 0x0080}},  // Latin-1 é and Ç: their CP437 bytes
        {"ISO-8859-1", "\xC3\xA9", {}},  // UTF-8's é is two Latin-1 letters CP437 lacks
        {"ISO-8859-1", "\xA4", {}},      // the currency sign, not in code page 437
        {"KOI8-R", "\xD7", {}},          // Cyrillic, not in code page 437
        {"ANSI_X3.4-1968",
         "\xE9"
         "a\xC3\xA9",
         {0x1E61}},  // ASCII has no byte from 80h up
        {"NO-SUCH-CODESET",
         "\xE9"
         "a",
         {0x1E61}},
        {"ISO-8859-1", "a\x1b[A\x1bOP\r\x7f", {0x1E61, kKeyUp, key_f(1), kKeyEnter, kKeyBackspace}},
        {"UTF-8", "\xC3\xA9\xE9", {0x0082}},  // back to UTF-8: a lone E9h is no character
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        decoder.use_codeset(c.codeset);
        EXPECT_EQ(decoder.feed(c.bytes), c.keys)
            << c.codeset << " " << testing::PrintToString(c.bytes);
        EXPECT_EQ(decoder.flush(), Keys{}) << c.codeset;
    }
}

// A character of a multibyte codeset cut between two reads waits for its rest, as a UTF-8
// one does.
TEST(TerminalKeys, AMultibyteCharacterWaitsForItsRest) {
    TerminalKeys decoder;
    decoder.use_codeset("EUC-JP");
    EXPECT_EQ(decoder.feed("a\xA4"), Keys{0x1E61});
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("\xA2"
                           "b"),
              Keys{0x3062})
        << "hiragana A, not in code page 437";
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.feed("\xA4"), Keys{});
    EXPECT_EQ(decoder.flush(), Keys{}) << "given up: a partial character is no key";
    EXPECT_FALSE(decoder.pending());
}

TEST(TerminalKeys, PartialSequencesWaitForTheirRest) {
    struct Case {
        std::string first, second;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b", "[A", {kKeyUp}},
        {"\x1b[", "A", {kKeyUp}},
        {"\x1b[1", "5~", {key_f(5)}},
        {"\x1bO", "P", {key_f(1)}},
        {"\x1b[[", "B", {key_f(2)}},
        {"\xe2\x96", "\x91", {0x00B0}},
        {"\x1b[1;", "5D", {kKeyCtrlLeft}},
        {"\x1b[1;5", "D", {kKeyCtrlLeft}},
        {"\x1bO2", "P", {key_f(1, KeyShift::shift)}},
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
        {"\x1bO2", {kKeyEscape, 0x184F, 0x0332}},
    };
    for (const Case& c : cases) {
        TerminalKeys decoder;
        EXPECT_EQ(decoder.feed(c.bytes), Keys{});
        EXPECT_EQ(decoder.flush(), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(decoder.flush(), Keys{});
    }
}

// A run of parameters longer than any key's sequence is not waited for: its ESC is the
// Escape key and the bytes after it are keys of their own, so the bytes held stay few.
TEST(TerminalKeys, AnOverlongSequenceIsNoKeysAndIsNotHeld) {
    for (const std::string start : {"\x1b[", "\x1bO"}) {
        TerminalKeys decoder;
        const Keys keys = decoder.feed(start + std::string(100, '1'));
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), kKeyEscape) << testing::PrintToString(start);
        EXPECT_FALSE(decoder.pending()) << testing::PrintToString(start);
    }
}

}  // namespace
