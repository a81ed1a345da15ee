// The pump of a lent line whose far end is no descriptor a child could be given (a network
// serial port, the test line's modem model): a socket pair, one end the child's standard
// input and output, the other moved to and from the line's far end by the machine while
// the child runs.
//
// The child's bytes wait in the socket while the line holds more than kBackedUp bytes
// unsent. The far end's bytes wait in the line's receive queue while the child has
// kBackedUp bytes unread; the line is read on all the while, as when the UART has it, so its
// modem-state notices and its close are seen at once, and what the far end sends past the
// receive queue's bound is dropped there as an overrun. When the child has ended, what it
// wrote last goes onto the line, and the line drops what the child left unread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/line/fd_stream.h"
#include "pc/line/line.h"

namespace pc::line {

// What a line does for its pump.
class PumpedLine {
public:
    virtual ~PumpedLine() = default;
    // The child's bytes, onto the line.
    virtual void pump_send(std::string_view bytes) = 0;
    // How many bytes the line holds that it has not sent yet.
    virtual std::size_t pump_unsent() const { return 0; }
    // Services the far end: answers what it needs answered and appends up to `room` bytes
    // of the data it sent to *received (the rest waits in the line's receive queue).
    virtual void pump_receive(Micros now, std::size_t room, std::string* received) = 0;
    virtual void pump_wait_fds(std::vector<WaitFd>* fds) const { (void)fds; }
    virtual Micros pump_due() const { return kNever; }
    // The loan is over: what the far end sent that the child did not take is dropped; the
    // line is its UART's again.
    virtual void pump_end() = 0;
};

class LinePump : public LineLoan {
public:
    static constexpr std::size_t kBackedUp = 64 * 1024;

    // A pump for the line; nullptr with the reason in *error when no socket pair can be had.
    static std::unique_ptr<LinePump> open(PumpedLine& line, std::string* error);
    ~LinePump() override;

    int child_fd() const override { return child_end_; }
    void child_started() override;
    void wait_fds(std::vector<WaitFd>* fds) const override;
    Micros next_due() const override;
    void service(Micros now) override;
    void child_ended() override;

private:
    LinePump(PumpedLine& line, int ours, int child_end);
    void from_child();
    // How many more of the far end's bytes the child's side takes now.
    std::size_t room_for_child() const {
        return ours_.queued() < kBackedUp ? kBackedUp - ours_.queued() : 0;
    }

    PumpedLine& line_;
    FdStream ours_;
    int child_end_;
    std::string bytes_;
    bool ended_ = false;
};

}  // namespace pc::line
