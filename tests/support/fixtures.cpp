#include "tests/support/fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "tests/support/temp_dir.h"

namespace testing_support {

std::string lp(int length, const std::string& text) {
    return std::string(1, static_cast<char>(length)) + text;
}

std::string default_config_bytes() {
    const std::pair<std::size_t, std::string> fields[] = {
        {0, lp(6, "C:\\BBS")},
        {41, lp(14, "ATM1X4V1S0=0H0")},
        {120, lp(4, "ATDT")},
        {151, "~\x05\x01\x03\x01\x01\x01"},  // key, attempts, vals, timeout, comment, beeps, fon
        {158, std::string("\x00\x02\x00\x01\x02\x00", 6)},  // rules, protocol .. user aborts
        {164, lp(8, "QRIXOPEN")},
        {173, lp(8, "OKAY2VAL")},
        {182, lp(8, "AFTERVAL")},
        {191, lp(8, "TRASHFON")},
        {200, lp(8, "NOTLOCAL")},
        {209, lp(8, "PRE-DOWN")},
        {218, lp(11, "MYRULES.TXT")},
        {297, lp(12, "QUORIX10.LOG")},
        {376, "\x01"},
        {377, lp(12, "QRIXTRSH.FON")},
    };
    std::string bytes(390, '\0');
    for (const auto& [offset, field] : fields) bytes.replace(offset, field.size(), field);
    return bytes;
}

int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

std::string ser2net_config(int port, const std::string& device) {
    const std::string file = QUORIX_SOURCE_DIR "/contrib/ser2net.yaml";
    std::string text = read_file(file);
    const auto put = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error(file + " has no \"" + from + "\"");
        text.replace(at, from.size(), to);
    };
    put("accepter: telnet(rfc2217),tcp,127.0.0.1,3001",
        "accepter: telnet(rfc2217),tcp,127.0.0.1," + std::to_string(port));
    put("connector: serialdev,/dev/ttyS0,", "connector: serialdev," + device + ",");
    return text;
}

}  // namespace testing_support
