#include "tests/support/callers.h"

namespace testing_support {

sim::CallScript& hangs_up_at_the_first_question(sim::CallScript& script) {
    return script.expect("? (Y/N) ").wait(500).hang_up();
}

sim::CallScript& confirms_the_number(sim::CallScript& script) {
    return script.expect("? (Y/N) ").send("Y");
}

sim::CallScript& approves_the_callback(sim::CallScript& script) {
    return confirms_the_number(script).expect("Continue ? (Y/N) ").send("Y");
}

sim::CallScript& declines_the_callback(sim::CallScript& script) {
    return confirms_the_number(script).expect("Continue ? (Y/N) ").send("N");
}

sim::CallScript& answers_the_callback(sim::CallScript& script) {
    return script.expect("Press any Key to Continue")
        .send(" ")
        .expect("Enter Your Password : ")
        .send("SECRET\r");
}

sim::CallScript& makes_the_typical_call(sim::CallScript& script) {
    approves_the_callback(script).dial("123-4567", {"CONNECT 2400"});
    return answers_the_callback(script);
}

sim::CallScript& gives_a_long_distance_number(sim::CallScript& script) {
    return script.expect("? (Y/N) ")
        .send("N")
        .expect(": ")
        .send("2125550000\r")
        .expect("? (Y/N) ")
        .send("Y")
        .expect("Press any Key to Continue")
        .send(" ");
}

}  // namespace testing_support
