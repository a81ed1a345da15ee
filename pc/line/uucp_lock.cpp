#include "pc/line/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pc::line {

namespace {

// How often a stale lock is removed and the lock tried again before giving up: another
// program may be taking the same stale lock at the same moment.
constexpr int kAttempts = 3;

std::string read_small_file(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The parent of pid, from /proc/PID/stat ("pid (comm) state ppid ..."; comm may hold
// spaces and parentheses, so the fields are counted after the last ')'); 0 when unknown.
pid_t parent_of(pid_t pid) {
    bool ok = false;
    const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat", &ok);
    const std::size_t close = stat.rfind(')');
    if (!ok || close == std::string::npos) return 0;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return 0;
    return ppid;
}

bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Writes this process's lock; false with errno when the file exists or cannot be made.
bool create_lock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
    const int saved = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        errno = saved;
    }
    return written;
}

LockLook look_at(const std::string& path) {
    LockLook look;
    look.path = path;
    if (::access(path.c_str(), F_OK) != 0) return look;
    bool ok = false;
    const std::string bytes = read_small_file(path, &ok);
    if (!ok) {
        look.state = LockLook::State::unreadable;
        return look;
    }
    look.pid = lock_file_pid(bytes);
    look.ancestor = look.pid == getpid() || is_ancestor(look.pid);
    look.state = look.pid == 0             ? LockLook::State::no_process
                 : process_alive(look.pid) ? LockLook::State::live
                                           : LockLook::State::stale;
    return look;
}

}  // namespace

LockLook look_at_lock(const std::string& device, const std::string& dir) {
    return look_at(uucp_lock_path(device, dir));
}

std::string uucp_lock_dir() {
    const char* dir = std::getenv("QUORIX_LOCK_DIR");
    return dir != nullptr && *dir != '\0' ? dir : "/var/lock";
}

std::string uucp_lock_path(const std::string& device, const std::string& dir) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(device, ec);
    if (ec) real = device;
    return dir + "/LCK.." + real.filename().string();
}

bool is_ancestor(pid_t pid) {
    if (pid <= 0) return false;
    for (pid_t p = getppid(); p > 0; p = parent_of(p))
        if (p == pid) return true;
    return false;
}

pid_t lock_file_pid(const std::string& bytes) {
    const bool ascii = bytes.find_first_not_of(" 0123456789\n") == std::string::npos;
    if (bytes.size() == sizeof(std::int32_t) && !ascii) {
        std::int32_t binary = 0;
        std::memcpy(&binary, bytes.data(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    std::size_t at = bytes.find_first_not_of(' ');
    if (at == std::string::npos) return 0;
    long pid = 0;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        pid = pid * 10 + (bytes[at] - '0');
        if (pid > INT32_MAX) return 0;
    }
    const bool ends_well = at == bytes.size() || bytes[at] == '\n';
    return ascii && ends_well ? static_cast<pid_t>(pid) : 0;
}

UucpLock::UucpLock(UucpLock&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

UucpLock::Outcome UucpLock::acquire(const std::string& device, const std::string& dir,
                                    std::string* why) {
    release();
    const std::string path = uucp_lock_path(device, dir);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (create_lock(path)) {
            path_ = path;
            return Outcome::taken;
        }
        if (errno != EEXIST) {
            *why = "no lock file " + path + ": " + std::strerror(errno);
            return Outcome::no_lock;
        }
        const LockLook look = look_at(path);
        switch (look.state) {
            case LockLook::State::none:
            case LockLook::State::unreadable: continue;  // removed meanwhile: try again
            case LockLook::State::no_process:
                *why = "locked by " + path + ", which names no process";
                return Outcome::refused;
            case LockLook::State::live:
            case LockLook::State::stale: break;
        }
        if (look.ancestor) return Outcome::ancestor;
        if (look.state == LockLook::State::live) {
            *why = "in use by process " + std::to_string(look.pid) + " (" + path + ")";
            return Outcome::refused;
        }
        // Stale: its process has gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            *why = "cannot remove the stale lock " + path + ": " + std::strerror(errno);
            return Outcome::refused;
        }
    }
    *why = "cannot take " + path + ": other programs keep taking it";
    return Outcome::refused;
}

void UucpLock::release() {
    if (path_.empty()) return;
    bool ok = false;
    if (lock_file_pid(read_small_file(path_, &ok)) == getpid() && ok) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace pc::line
