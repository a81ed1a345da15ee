// The sample BBS's caller of the tests' call scripts (tests/support/callers.h), user 123
// JOHN SMITH, in the modem simulator's script text (tools/modemsim/README.md), for the
// calls of the real door over modemsim. Each piece is the caller's next steps; a call's
// script is the pieces one after the other.
#pragma once

#include <string>

namespace e2e {

// Confirms the record's number at the door's first question.
inline const std::string kConfirmsTheNumber = "expect \"? (Y/N) \" send \"Y\"\n";

// Confirms the number and approves the callback, or declines it.
inline const std::string kApprovesTheCallback =
    kConfirmsTheNumber + "expect \"Continue ? (Y/N) \" send \"Y\"\n";
inline const std::string kDeclinesTheCallback =
    kConfirmsTheNumber + "expect \"Continue ? (Y/N) \" send \"N\"\n";

// The modem connects at 2400 when the door dials 123-4567, and the caller answers the page
// pause; then types the right password.
inline const std::string kIsCalledBack =
    "dial \"123-4567\" \"CONNECT 2400\"\n"
    "expect \"Press any Key to Continue\" send \" \"\n";
inline const std::string kGivesThePassword =
    "expect \"Enter Your Password : \" send \"SECRET\\r\"\n";

// The typical call: approves the callback, is called back, gives the password.
inline const std::string kMakesTheTypicalCall =
    kApprovesTheCallback + kIsCalledBack + kGivesThePassword;

// Says the record's number is not theirs and types 212-555-0000, which the door turns away
// as not a local call, and answers the page pause after it.
inline const std::string kGivesALongDistanceNumber =
    "expect \"? (Y/N) \" send \"N\"\n"
    "expect \": \" send \"2125550000\\r\"\n"
    "expect \"? (Y/N) \" send \"Y\"\n"
    "expect \"Press any Key to Continue\" send \" \"\n";

}  // namespace e2e
