// modemsim --replay: the far end of a recorded call played again from its record (the plan of
// replay_plan.h), for one call in real time, behind the same RFC 2217 server as the modem
// simulator's (or a plain TCP port, where the record's was one).
//
// The server greets as the simulator does, answers the door's negotiation and COM-PORT
// commands itself, and tells the modem lines as the record has them: as they were when the
// line opened, and as they moved. Each answer of the plan waits until the door has sent its
// tail, then its pieces go out at their delays after the tail's last token, in the record's
// order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/modemsim/replay_plan.h"

namespace modemsim {

class Replay {
public:
    // Every log line ("  12.345 line 448: rx \"\\r\\nCONNECT 2400\\r\\n\"") goes to log.
    Replay(ReplayPlan plan, std::function<void(const std::string&)> log);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); the port, or -1 with *error.
    int listen(int port, std::string* error);
    // Serves one call; how it ended: kCallOver (the door closed the connection after the
    // whole plan), kTimedOut (the record's length and two minutes more went by), or
    // kScriptUnfinished (the door closed it while an answer still waited or was on its way).
    int run();
    // Where the plan was when the call ended ("record line 448: ..."); empty when it ran to
    // its end.
    const std::string& waiting_step() const;
    // How long the replay waits for the whole call: by default the record's length and two
    // minutes more.
    unsigned timeout_s() const;
    void set_timeout_s(unsigned seconds);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace modemsim
