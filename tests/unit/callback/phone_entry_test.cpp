// Phone number entry as the caller types it: the digits shown in their final shape, the
// backspace over a dash, the keys that are ignored, and the confirmation dialogue.
#include "callback/phone_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pc/video/video.h"
#include "session/run.h"
#include "tests/unit/console/console_rig.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kPrompt = "Number : ";

TEST(ReadPhoneNumber, TenDigitsTakeTheirShapeAsTheyArrive) {
    const std::string erase = "\b \b";
    const std::string erase_dash = "\b \b\b \b";
    const struct {
        const char* what;
        std::string typed;
        std::string result;
        std::string echo;
    } cases[] = {
        {"ten digits", "1234567890\r", "123-456-7890", "123-456-7890"},
        {"Enter after nine does nothing", "123456789\r0\r", "123-456-7890", "123-456-7890"},
        {"an eleventh digit is neither shown nor kept", "12345678901\r", "123-456-7890",
         "123-456-7890"},
        {"backspace after the third digit takes the dash and the digit", "123\b45678901\r",
         "124-567-8901", "123-" + erase_dash + "4-567-8901"},
        {"backspace after the fourth digit takes only it", "1234\b5678901\r", "123-567-8901",
         "123-4" + erase + "567-8901"},
        {"backspace with no digits sends nothing", "\b\b5551234567\r", "555-123-4567",
         "555-123-4567"},
        {"letters, blanks, dashes and controls are ignored",
         "55a5- 12\x01"
         "3x4567\r",
         "555-123-4567", "555-123-4567"},
    };
    for (const auto& c : cases) {
        sim::CallScript caller;
        caller.expect(kPrompt).send(c.typed);
        console_rig::boot(std::move(caller));
        EXPECT_EQ(callback::read_phone_number(kPrompt), c.result) << c.what;
        console_rig::drain();
        EXPECT_EQ(console_rig::sent(), kPrompt + c.echo + "\r\n") << c.what;
    }
}

TEST(ReadPhoneNumber, LocalFunctionKeysAreIgnored) {
    console_rig::boot();
    for (std::uint16_t key : {pc::bios::kKeyF1, pc::bios::key_f(10), pc::bios::kKeyUp})
        pc::bios::push_key(key);
    for (const char c : std::string("5551234567\r"))
        pc::bios::push_key(pc::bios::key_code_for_char(c));
    EXPECT_EQ(callback::read_phone_number(kPrompt), "555-123-4567");
}

std::string confirm(const sim::CallScript& caller, bool allow_change,
                    const std::string& voice_phone) {
    console_rig::boot(caller);
    session::run.config.set_allow_fon_change(allow_change);
    session::run.user.set_string_at(records::UserRecord::kVoicePhone, voice_phone);
    callback::confirm_phone_number();
    console_rig::drain();
    return session::run.dial_number;
}

TEST(ConfirmPhoneNumber, WithoutChangesAllowedTheRecordsNumberIsTakenAsItIs) {
    for (const std::string phone : {"555-123-4567", "", "5551234"}) {
        EXPECT_EQ(confirm({}, false, phone), phone);
        EXPECT_EQ(console_rig::sent(), "") << "no question";
        EXPECT_THAT(pc::video::screen_text(), Not(HasSubstr("The phone number entered was")));
    }
}

TEST(ConfirmPhoneNumber, EveryNumberIsConfirmedBeforeItIsUsed) {
    const std::string q1 = "Is this the number your Calling From 555-123-4567 ? (Y/N) ";
    const std::string q2 = "Is this the number your Calling From 212-555-0000 ? (Y/N) ";
    const std::string q3 = "Is this the number your Calling From 212-555-9999 ? (Y/N) ";
    const std::string enter = "Enter Your Phone Number ###-###-#### : ";

    sim::CallScript yes;
    yes.expect("(Y/N) ").send("y");
    EXPECT_EQ(confirm(yes, true, "555-123-4567"), "555-123-4567");
    EXPECT_EQ(console_rig::sent(), q1 + "Yes\r\n");
    EXPECT_THAT(pc::video::screen_text(), HasSubstr("The phone number entered was : 555-123-4567"))
        << "the sysop's screen";

    sim::CallScript twice;
    twice.expect("(Y/N) ")
        .send("N")
        .expect(": ")
        .send("2125550000\r")
        .expect("(Y/N) ")
        .send("n")
        .expect(": ")
        .send("2125559999\r")
        .expect("(Y/N) ")
        .send("Y");
    EXPECT_EQ(confirm(twice, true, "555-123-4567"), "212-555-9999");
    EXPECT_EQ(console_rig::sent(), q1 + "No\r\n" + enter + "212-555-0000\r\n\r\n" + q2 + "No\r\n" +
                                       enter + "212-555-9999\r\n\r\n" + q3 + "Yes\r\n");
    EXPECT_THAT(console_rig::sent(), Not(HasSubstr("The phone number entered")))
        << "the confirmation line is the sysop's alone";
}

}  // namespace
