// The checks where permissions matter run the door as an ordinary user: the tests run as
// root in CI, and root may read and write anything.
#pragma once

#include <pwd.h>

#include <string>

namespace testing_support {

// The unprivileged user "nobody" when the tests run as root and it exists, else nullptr
// (the check then runs as whoever runs it, or is skipped where it needs another user).
const passwd* ordinary_user();

// Makes a tree open to anyone (directories 0777, files 0666), so that an ordinary user could
// write wherever the tree lets it; links are left alone (not the files they lead to).
void open_to_everyone(const std::string& root);

// Why a check that needs another user is skipped here ("" when it is not).
std::string why_no_ordinary_user();

// A path of `program` that any user may run: the program itself when every directory on its
// way lets others through (a checkout under /root does not), else a copy of it in a
// directory of the test process's own under the temporary directory, made once and removed
// when the process ends. Call it before changing to the other user.
std::string runnable_by_anyone(const std::string& program);

}  // namespace testing_support
