#include "pc/line/line_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::line {

std::unique_ptr<LinePump> LinePump::open(PumpedLine& line, std::string* error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("cannot make the program's line: ") + std::strerror(errno);
        return nullptr;
    }
    // Our end never blocks the machine; the child's end is an ordinary blocking one.
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<LinePump>(new LinePump(line, pair[0], pair[1]));
}

LinePump::LinePump(PumpedLine& line, int ours, int child_end)
    : line_(line), ours_(ours), child_end_(child_end) {}

LinePump::~LinePump() {
    if (!ended_) child_ended();
    if (child_end_ >= 0) ::close(child_end_);
}

void LinePump::child_started() {
    // The child holds its end now; ours must go, or the child's end would never be seen.
    if (child_end_ >= 0) ::close(child_end_);
    child_end_ = -1;
}

void LinePump::wait_fds(std::vector<WaitFd>* fds) const {
    if (ours_.is_open()) {
        short events = ours_.has_queued() ? POLLOUT : 0;
        if (line_.pump_unsent() <= kBackedUp) events |= POLLIN;
        if (events != 0) fds->push_back({ours_.fd(), events});
    }
    line_.pump_wait_fds(fds);
}

Micros LinePump::next_due() const { return line_.pump_due(); }

// What the child has written, onto the line.
void LinePump::from_child() {
    bytes_.clear();
    ours_.read(&bytes_);
    if (!bytes_.empty()) line_.pump_send(bytes_);
}

void LinePump::service(Micros now) {
    if (ended_) return;
    ours_.flush();
    if (line_.pump_unsent() <= kBackedUp) from_child();
    bytes_.clear();
    line_.pump_receive(now, room_for_child(), &bytes_);
    if (!bytes_.empty()) ours_.write(bytes_);
}

void LinePump::child_ended() {
    if (ended_) return;
    ended_ = true;
    // Everything the child wrote before it ended is in the socket: it all goes out.
    from_child();
    line_.pump_end();
    ours_.close();
}

}  // namespace pc::line
