#include "pc/line/com_wiring.h"

namespace pc::line {

std::optional<ComWiring> parse_com_wiring(std::string_view value) {
    constexpr std::string_view kTty = "tty:";
    constexpr std::string_view kRfc2217 = "rfc2217:";
    if (value.substr(0, kTty.size()) == kTty)
        return ComWiring{WiringKind::tty, std::string(value.substr(kTty.size()))};
    if (value.substr(0, kRfc2217.size()) == kRfc2217)
        return ComWiring{WiringKind::rfc2217, std::string(value.substr(kRfc2217.size()))};
    return std::nullopt;
}

std::optional<HostPort> split_host_port(std::string_view target) {
    const auto colon = target.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == target.size())
        return std::nullopt;
    return HostPort{std::string(target.substr(0, colon)), std::string(target.substr(colon + 1))};
}

}  // namespace pc::line
