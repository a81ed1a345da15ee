// The sample BBS's caller as the tests' call scripts play him: user 123, JOHN SMITH, whose
// record holds 555-123-4567 (local through the sample's translation 1-555-/, dialed as
// 123-4567) and the password SECRET. Each routine adds the caller's next steps to a script
// and gives the script back, so that a test goes on from where the caller stands:
//
//     testing_support::approves_the_callback(run.script).dial("*", {"BUSY"});
#pragma once

#include "sim/call_script.h"

namespace testing_support {

// Waits at the door's first question for half a second, then hangs up.
sim::CallScript& hangs_up_at_the_first_question(sim::CallScript& script);

// Confirms the record's number at the door's first question.
sim::CallScript& confirms_the_number(sim::CallScript& script);

// Confirms the number and approves the callback the door offers.
sim::CallScript& approves_the_callback(sim::CallScript& script);

// Confirms the number and declines the callback.
sim::CallScript& declines_the_callback(sim::CallScript& script);

// Once called back: answers the page pause and types the right password.
sim::CallScript& answers_the_callback(sim::CallScript& script);

// The typical call: approves the callback; the modem connects at 2400 when the door dials
// 123-4567; the caller, called back, answers it.
sim::CallScript& makes_the_typical_call(sim::CallScript& script);

// Says the record's number is not theirs and types 212-555-0000, which no rule of the
// sample makes local: the door turns it away as not a local call, and the run ends normally
// after the start-up. (Without ANSI the plain screens fill a page, so the caller answers
// the page pause as well.)
sim::CallScript& gives_a_long_distance_number(sim::CallScript& script);

}  // namespace testing_support
