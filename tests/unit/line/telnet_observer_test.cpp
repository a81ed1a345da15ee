// The telnet codec's observer (the call recorder's view of a network serial port): every
// command the codec finds and every one it sends, in the order of the stream, in words;
// data is no command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/line/telnet_codec.h"
#include "pc/record/record_format.h"

namespace {

using namespace pc::line::telnet;
using pc::line::TelnetCodec;
using ::testing::ElementsAre;

struct Heard : pc::line::LineObserver {
    std::vector<std::string> told;
    void telnet(bool sent, std::uint8_t verb, std::uint8_t option, std::string_view value) override {
        told.push_back((sent ? "> " : "< ") + pc::record::telnet_words(verb, option, value));
    }
};

struct Taker : TelnetCodec::Receiver {
    std::string data_seen;
    void data(std::string_view bytes) override { data_seen += bytes; }
};

TEST(TelnetObserver, HearsEachCommandBothWaysInTheStreamsOrder) {
    Heard heard;
    TelnetCodec codec;
    codec.observe(&heard);
    codec.request(TelnetCodec::Side::local, kComPort);
    Taker taker;
    const std::string in = std::string("AB") + "\xFF\xFD\x2C" +           // DO COM-PORT-OPTION
                           "\xFF\xFB\x01" +                             // WILL ECHO: refused
                           "\xFF\xFA\x2C\x6B\xB0\xFF\xF0" +             // NOTIFY-MODEMSTATE
                           "C\xFF\xFF" + "\xFF\xF1" + "D";              // data, IAC IAC, NOP
    for (const char c : in) codec.decode(std::string_view(&c, 1), taker);  // a byte at a time
    codec.send_com_port(kSetControl, "\x09");
    codec.send_data("\xFF");
    EXPECT_EQ(taker.data_seen, "ABC\xFF" "D");
    EXPECT_THAT(heard.told,
                ElementsAre("> WILL COM-PORT-OPTION", "< DO COM-PORT-OPTION", "< WILL ECHO",
                            "> DONT ECHO",
                            "< SB COM-PORT-OPTION NOTIFY-MODEMSTATE DCD DSR CTS [6B B0]", "< NOP",
                            "> SB COM-PORT-OPTION SET-CONTROL DTR off [05 09]"));
}

}  // namespace
