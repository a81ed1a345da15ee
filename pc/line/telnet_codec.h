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
// The codec holds no descriptor and no clock: bytes go in through decode(), what it finds
// goes at once to the owner's Receiver, in the order of the stream, and what is to go on the
// wire collects in output() for the owner to write. It keeps nothing of what it found, so a
// peer that sends endless commands or notices costs no memory here; a subnegotiation is
// held only up to kMaxSubnegotiation bytes (a longer one is dropped and counted, and the
// stream goes on after it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line/line_observer.h"

namespace pc::line {

namespace telnet {

inline constexpr std::uint8_t kSe = 240, kSb = 250;
inline constexpr std::uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;

inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server's answers and notices add
// kServerOffset (SET-BAUDRATE 1 is answered with 101, NOTIFY-MODEMSTATE is 107). SIGNATURE
// without a value asks the other side for its signature, a text naming it.
inline constexpr std::uint8_t kSignature = 0, kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3;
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

    // Where decode() hands what it finds, as it finds it.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        // Data bytes, IAC IAC undone (a run of them may come in several calls).
        virtual void data(std::string_view bytes) = 0;
        // The option on that side is now on, or off (refused, or turned off).
        virtual void option(Side /*side*/, std::uint8_t /*code*/, bool /*on*/) {}
        // A COM-PORT command with its value.
        virtual void com_port(std::uint8_t /*command*/, std::string_view /*value*/) {}
        // The subnegotiation of another option, with its value.
        virtual void subnegotiation(std::uint8_t /*code*/, std::string_view /*value*/) {}
        // Another telnet command (NOP, GA, BRK ...).
        virtual void command(std::uint8_t /*code*/) {}
    };

    // The longest subnegotiation (option, command and value) taken; RFC 2217's own are a
    // few bytes, a signature text some tens.
    static constexpr std::size_t kMaxSubnegotiation = 256;

    // This side agrees to the option on that side when the peer asks for it.
    void accept(Side side, std::uint8_t option);
    // Asks for the option on that side (WILL for ours, DO for the peer's), unless it is on
    // or asked for already; it is then accepted too.
    void request(Side side, std::uint8_t option);
    bool enabled(Side side, std::uint8_t option) const;

    // Takes received bytes and hands what they hold to `to`. Answers to the peer's
    // negotiation go to the output.
    void decode(std::string_view bytes, Receiver& to);
    // Subnegotiations dropped because they were longer than kMaxSubnegotiation (counted as
    // soon as one goes past it).
    std::uint64_t subnegotiations_dropped() const { return too_long_; }

    void send_data(std::string_view bytes);
    void send_data(std::uint8_t byte);
    void send_subnegotiation(std::uint8_t option, std::string_view value);
    void send_com_port(std::uint8_t command, std::string_view value);

    // Tells every command the codec finds or sends to the observer (nullptr: none), as it
    // finds or sends it; data is not told.
    void observe(LineObserver* observer) { observer_ = observer; }

    // The encoded bytes for the wire, oldest first; the owner writes and clears them.
    const std::string& output() const { return out_; }
    void clear_output() { out_.clear(); }

private:
    enum class Q : std::uint8_t { no, yes, want_yes };
    enum class Parse : std::uint8_t { data, iac, verb, sb, sb_iac };

    std::size_t take_data(std::string_view bytes, Receiver& to);
    std::size_t take_subnegotiation(std::string_view bytes);
    void keep_in_subnegotiation(std::string_view body);
    void iac_command(std::uint8_t byte, Receiver& to);
    void negotiate(std::uint8_t verb, std::uint8_t option, Receiver& to);
    void start_subnegotiation();
    void end_subnegotiation(Receiver& to);
    void send_escaped(std::string_view bytes);
    void send_raw(std::uint8_t a, std::uint8_t b, std::uint8_t c);

    std::array<Q, 256> state_[2] = {};
    std::array<bool, 256> accepted_[2] = {};
    Parse parse_ = Parse::data;
    std::uint8_t verb_ = 0;
    std::string sb_;
    bool sb_too_long_ = false;  // the subnegotiation being read is past the bound
    std::uint64_t too_long_ = 0;
    std::string out_;
    LineObserver* observer_ = nullptr;
};

}  // namespace pc::line
