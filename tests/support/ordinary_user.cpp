#include "tests/support/ordinary_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>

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

namespace {

namespace fs = std::filesystem;

// Whether others may pass through every directory to the file, and run it.
bool others_may_run(const fs::path& program) {
    struct stat st {};
    if (stat(program.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (dir == dir.root_path()) break;
    }
    return true;
}

// The copies of this test process, removed with it (not by the children it forks).
class Copies {
public:
    ~Copies() {
        std::error_code ec;
        if (!dir_.empty() && getpid() == owner_) fs::remove_all(dir_, ec);
    }
    std::string of(const fs::path& program) {
        if (const auto it = made_.find(program); it != made_.end()) return it->second;
        if (dir_.empty()) {
            std::string tmpl = fs::temp_directory_path().string() + "/quorix-programs-XXXXXX";
            if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            dir_ = tmpl;
            owner_ = getpid();
            chmod(dir_.c_str(), 0755);
        }
        const fs::path copy = dir_ / program.filename();
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        chmod(copy.c_str(), 0755);
        return made_[program] = copy.string();
    }

private:
    fs::path dir_;
    pid_t owner_ = 0;
    std::map<fs::path, std::string> made_;
};

}  // namespace

std::string runnable_by_anyone(const std::string& program) {
    const fs::path path = fs::absolute(program);
    if (others_may_run(path)) return path.string();
    static Copies copies;
    return copies.of(path);
}

}  // namespace testing_support
