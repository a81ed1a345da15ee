// The telnet stream of the network serial port: what a server sends, decoded by the codec
// set up as the door's rfc2217 line sets it up, with no socket.
//
// Input: a 16-bit split point, then the server's bytes.
//
// Properties:
// - decoding in two pieces, split anywhere, gives the events and the replies that decoding
//   it whole gives (data events joined, as a piece boundary may cut one);
// - the data is the input with IAC IAC made one FFh and the commands and subnegotiations
//   taken out, for input in which every IAC inside a subnegotiation is IAC IAC or IAC SE;
// - data sent through the codec comes back whole from a second codec, and nothing else;
// - the replies are commands only, at most one three-byte reply per negotiation received;
// - a client codec and a server codec, their requests and deliveries scheduled by the
//   input, fall quiet: neither answers an answer, however their messages cross.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/line/telnet_codec.h"
#include "tests/unit/line/telnet_events.h"

namespace {

using pc::line::TelnetCodec;
using namespace pc::line::telnet;
using telnet_events::Event;
using telnet_events::EventList;

// The codec as the door's rfc2217 line starts it.
TelnetCodec client() {
    TelnetCodec c;
    c.request(TelnetCodec::Side::local, kComPort);
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        c.request(TelnetCodec::Side::local, option);
        c.request(TelnetCodec::Side::remote, option);
    }
    c.clear_output();  // the requests of the start are not replies
    return c;
}

// The codec as the modem simulator starts it.
TelnetCodec server() {
    TelnetCodec c;
    c.request(TelnetCodec::Side::remote, kComPort);
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        c.request(TelnetCodec::Side::remote, option);
        c.request(TelnetCodec::Side::local, option);
    }
    return c;
}

// Consecutive data events as one.
std::vector<Event> joined(const std::vector<Event>& events) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.kind == Event::Kind::data && !out.empty() && out.back().kind == Event::Kind::data)
            out.back().bytes += e.bytes;
        else if (e.kind != Event::Kind::data || !e.bytes.empty())
            out.push_back(e);
    }
    return out;
}

std::string data_of(const std::vector<Event>& events) {
    std::string data;
    for (const Event& e : events)
        if (e.kind == Event::Kind::data) data += e.bytes;
    return data;
}

// The data of a stream by the telnet rules alone; false when a subnegotiation holds an IAC
// followed by anything but IAC or SE, where receivers differ.
bool reference_data(std::string_view in, std::string* data) {
    enum { text, iac, verb, sb, sb_iac } state = text;
    for (const char ch : in) {
        const auto b = static_cast<std::uint8_t>(ch);
        switch (state) {
            case text:
                if (b == kIac)
                    state = iac;
                else
                    data->push_back(ch);
                break;
            case iac:
                if (b == kIac) {
                    data->push_back(ch);
                    state = text;
                } else if (b == kSb) {
                    state = sb;
                } else if (b >= kWill && b <= kDont) {
                    state = verb;
                } else {
                    state = text;
                }
                break;
            case verb: state = text; break;
            case sb:
                if (b == kIac) state = sb_iac;
                break;
            case sb_iac:
                if (b == kSe)
                    state = text;
                else if (b == kIac)
                    state = sb;
                else
                    return false;
                break;
        }
    }
    return true;
}

// Negotiations (IAC WILL/WONT/DO/DONT x) in the stream, outside subnegotiations.
std::size_t negotiations(std::string_view in) {
    std::size_t count = 0;
    bool in_sb = false;
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        if (static_cast<std::uint8_t>(in[i]) != kIac) continue;
        const auto next = static_cast<std::uint8_t>(in[i + 1]);
        if (in_sb) {
            if (next == kSe) in_sb = false;
        } else if (next == kSb) {
            in_sb = true;
        } else if (next >= kWill && next <= kDont) {
            ++count;
            ++i;  // the option byte is the verb's, whatever its value
        }
        ++i;  // the byte after IAC is taken with it
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t split_at = in.word();
    const std::string stream = in.rest();
    const std::size_t split = stream.empty() ? 0 : split_at % (stream.size() + 1);

    TelnetCodec whole = client();
    EventList whole_found;
    whole.decode(stream, whole_found);
    const std::vector<Event>& whole_events = whole_found.events;

    TelnetCodec pieces = client();
    EventList pieces_found;
    pieces.decode(std::string_view(stream).substr(0, split), pieces_found);
    pieces.decode(std::string_view(stream).substr(split), pieces_found);
    const std::vector<Event>& piece_events = pieces_found.events;
    fuzz::check(joined(whole_events) == joined(piece_events), "a split changes no event");
    fuzz::check(whole.output() == pieces.output(), "a split changes no reply");

    std::string expected;
    const bool well_formed = reference_data(stream, &expected);
    if (well_formed)
        fuzz::check(data_of(whole_events) == expected, "the data is the stream without telnet");

    // The replies: commands only, one at most for each negotiation.
    const std::string replies = whole.output();
    if (well_formed)
        fuzz::check(replies.size() <= 3 * negotiations(stream), "at most a reply a negotiation");
    TelnetCodec peer = server();
    peer.clear_output();
    EventList peer_found;
    peer.decode(replies, peer_found);
    fuzz::check(data_of(peer_found.events).empty(), "a reply carries no data");

    // Two codecs that follow the rules never negotiate for ever, however their messages
    // cross: the stream's bytes as a schedule of requests on either side and of deliveries
    // of a few bytes at a time, then everything delivered until it is quiet.
    TelnetCodec a = client(), b = server();
    std::string to_b, to_a = b.output();
    b.clear_output();
    EventList ignored;
    const auto take = [](TelnetCodec& c, std::string* queue) {
        *queue += c.output();
        c.clear_output();
    };
    const auto deliver = [&ignored](TelnetCodec& to, std::string* queue, std::size_t n) {
        const std::string piece = queue->substr(0, n);
        queue->erase(0, piece.size());
        ignored.events.clear();
        to.decode(piece, ignored);
    };
    constexpr std::uint8_t kOptions[4] = {kBinary, kSuppressGoAhead, kComPort, 24};
    for (const char ch : stream) {
        const auto step = static_cast<std::uint8_t>(ch);
        const auto side = (step >> 2) & 1 ? TelnetCodec::Side::remote : TelnetCodec::Side::local;
        const std::uint8_t option = kOptions[(step >> 3) & 3];
        const std::size_t n = (step >> 2) + 1u;
        switch (step & 3) {
            case 0: a.request(side, option); break;
            case 1: b.request(side, option); break;
            case 2: deliver(b, &to_b, n); break;
            case 3: deliver(a, &to_a, n); break;
        }
        take(a, &to_b);
        take(b, &to_a);
    }
    for (int round = 0; round < 16 && !(to_a.empty() && to_b.empty()); ++round) {
        deliver(b, &to_b, to_b.size());
        deliver(a, &to_a, to_a.size());
        take(a, &to_b);
        take(b, &to_a);
    }
    fuzz::check(to_a.empty() && to_b.empty(), "two codecs never negotiate for ever");

    // Data through the codec comes back whole.
    TelnetCodec sender, receiver;
    sender.send_data(stream);
    EventList received;
    receiver.decode(sender.output(), received);
    fuzz::check(joined(received.events).size() <= 1 && data_of(received.events) == stream,
                "data sent comes back whole and alone");
    return 0;
}
