#include "tests/support/ordinary_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

const passwd* ordinary_user() {
    if (geteuid() != 0) return nullptr;
    const passwd* p = getpwnam("nobody");
    return p != nullptr && p->pw_uid != 0 ? p : nullptr;
}

void open_to_everyone(const std::string& root) {
    namespace fs = std::filesystem;
    chmod(root.c_str(), 0777);
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_symlink()) chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
}

std::string why_no_ordinary_user() {
    if (geteuid() != 0) return "not root, so the door cannot be run as another user";
    if (ordinary_user() == nullptr) return "no unprivileged user 'nobody' here";
    return "";
}

}  // namespace testing_support
