// The one reading of a COM wiring value, shared by the settings and by open_line.
#include "pc/line/com_wiring.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/line/line.h"

namespace {

using pc::line::parse_com_wiring;
using pc::line::WiringKind;

TEST(ComWiring, TheTwoFormsGiveTheirKindAndTarget) {
    const struct {
        const char* value;
        WiringKind kind;
        const char* target;
    } cases[] = {
        {"tty:/dev/ttyS0", WiringKind::tty, "/dev/ttyS0"},
        {"rfc2217:localhost:7000", WiringKind::rfc2217, "localhost:7000"},
        {"rfc2217:[::1]:7000", WiringKind::rfc2217, "[::1]:7000"},
        {"tty:", WiringKind::tty, ""},  // the open names what is missing
    };
    for (const auto& c : cases) {
        const auto wiring = parse_com_wiring(c.value);
        ASSERT_TRUE(wiring) << c.value;
        EXPECT_EQ(wiring->kind, c.kind) << c.value;
        EXPECT_EQ(wiring->target, c.target) << c.value;
    }
}

TEST(ComWiring, AnythingElseIsRefusedByTheSettingsAndByTheOpenAlike) {
    for (const char* value : {"sim", "", "TTY:/dev/ttyS0", "rfc2217", "/dev/ttyS0", " tty:x"}) {
        EXPECT_FALSE(parse_com_wiring(value)) << value;
        std::string error;
        EXPECT_EQ(pc::line::open_line(2, value, &error), nullptr) << value;
        EXPECT_EQ(error, "COM2 (" + std::string(value) +
                             "): expected tty:DEVICE or rfc2217:HOST:PORT; no UART at that port")
            << value;
    }
}

}  // namespace
