// The names DOS takes for one component of a path, and their 8.3 form.
#include <string>
#include <string_view>

#include "pc/dos/drives.h"

namespace pc::dos::detail {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

// The characters DOS refuses in a name, besides the control characters and the path
// separator.
constexpr std::string_view kForbidden = "\"+,/:;<=>[]|\\";

}  // namespace

bool dos_name_ok(std::string_view name, bool pattern) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) return false;
        if (kForbidden.find(c) != std::string_view::npos) return false;
        if ((c == '*' || c == '?') && !pattern) return false;
    }
    return true;
}

std::optional<std::string> short_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    // DOS has no name without a base ("" or ".LOG") and no second dot ("A.B.C").
    if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
    std::string out(base.substr(0, kBaseLength));
    if (!extension.empty()) {
        out += '.';
        out += extension.substr(0, kExtensionLength);
    }
    return out;
}

}  // namespace pc::dos::detail
