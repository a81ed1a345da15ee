// What a COM port is wired to, as the machine's settings write it: "tty:DEVICE" (a real
// serial port) or "rfc2217:HOST:PORT" (a network serial port).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::line {

enum class WiringKind { tty, rfc2217 };

struct ComWiring {
    WiringKind kind = WiringKind::tty;
    std::string target;  // the DEVICE, or HOST:PORT
};

// The forms a wiring value takes, for the messages that refuse one.
inline constexpr std::string_view kComWiringForms = "tty:DEVICE or rfc2217:HOST:PORT";

// The wiring a value names; nullopt when it is neither form. The target itself is checked
// when the line is opened.
std::optional<ComWiring> parse_com_wiring(std::string_view value);

// An rfc2217 target taken apart at its last colon (so a numeric IPv6 host keeps its own);
// nullopt when the host or the port is missing.
struct HostPort {
    std::string host;
    std::string port;
};
std::optional<HostPort> split_host_port(std::string_view target);

}  // namespace pc::line
