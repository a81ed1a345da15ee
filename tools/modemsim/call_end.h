// How a call of the modem simulator ended, the scripted call's and the recorded call's
// alike: the exit codes of modemsim.
#pragma once

namespace modemsim {

inline constexpr int kCallOver = 0;             // the program closed the connection after the
                                                // script had run to its end
inline constexpr int kBadUsage = 1;             // a bad option or script
inline constexpr int kTimedOut = 2;             // the script's timeout came first
inline constexpr int kScriptUnfinished = 3;     // the program closed the connection while a
                                                // step of the script was still waiting
inline constexpr int kCallerProgramFailed = 4;  // the call went to its end, but a program
                                                // the caller ran ended with a code not 0

}  // namespace modemsim
