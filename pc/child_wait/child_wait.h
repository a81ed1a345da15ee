// DOS Exec's wait for a child program: the program is parked while the child runs.
#pragma once

#include <vector>

#include "pc/clock/clock.h"

namespace pc {

// A descriptor to watch, with the poll events wanted (POLLIN, POLLOUT).
struct WaitFd {
    int fd;
    short events;
};

// What goes on while the program is parked in DOS Exec: the lent line's pump, the child's
// error stream. Nothing else of the machine moves then.
class ChildWatch {
public:
    virtual ~ChildWatch() = default;
    // Descriptors whose readiness is a reason to call service().
    virtual void wait_fds(std::vector<WaitFd>* fds) const { (void)fds; }
    // The machine time at which service() is next due, or kNever.
    virtual Micros next_due() const { return kNever; }
    // Does whatever is ready or due; called on every wake-up of the wait.
    virtual void service(Micros now) { (void)now; }
    // The child has ended: the watch finishes (takes the child's last output) and gives
    // back what it borrowed. Called once, before wait_for_child returns or the exit road
    // runs.
    virtual void child_ended() {}
};

// How long a child has to end after the SIGTERM that the machine passes on to it, before
// it is killed.
inline constexpr int kChildTermGraceMs = 2000;

// The wait of DOS Exec: returns the wait status (as waitpid gives it) once the child
// process pid has ended. The program is parked meanwhile: no device is serviced, no
// interrupt is dispatched and no clock check runs; only the watch is served (under the
// virtual clock, machine time runs on to the watch's next deadline whenever the child has
// nothing to say for a millisecond of real time). A signal that ends the program (SIGINT,
// SIGTERM, SIGHUP) is passed on to the child as SIGTERM; when the child has ended (killed
// after kChildTermGraceMs), the watch is told and the program takes the exit road with 255.
int wait_for_child(int pid, ChildWatch& watch);

}  // namespace pc
