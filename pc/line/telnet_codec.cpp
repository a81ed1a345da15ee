#include "pc/line/telnet_codec.h"

namespace pc::line {

using namespace telnet;

namespace {

int index(TelnetCodec::Side side) { return side == TelnetCodec::Side::local ? 0 : 1; }

}  // namespace

void TelnetCodec::accept(Side side, std::uint8_t option) { accepted_[index(side)][option] = true; }

void TelnetCodec::request(Side side, std::uint8_t option) {
    accept(side, option);
    Q& q = state_[index(side)][option];
    if (q != Q::no) return;
    q = Q::want_yes;
    send_raw(kIac, side == Side::local ? kWill : kDo, option);
}

bool TelnetCodec::enabled(Side side, std::uint8_t option) const {
    return state_[index(side)][option] == Q::yes;
}

void TelnetCodec::decode(std::string_view bytes, std::vector<Event>* events) {
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (parse_) {
            case Parse::data:
                if (byte == kIac)
                    parse_ = Parse::iac;
                else
                    data_byte(byte, events);
                break;
            case Parse::iac: iac_command(byte, events); break;
            case Parse::verb:
                negotiate(verb_, byte, events);
                parse_ = Parse::data;
                break;
            case Parse::sb:
                if (byte == kIac)
                    parse_ = Parse::sb_iac;
                else
                    sb_.push_back(static_cast<char>(byte));
                break;
            case Parse::sb_iac:
                if (byte == kIac) {
                    sb_.push_back(static_cast<char>(byte));
                    parse_ = Parse::sb;
                } else if (byte == kSe) {
                    end_subnegotiation(events);
                    parse_ = Parse::data;
                } else {
                    // A command inside a subnegotiation: the subnegotiation was cut off;
                    // drop it and take the command as it stands.
                    sb_.clear();
                    iac_command(byte, events);
                }
                break;
        }
    }
}

void TelnetCodec::data_byte(std::uint8_t byte, std::vector<Event>* events) {
    if (events->empty() || events->back().kind != Event::Kind::data)
        events->push_back({Event::Kind::data, 0, {}});
    events->back().bytes.push_back(static_cast<char>(byte));
}

// The byte after an IAC.
void TelnetCodec::iac_command(std::uint8_t byte, std::vector<Event>* events) {
    if (byte == kIac) {
        data_byte(byte, events);
        parse_ = Parse::data;
    } else if (byte >= kWill) {
        verb_ = byte;
        parse_ = Parse::verb;
    } else if (byte == kSb) {
        sb_.clear();
        parse_ = Parse::sb;
    } else {
        events->push_back({Event::Kind::command, byte, {}});
        parse_ = Parse::data;
    }
}

// RFC 1143 for a side that never turns an option off itself: an offer in state no is
// agreed to (WILL/DO) or refused (WONT/DONT); an agreement in want_yes is the answer to our
// request and is not answered; in yes nothing changes. A refusal or a turn-off is
// acknowledged only when the option was on.
void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, std::vector<Event>* events) {
    const Side side = (verb == kDo || verb == kDont) ? Side::local : Side::remote;
    const bool on = verb == kDo || verb == kWill;
    Q& q = state_[index(side)][option];
    const std::uint8_t yes = side == Side::local ? kWill : kDo;
    const std::uint8_t no = side == Side::local ? kWont : kDont;
    if (on) {
        if (q == Q::yes) return;
        if (q == Q::no) {
            if (!accepted_[index(side)][option]) {
                send_raw(kIac, no, option);
                return;
            }
            send_raw(kIac, yes, option);
        }
        q = Q::yes;
        events->push_back({Event::Kind::option_on, option, {}, side});
    } else {
        if (q == Q::no) return;
        if (q == Q::yes) send_raw(kIac, no, option);
        q = Q::no;
        events->push_back({Event::Kind::option_off, option, {}, side});
    }
}

void TelnetCodec::end_subnegotiation(std::vector<Event>* events) {
    if (sb_.empty()) return;
    const auto option = static_cast<std::uint8_t>(sb_[0]);
    if (option == kComPort && sb_.size() >= 2)
        events->push_back(
            {Event::Kind::com_port, static_cast<std::uint8_t>(sb_[1]), sb_.substr(2)});
    else
        events->push_back({Event::Kind::subnegotiation, option, sb_.substr(1)});
    sb_.clear();
}

void TelnetCodec::send_escaped(std::string_view bytes) {
    for (const char c : bytes) {
        out_.push_back(c);
        if (static_cast<std::uint8_t>(c) == kIac) out_.push_back(c);
    }
}

void TelnetCodec::send_raw(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    out_.push_back(static_cast<char>(a));
    out_.push_back(static_cast<char>(b));
    out_.push_back(static_cast<char>(c));
}

void TelnetCodec::send_data(std::string_view bytes) { send_escaped(bytes); }

void TelnetCodec::send_data(std::uint8_t byte) {
    out_.push_back(static_cast<char>(byte));
    if (byte == kIac) out_.push_back(static_cast<char>(byte));
}

void TelnetCodec::send_subnegotiation(std::uint8_t option, std::string_view value) {
    out_.push_back(static_cast<char>(kIac));
    out_.push_back(static_cast<char>(kSb));
    send_data(option);
    send_escaped(value);
    out_.push_back(static_cast<char>(kIac));
    out_.push_back(static_cast<char>(kSe));
}

void TelnetCodec::send_com_port(std::uint8_t command, std::string_view value) {
    std::string payload(1, static_cast<char>(command));
    payload += value;
    send_subnegotiation(kComPort, payload);
}

}  // namespace pc::line
