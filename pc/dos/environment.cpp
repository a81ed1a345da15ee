#include <cstdlib>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"

namespace pc::dos {

bool share_installed() { return false; }

std::string get_env(std::string_view name) {
    std::string upper;
    for (char c : name) upper += detail::dos_upper(c);
    const char* value = std::getenv(upper.c_str());
    if (value == nullptr) return {};
    if (upper != "PATH") return value;
    // The host's PATH, each directory seen through the drive map.
    std::string out;
    const std::string_view host = value;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find(':', start);
        if (end == std::string_view::npos) end = host.size();
        const std::string_view dir = host.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            const std::string dos = dos_path_of_host(dir);
            if (!dos.empty()) {
                if (!out.empty()) out += ';';
                out += dos;
            }
        }
        start = end + 1;
    }
    return out;
}

}  // namespace pc::dos
