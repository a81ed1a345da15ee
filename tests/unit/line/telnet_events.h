// What the telnet codec found, as a list the checks can compare: a receiver that records
// every call in order (consecutive data in one event).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line/telnet_codec.h"

namespace telnet_events {

using pc::line::TelnetCodec;

struct Event {
    enum class Kind : std::uint8_t {
        data,            // bytes: data, IAC IAC undone
        option_on,       // side, code: the option is now on
        option_off,      // side, code: the option is off (refused, or turned off)
        com_port,        // code: the COM-PORT command, bytes: its value
        subnegotiation,  // code: the option, bytes: the value (other options)
        command,         // code: another telnet command (NOP, GA, BRK ...)
    };
    Kind kind;
    std::uint8_t code = 0;
    std::string bytes;
    TelnetCodec::Side side = TelnetCodec::Side::local;
    bool operator==(const Event&) const = default;
};

class EventList : public TelnetCodec::Receiver {
public:
    std::vector<Event> events;

    void data(std::string_view bytes) override {
        if (events.empty() || events.back().kind != Event::Kind::data)
            events.push_back({Event::Kind::data, 0, {}});
        events.back().bytes += bytes;
    }
    void option(TelnetCodec::Side side, std::uint8_t code, bool on) override {
        events.push_back({on ? Event::Kind::option_on : Event::Kind::option_off, code, {}, side});
    }
    void com_port(std::uint8_t command, std::string_view value) override {
        events.push_back({Event::Kind::com_port, command, std::string(value)});
    }
    void subnegotiation(std::uint8_t code, std::string_view value) override {
        events.push_back({Event::Kind::subnegotiation, code, std::string(value)});
    }
    void command(std::uint8_t code) override { events.push_back({Event::Kind::command, code, {}}); }
};

}  // namespace telnet_events
