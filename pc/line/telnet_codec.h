// The telnet stream of a network serial port (RFC 2217), both ways: the client side of the
// rfc2217 line and the server side of the modem simulator use this one codec.
//
// Data: a data byte FFh travels as IAC IAC, both ways. Options are negotiated the RFC 1143
// way for a side that never turns an option off: an offer of an option this side accepts
// is agreed to once, any other offer is refused, a request of our own is made once, and an
// answer (to our request, or to our own answer) is never answered, so the two sides cannot
// loop. Subnegotiations carry their values with IAC doubled; those of COM-PORT-OPTION (44)
// come out as COM-PORT commands, the server's answers and notices being the command + 100.
//
// The codec holds no descriptor and no clock: bytes go in through decode(), what it found
// comes out as events, and what is to go on the wire collects in output() for the owner to
// write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::line {

namespace telnet {

inline constexpr std::uint8_t kSe = 240, kSb = 250;
inline constexpr std::uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;

inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server's answers and notices add
// kServerOffset (SET-BAUDRATE 1 is answered with 101, NOTIFY-MODEMSTATE is 107).
inline constexpr std::uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4, kSetControl = 5, kNotifyModemState = 7;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kServerOffset = 100;

// SET-CONTROL values for DTR and RTS.
inline constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

// NOTIFY-MODEMSTATE bits: the lines, and in the low nibble their changes.
inline constexpr std::uint8_t kStateDcd = 0x80, kStateRi = 0x40, kStateDsr = 0x20;
inline constexpr std::uint8_t kStateCts = 0x10, kStateDeltaDcd = 0x08, kStateTrailingRi = 0x04;
inline constexpr std::uint8_t kStateDeltaDsr = 0x02, kStateDeltaCts = 0x01;

}  // namespace telnet

class TelnetCodec {
public:
    // Our side of an option (WILL/WONT, asked by DO/DONT) or the peer's (DO/DONT, told by
    // WILL/WONT).
    enum class Side : std::uint8_t { local, remote };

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
        Side side = Side::local;
        bool operator==(const Event&) const = default;
    };

    // This side agrees to the option on that side when the peer asks for it.
    void accept(Side side, std::uint8_t option);
    // Asks for the option on that side (WILL for ours, DO for the peer's), unless it is on
    // or asked for already; it is then accepted too.
    void request(Side side, std::uint8_t option);
    bool enabled(Side side, std::uint8_t option) const;

    // Takes received bytes and appends what they hold to *events (consecutive data bytes
    // in one event). Answers to the peer's negotiation go to the output.
    void decode(std::string_view bytes, std::vector<Event>* events);

    void send_data(std::string_view bytes);
    void send_data(std::uint8_t byte);
    void send_subnegotiation(std::uint8_t option, std::string_view value);
    void send_com_port(std::uint8_t command, std::string_view value);

    // The encoded bytes for the wire, oldest first; the owner writes and clears them.
    const std::string& output() const { return out_; }
    void clear_output() { out_.clear(); }

private:
    enum class Q : std::uint8_t { no, yes, want_yes };
    enum class Parse : std::uint8_t { data, iac, verb, sb, sb_iac };

    void iac_command(std::uint8_t byte, std::vector<Event>* events);
    void negotiate(std::uint8_t verb, std::uint8_t option, std::vector<Event>* events);
    void end_subnegotiation(std::vector<Event>* events);
    void data_byte(std::uint8_t byte, std::vector<Event>* events);
    void send_escaped(std::string_view bytes);
    void send_raw(std::uint8_t a, std::uint8_t b, std::uint8_t c);

    std::array<Q, 256> state_[2] = {};
    std::array<bool, 256> accepted_[2] = {};
    Parse parse_ = Parse::data;
    std::uint8_t verb_ = 0;
    std::string sb_;
    std::string out_;
};

}  // namespace pc::line
