#include "pc/line/telnet_codec.h"

namespace pc::line {

using namespace telnet;

namespace {

int index(TelnetCodec::Side side) { return side == TelnetCodec::Side::local ? 0 : 1; }

constexpr char kIacChar = static_cast<char>(kIac);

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

void TelnetCodec::decode(std::string_view bytes, Receiver& to) {
    while (!bytes.empty()) {
        // Data and the body of a subnegotiation run to the next IAC: taken as runs.
        if (parse_ == Parse::data) {
            bytes.remove_prefix(take_data(bytes, to));
            continue;
        }
        if (parse_ == Parse::sb) {
            bytes.remove_prefix(take_subnegotiation(bytes));
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        switch (parse_) {
            case Parse::iac: iac_command(byte, to); break;
            case Parse::verb:
                if (observer_ != nullptr) observer_->telnet(false, verb_, byte, {});
                negotiate(verb_, byte, to);
                parse_ = Parse::data;
                break;
            case Parse::sb_iac:
                if (byte == kIac) {
                    keep_in_subnegotiation(std::string_view(&kIacChar, 1));
                    parse_ = Parse::sb;
                } else if (byte == kSe) {
                    end_subnegotiation(to);
                    parse_ = Parse::data;
                } else {
                    // A command inside a subnegotiation: the subnegotiation was cut off;
                    // drop it and take the command as it stands.
                    start_subnegotiation();
                    iac_command(byte, to);
                }
                break;
            case Parse::data:
            case Parse::sb: break;  // taken as runs above
        }
    }
}

// The data up to the next IAC (which is taken too); how many bytes were used.
std::size_t TelnetCodec::take_data(std::string_view bytes, Receiver& to) {
    const std::size_t iac = bytes.find(kIacChar);
    if (iac != 0) to.data(bytes.substr(0, iac));
    if (iac == std::string_view::npos) return bytes.size();
    parse_ = Parse::iac;
    return iac + 1;
}

// The subnegotiation's bytes up to the next IAC (which is taken too), kept up to the bound;
// how many bytes were used.
std::size_t TelnetCodec::take_subnegotiation(std::string_view bytes) {
    const std::size_t iac = bytes.find(kIacChar);
    keep_in_subnegotiation(bytes.substr(0, iac));
    if (iac == std::string_view::npos) return bytes.size();
    parse_ = Parse::sb_iac;
    return iac + 1;
}

// Bytes of the subnegotiation's body, up to the bound; one that goes past it is counted the
// moment it does, and dropped when it ends.
void TelnetCodec::keep_in_subnegotiation(std::string_view body) {
    if (sb_too_long_) return;
    const std::size_t room = kMaxSubnegotiation - sb_.size();
    if (body.size() <= room) {
        sb_.append(body);
        return;
    }
    sb_too_long_ = true;
    ++too_long_;
    sb_.clear();
}

// The byte after an IAC.
void TelnetCodec::iac_command(std::uint8_t byte, Receiver& to) {
    if (byte == kIac) {
        to.data(std::string_view(&kIacChar, 1));
        parse_ = Parse::data;
    } else if (byte >= kWill) {
        verb_ = byte;
        parse_ = Parse::verb;
    } else if (byte == kSb) {
        start_subnegotiation();
        parse_ = Parse::sb;
    } else {
        if (observer_ != nullptr) observer_->telnet(false, byte, 0, {});
        to.command(byte);
        parse_ = Parse::data;
    }
}

// RFC 1143 for a side that never turns an option off itself: an offer in state no is
// agreed to (WILL/DO) or refused (WONT/DONT); an agreement in want_yes is the answer to our
// request and is not answered; in yes nothing changes. A refusal or a turn-off is
// acknowledged only when the option was on.
void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, Receiver& to) {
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
        to.option(side, option, true);
    } else {
        if (q == Q::no) return;
        if (q == Q::yes) send_raw(kIac, no, option);
        q = Q::no;
        to.option(side, option, false);
    }
}

void TelnetCodec::start_subnegotiation() {
    sb_.clear();
    sb_too_long_ = false;
}

void TelnetCodec::end_subnegotiation(Receiver& to) {
    if (!sb_too_long_ && !sb_.empty()) {
        const auto option = static_cast<std::uint8_t>(sb_[0]);
        const std::string_view value(sb_);
        if (observer_ != nullptr) observer_->telnet(false, kSb, option, value.substr(1));
        if (option == kComPort && sb_.size() >= 2)
            to.com_port(static_cast<std::uint8_t>(sb_[1]), value.substr(2));
        else
            to.subnegotiation(option, value.substr(1));
    }
    start_subnegotiation();
}

void TelnetCodec::send_escaped(std::string_view bytes) {
    for (const char c : bytes) {
        out_.push_back(c);
        if (static_cast<std::uint8_t>(c) == kIac) out_.push_back(c);
    }
}

void TelnetCodec::send_raw(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    if (observer_ != nullptr) observer_->telnet(true, b, c, {});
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
    if (observer_ != nullptr) observer_->telnet(true, kSb, option, value);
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
