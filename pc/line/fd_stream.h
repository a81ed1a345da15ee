// A non-blocking byte stream over a descriptor (a serial port or a socket), shared by the
// tty and rfc2217 lines and the modem simulator.
//
// write() hands the bytes to the descriptor at once, with one system call, and queues what
// it does not take; while something is queued, later writes only queue and the owner asks
// for POLLOUT (wait_events), and flush() writes the queue when the descriptor is ready. So
// a line that keeps up costs one system call per write and never a poll before it. read()
// takes what is there, up to kReadLimit bytes a call, so a far end that sends without end
// cannot keep one read going or grow what it fills. A write behind a queue of kQueueLimit
// bytes (a far end that takes nothing) is dropped whole, so a telnet command is never cut,
// and counted; the queue holds at most kQueueLimit bytes and the rest of one write. The far end
// going away (end of file, a reset, a pulled adapter, the other side of a pseudo-terminal closed)
// closes the stream and sets gone().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::line {

class FdStream {
public:
    static constexpr std::size_t kReadLimit = 64 * 1024;
    static constexpr std::size_t kQueueLimit = 256 * 1024;

    FdStream() = default;
    // Takes the descriptor (set non-blocking by the caller).
    explicit FdStream(int fd);
    ~FdStream();
    FdStream(const FdStream&) = delete;
    FdStream& operator=(const FdStream&) = delete;

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // The far end has gone (the stream is closed then).
    bool gone() const { return gone_; }
    // How it went: the error the descriptor gave ("Connection reset by peer", "Input/output
    // error"), or "end of file" for an orderly close; empty while it has not gone.
    const std::string& gone_cause() const { return gone_cause_; }

    void write(std::string_view bytes);
    bool has_queued() const { return !queue_.empty(); }
    std::size_t queued() const { return queue_.size(); }
    // Bytes of writes dropped because the queue was full.
    std::uint64_t dropped() const { return dropped_; }
    // POLLIN, and POLLOUT while something is queued.
    short wait_events() const;
    // Writes what is queued, as far as the descriptor takes it.
    void flush();
    // Appends what the descriptor holds now, up to kReadLimit bytes, to *into. False when
    // the far end has gone. A read that got less than it asked for took all there was and
    // stops there, so an end right behind the data is seen at the next read (the descriptor
    // polls readable); so is what is left past kReadLimit.
    bool read(std::string* into);
    // Writes what is queued, waiting at most linger_ms for the descriptor to take it; true
    // when nothing is left queued.
    bool drain(int linger_ms);
    // Writes what is queued, waiting at most linger_ms for the descriptor to take it, and
    // closes the descriptor.
    void close(int linger_ms = 0);

private:
    // One write of bytes; how many the descriptor took (0 when it takes none now).
    std::size_t write_some(const char* data, std::size_t size);
    void far_end_gone(int error);

    int fd_ = -1;
    bool socket_ = false;
    bool gone_ = false;
    std::string gone_cause_;
    std::string queue_;
    std::uint64_t dropped_ = 0;
};

}  // namespace pc::line
