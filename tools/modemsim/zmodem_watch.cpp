#include "tools/modemsim/zmodem_watch.h"

#include <algorithm>

namespace modemsim {

namespace {

// ZRQINIT as a hex header: ZPAD ZPAD ZDLE 'B' and the type, 00.
constexpr std::string_view kFirstHeader =
    "**\x18"
    "B00";
// ZFIN (type 08) as a hex header, and as a binary header with a 16-bit ('A') or a 32-bit
// ('C') check: ZPAD ZDLE 'A' or 'C' and the type byte.
constexpr std::string_view kLastHeaders[] = {
    "**\x18"
    "B08",
    "*\x18"
    "A\x08",
    "*\x18"
    "C\x08"};
constexpr std::size_t kLongestHeader = 6;

bool ends_with(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool ZmodemWatch::starts_in(std::string_view bytes, std::string* shown, std::string* session) {
    const std::string seen = recent_ + std::string(bytes);
    const std::size_t at = seen.find(kFirstHeader);
    if (at == std::string::npos) {
        const std::size_t keep = std::min(seen.size(), kFirstHeader.size() - 1);
        recent_ = seen.substr(seen.size() - keep);
        return false;
    }
    *shown = at >= recent_.size() ? std::string(bytes.substr(0, at - recent_.size())) : "";
    *session = seen.substr(at);
    recent_.clear();
    closing_ = one_o_ = false;
    return true;
}

bool ZmodemWatch::ends_in(std::string_view bytes, std::string* session, std::string* after) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        recent_ += bytes[i];
        if (recent_.size() > kLongestHeader) recent_.erase(0, recent_.size() - kLongestHeader);
        bool header = false;
        for (const std::string_view h : kLastHeaders) header = header || ends_with(recent_, h);
        if (header) {
            closing_ = true;
            one_o_ = false;
        } else if (closing_) {
            if (bytes[i] == 'O' && one_o_) {
                *session = std::string(bytes.substr(0, i + 1));
                *after = std::string(bytes.substr(i + 1));
                recent_.clear();
                closing_ = one_o_ = false;
                return true;
            }
            one_o_ = bytes[i] == 'O';
        }
    }
    return false;
}

}  // namespace modemsim
