// A call record as modemsim --show prints it: within 80 columns, the door's bytes gathered
// into lines of text that end after an LF, control bytes shown, withheld bytes as \*, and
// the events between on lines of their own.
#include "tools/modemsim/transcript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/modemsim/record_text.h"

namespace {

using ::testing::ElementsAre;

using modemsim_tests::record_of;

TEST(Transcript, TheCallAsItWentWithinEightyColumns) {
    const std::vector<std::string> lines = modemsim::transcript(record_of({
        "# started 1992-03-07 10:00:00 by process 42",
        "0 0 COM2 open rfc2217:127.0.0.1:4000",
        "10 9 COM2 tx \"\\x0CWelcome \"",
        "14 13 COM2 tx \"back\\r\\nEnter: \"",
        "20 20 door screen C:\\DOOR\\QRIXOPEN.MSG",
        "900 900 COM2 rx \"\\*\\*\"",
        "904 904 COM2 rx \"\\*\\r\"",
        "1000 1000 COM2 dcd off",
        std::string("1001 1001 COM2 tx \"") + std::string(100, 'x') + "\"",
        "# end of the record",
    }));
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80U) << line;
    EXPECT_THAT(lines,
                ElementsAre("Quorix call record, started 1992-03-07 10:00:00 by process 42",
                            "  seconds (machine time)   > the door sent  < it received",
                            "                           - the line       = the door's steps",
                            "    0.000 - open rfc2217:127.0.0.1:4000",
                            "    0.010 > \\x0CWelcome back\\r\\n",
                            "    0.014 > Enter: ",
                            "    0.020 = screen C:\\DOOR\\QRIXOPEN.MSG",
                            "    0.900 < \\*\\*\\*\\r",
                            "    1.000 - dcd off",
                            "    1.001 > " + std::string(68, 'x'),
                            "            " + std::string(32, 'x')));
}

TEST(Transcript, AModemsEchoOfTheDoorsCommandIsNoLineOfItsOwn) {
    const std::vector<std::string> lines = modemsim::transcript(record_of({
        "10 10 COM2 tx \"A\"",
        "10 10 COM2 rx \"A\"",
        "14 14 COM2 tx \"T\"",
        "14 14 COM2 rx \"T\"",
        "18 18 COM2 tx \"\\r\\n\"",
        "18 18 COM2 rx \"\\r\"",
        "22 22 COM2 rx \"\\n\\r\\nOK\\r\\n\"",
        "30 30 COM2 tx \"ATZ\\r\"",
        "31 31 COM2 rx \"AT\"",
        "32 32 COM2 rx \"\\r\\nERROR\\r\\n\"",
        "# end of the record",
    }));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
                ElementsAre("    0.010 > AT\\r\\n  (echoed)", "    0.022 < \\r\\n",
                            "    0.022 < OK\\r\\n", "    0.030 > ATZ\\r  (2 echoed)",
                            "    0.032 < \\r\\n", "    0.032 < ERROR\\r\\n"));
}

TEST(Transcript, ARecordThatWasNotClosedSaysSoAndPortsAreNamedWhenThereAreSeveral) {
    const std::vector<std::string> lines = modemsim::transcript(record_of({
        "0 0 COM1 open tty:/dev/ttyS0",
        "1 1 COM2 open rfc2217:127.0.0.1:4000",
        "5 5 COM2 rx \"OK\"",
        // An escape is never cut between two lines of the transcript.
        std::string("9 9 COM2 tx \"") + std::string(59, 'y') + "\\xB1\\xB1\"",
    }));
    EXPECT_THAT(lines, ElementsAre(::testing::_, ::testing::_, "    0.000 - COM1 open tty:/dev/ttyS0",
                                   "    0.001 - COM2 open rfc2217:127.0.0.1:4000",
                                   "    0.005 < COM2 OK",
                                   "    0.009 > COM2 " + std::string(59, 'y') + "\\xB1",
                                   "            \\xB1",
                                   "(the record ends here: the door did not close it)"));
}

}  // namespace
