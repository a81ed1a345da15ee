#include "pc/line/fd_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::line {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1'000'000;
}

}  // namespace

FdStream::FdStream(int fd) : fd_(fd) {
    struct stat st {};
    socket_ = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

FdStream::~FdStream() { close(); }

// error: the errno of the call that saw the end, 0 for an end of file.
void FdStream::far_end_gone(int error) {
    ::close(fd_);
    fd_ = -1;
    gone_ = true;
    gone_cause_ = error == 0 ? "end of file" : std::strerror(error);
    queue_.clear();
}

std::size_t FdStream::write_some(const char* data, std::size_t size) {
    for (;;) {
        // A socket whose peer has gone must not raise SIGPIPE.
        const ssize_t n =
            socket_ ? ::send(fd_, data, size, MSG_NOSIGNAL) : ::write(fd_, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) far_end_gone(errno);
        return 0;
    }
}

void FdStream::write(std::string_view bytes) {
    if (fd_ < 0 || bytes.empty()) return;
    if (queue_.empty()) {
        const std::size_t n = write_some(bytes.data(), bytes.size());
        if (fd_ < 0) return;
        bytes.remove_prefix(n);
        if (bytes.empty()) return;
    } else if (queue_.size() + bytes.size() > kQueueLimit) {
        // Behind a full queue the write goes whole or not at all; the rest of a write begun
        // is always queued, so nothing is cut.
        dropped_ += bytes.size();
        return;
    }
    queue_.append(bytes);
}

short FdStream::wait_events() const { return queue_.empty() ? POLLIN : POLLIN | POLLOUT; }

void FdStream::flush() {
    while (fd_ >= 0 && !queue_.empty()) {
        const std::size_t n = write_some(queue_.data(), queue_.size());
        if (n == 0) return;
        queue_.erase(0, n);
    }
}

bool FdStream::read(std::string* into) {
    if (fd_ < 0) return !gone_;
    char buf[kReadChunk];
    for (std::size_t taken = 0; taken < kReadLimit;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            into->append(buf, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
            // A short read took all there was; a full one may have left more.
            if (static_cast<std::size_t>(n) < kReadChunk) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        far_end_gone(n < 0 ? errno : 0);  // end of file, or an error: the far end has gone
        return false;
    }
    return true;  // the rest waits for the next read
}

bool FdStream::drain(int linger_ms) {
    flush();
    const long until = monotonic_ms() + linger_ms;
    while (fd_ >= 0 && !queue_.empty()) {
        const long left = until - monotonic_ms();
        if (left <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        flush();
    }
    return queue_.empty();
}

void FdStream::close(int linger_ms) {
    if (fd_ < 0) return;
    drain(linger_ms);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    queue_.clear();
}

}  // namespace pc::line
