// The smallest client of a network serial port: connects to 127.0.0.1:PORT, sends one byte
// and ends. The spawn benchmark measures the door's start against it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(std::atoi(argv[1])));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    const char byte = 'x';
    if (write(fd, &byte, 1) != 1) return 1;
    close(fd);
    return 0;
}
