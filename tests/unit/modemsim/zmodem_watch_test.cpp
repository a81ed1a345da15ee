// Where modemsim's terminal finds a ZMODEM download's start and end in what the door sends.
#include "tools/modemsim/zmodem_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using modemsim::ZmodemWatch;
using namespace std::string_literals;

// The sender's first header (ZRQINIT) and last (ZFIN) as lrzsz's sz sends them.
const std::string kZrqinit =
    "**\x18"
    "B00000000000000\r\x8a\x11";
const std::string kZfin =
    "**\x18"
    "B0800000000022d\r\x8a";
// A data subpacket that holds "OO" and a ZDLE, escaped as in every session.
const std::string kData =
    "\x18"
    "A\x0a\x00\x00\x00\x00\x01\x02OOPS\x18X\x18h\x12\x34"s;

struct Found {
    bool found = false;
    std::string first, second;
};

// Feeds the pieces to starts_in (or ends_in) one after the other, up to the first that
// finds something.
Found feed(ZmodemWatch& w, const std::vector<std::string>& pieces, bool end) {
    Found f;
    for (const std::string& p : pieces) {
        f.found = end ? w.ends_in(p, &f.first, &f.second) : w.starts_in(p, &f.first, &f.second);
        if (f.found) return f;
    }
    return f;
}

TEST(ZmodemWatch, TheFirstHeaderStartsTheSession) {
    ZmodemWatch w;
    Found f = feed(w, {"Choices:Z\r\nrz\r" + kZrqinit}, false);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.first, "Choices:Z\r\nrz\r") << "the screen's";
    EXPECT_EQ(f.second, kZrqinit) << "the receiver's";

    // Cut between reads: the receiver gets the whole header.
    ZmodemWatch cut;
    f = feed(cut, {"rz\r*", "*\x18", "B0", "0000000000000\r"}, false);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.first, "");
    EXPECT_EQ(f.second,
              "**\x18"
              "B00000000000000\r");

    ZmodemWatch none;
    EXPECT_FALSE(feed(none,
                      {"**B00 ***",
                       "\x18"
                       "B01 *\x18"
                       "A\x08",
                       "text"},
                      false)
                     .found);
}

TEST(ZmodemWatch, TheSendersOverAndOutAfterZfinEndsTheSession) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string session_end, after;  // of the piece that ends it
    };
    const Case cases[] = {
        {"in one piece", {kData + kZfin + "OOBBS Rules"}, kData + kZfin + "OO", "BBS Rules"},
        {"a byte at a time", {kZfin, "O", "O", "B"}, "O", ""},
        {"the header cut",
         {kData + "**\x18"
                  "B0",
          "8000", "00000022d\r\x8a", "OOB"},
         "OO",
         "B"},
        {"a binary ZFIN with a 32-bit check",
         {"*\x18"
          "C\x08\x00\x00\x00\x00\x01\x02\x03\x04OOx"s},
         "*\x18"
         "C\x08\x00\x00\x00\x00\x01\x02\x03\x04OO"s,
         "x"},
        {"ZFIN sent again", {kZfin + "O" + kZfin, "OO\r\n"}, "OO", "\r\n"},
    };
    for (const Case& c : cases) {
        ZmodemWatch w;
        std::string shown, session;
        ASSERT_TRUE(w.starts_in(kZrqinit, &shown, &session));
        const Found f = feed(w, c.pieces, true);
        ASSERT_TRUE(f.found) << c.what;
        EXPECT_EQ(f.first, c.session_end) << c.what;
        EXPECT_EQ(f.second, c.after) << c.what;
        // The next session is found again.
        ASSERT_TRUE(w.starts_in("Again\r\n" + kZrqinit, &shown, &session)) << c.what;
        EXPECT_EQ(shown, "Again\r\n");
    }
}

TEST(ZmodemWatch, DataAndASingleOAreNoEnd) {
    ZmodemWatch w;
    std::string shown, session;
    ASSERT_TRUE(w.starts_in(kZrqinit, &shown, &session));
    EXPECT_FALSE(feed(w, {kData, "OO", kData, kZfin + "O", "x", "O"}, true).found)
        << "\"OO\" before ZFIN is data; after it, only two O in a row end the session";
}

}  // namespace
