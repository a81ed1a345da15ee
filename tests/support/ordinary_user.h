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

}  // namespace testing_support
