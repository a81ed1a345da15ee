// The call record's text: bytes in quotes and back, an event's line and back, a whole record
// with what makes it no record, and the telnet exchange in words and back to its bytes.
#include "pc/record/record_format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/line/telnet_codec.h"

namespace {

using namespace pc::line::telnet;
using pc::record::Event;
using ::testing::HasSubstr;

TEST(RecordBytes, EveryByteAndEveryWithheldByteComeBackFromTheirQuotes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::vector<bool> hidden(all.size(), false);
    hidden[65] = hidden[200] = true;  // an 'A' and a byte from 80h up, withheld
    const std::string quoted = pc::record::quote(all, &hidden);
    for (const char c : quoted) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "the record is ASCII, one event a line: " << int(b);
    }
    std::string back;
    std::vector<bool> back_hidden;
    ASSERT_TRUE(pc::record::unquote(quoted, &back, &back_hidden));
    ASSERT_EQ(back.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(back_hidden[i], hidden[i]) << i;
        if (!hidden[i]) {
            EXPECT_EQ(back[i], all[i]) << i;
        }
    }
    EXPECT_THAT(quoted, HasSubstr("\\x08\\t\\n\\x0B\\x0C\\r\\x0E"));
    EXPECT_THAT(quoted, HasSubstr("@\\*B"));  // the withheld A between @ and B
    EXPECT_EQ(pc::record::quote("say \"hi\"\\\x1B[0m\xB1"), "\"say \\\"hi\\\"\\\\\\e[0m\\xB1\"");
}

TEST(RecordBytes, TextThatIsNoQuotedBytesIsRefused) {
    std::string bytes;
    std::vector<bool> hidden;
    for (const char* bad : {"", "\"", "abc", "\"abc", "\"a\"b\"", "\"\\q\"", "\"\\x4\"",
                            "\"\\xG0\"", "\"\\\"", "\"tab\there\""}) {
        EXPECT_FALSE(pc::record::unquote(bad, &bytes, &hidden)) << bad;
    }
}

TEST(RecordEvents, EachKindOfLineComesBackAsItsEvent) {
    Event sent;
    sent.machine_ms = 61200;
    sent.real_ms = 61190;
    sent.where = "COM2";
    sent.kind = "tx";
    sent.bytes = std::string("AT\r\0", 4);
    sent.hidden = {false, false, false, true};
    Event mark;
    mark.machine_ms = 5;
    mark.real_ms = 6;
    mark.where = "door";
    mark.kind = "screen";
    mark.args = "C:\\DOOR\\QRIXOPEN.CLR";
    Event bare;
    bare.where = "COM4";
    bare.kind = "close";
    for (const Event& e : {sent, mark, bare}) {
        const std::string line = pc::record::event_line(e);
        std::string error;
        const auto back = pc::record::parse_event(line, &error);
        ASSERT_TRUE(back) << line << ": " << error;
        EXPECT_EQ(back->machine_ms, e.machine_ms) << line;
        EXPECT_EQ(back->real_ms, e.real_ms) << line;
        EXPECT_EQ(back->where, e.where) << line;
        EXPECT_EQ(back->kind, e.kind) << line;
        EXPECT_EQ(back->hidden, e.hidden) << line;
        if (e.is_data())
            EXPECT_EQ(back->bytes, e.bytes) << line;
        else
            EXPECT_EQ(back->args, e.args) << line;
    }
    EXPECT_EQ(pc::record::event_line(sent), "    61200     61190 COM2 tx \"AT\\r\\*\"");
}

TEST(RecordEvents, AWholeRecordAndWhatIsNone) {
    const std::string good = std::string(pc::record::kRecordMagic) +
                             "\n# started here\n       1        1 COM1 dtr on\r\n\n"
                             "       2        2 door exit 0\n";
    pc::record::Record r;
    std::string error;
    ASSERT_TRUE(pc::record::parse_record(good, &r, &error)) << error;
    ASSERT_EQ(r.events.size(), 2U);
    EXPECT_EQ(r.events[0].line, 3);
    EXPECT_EQ(r.events[0].port(), 1);
    EXPECT_EQ(r.events[1].port(), 0);
    EXPECT_EQ(r.comments, std::vector<std::string>{"started here"});

    struct Bad {
        std::string text;
        std::string why;
    };
    const std::string head = std::string(pc::record::kRecordMagic) + "\n";
    for (const Bad& b : std::vector<Bad>{
             {"", "an empty file is no call record"},
             {"quorix-call-record 2\n", "line 1: not a call record"},
             {head + "1 x COM2 tx \"A\"\n", "line 2: expected the machine time"},
             {head + "1 1 COM5 dtr on\n", "line 2: expected COM1 to COM4 or door"},
             {head + "1 1 door\n", "line 2: the event has no word"},
             {head + "1 1 COM2 rx A\n", "line 2: expected the bytes in double quotes"},
         }) {
        EXPECT_FALSE(pc::record::parse_record(b.text, &r, &error)) << b.text;
        EXPECT_THAT(error, HasSubstr(b.why)) << b.text;
    }
}

TEST(RecordTelnet, CommandsInWordsComeBackToTheirBytes) {
    struct Case {
        std::uint8_t verb, option;
        std::string value;
        std::string words;
    };
    const std::vector<Case> cases = {
        {kWill, kComPort, "", "WILL COM-PORT-OPTION"},
        {kDont, 1, "", "DONT ECHO"},
        {kDo, 200, "", "DO 200"},
        {kSb, kComPort, std::string("\x01\x00\x00\x09\x60", 5),
         "SB COM-PORT-OPTION SET-BAUDRATE 2400 [01 00 00 09 60]"},
        {kSb, kComPort, "\x6B\xB8",
         "SB COM-PORT-OPTION NOTIFY-MODEMSTATE DCD DSR CTS delta-DCD [6B B8]"},
        {kSb, kComPort, "\x05\x09", "SB COM-PORT-OPTION SET-CONTROL DTR off [05 09]"},
        {kSb, kComPort, "\x6B\xFF",
         "SB COM-PORT-OPTION NOTIFY-MODEMSTATE DCD RI DSR CTS delta-DCD "
         "trailing-RI delta-DSR delta-CTS [6B FF]"},
        {kSb, 24, std::string("\x00VT100", 6), "SB TERMINAL-TYPE [00 56 54 31 30 30]"},
        {241, 0, "", "NOP"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::record::telnet_words(c.verb, c.option, c.value), c.words);
        const auto back = pc::record::parse_telnet_words(c.words);
        ASSERT_TRUE(back) << c.words;
        EXPECT_EQ(back->verb, c.verb) << c.words;
        EXPECT_EQ(back->option, c.verb == 241 ? 0 : c.option) << c.words;
        EXPECT_EQ(back->value, c.value) << c.words;
    }
    // On the wire, as a telnet peer sends them: an IAC in a value doubled.
    EXPECT_EQ(pc::record::telnet_bytes({kWill, kComPort, ""}), "\xFF\xFB\x2C");
    EXPECT_EQ(pc::record::telnet_bytes({kSb, kComPort, "\x0B\xFF"}),
              "\xFF\xFA\x2C\x0B\xFF\xFF\xFF\xF0");
    for (const char* bad : {"", "MAYBE ECHO", "WILL", "SB COM-PORT-OPTION 1 2", "SB 44 [0G]"})
        EXPECT_FALSE(pc::record::parse_telnet_words(bad)) << bad;
}

}  // namespace
