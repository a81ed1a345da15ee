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

}  // namespace pc::line
