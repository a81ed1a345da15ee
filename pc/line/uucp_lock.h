// UUCP lock files: how the programs that share a serial port on Linux (the BBS, getty,
// minicom, ser2net) tell each other that the port is in use.
//
// The lock for /dev/ttyS0 is the file LCK..ttyS0 in the system's lock directory (the
// device's name after its symbolic links are followed, without its folders), holding the
// PID of its owner in ASCII: ten characters, right-aligned, and a newline. A lock whose
// process is gone is stale and is removed. A lock of a live process that is one of this
// process's ancestors (the BBS that started the door, or the emulator the BBS runs in) lets
// the door in and stays as it is; a lock of any other live process refuses the port. With
// no lock, the door makes its own for the time of the run.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc::line {

// The lock directory: QUORIX_LOCK_DIR when set, else /var/lock.
std::string uucp_lock_dir();

// The lock file's path for the device in dir.
std::string uucp_lock_path(const std::string& device, const std::string& dir);

// Whether pid is this process's parent, its parent's parent, and so on up to init.
bool is_ancestor(pid_t pid);

class UucpLock {
public:
    enum class Outcome {
        taken,     // no lock (or a stale one, removed): this process holds the lock now
        ancestor,  // an ancestor holds the lock (or this process already does): left alone
        no_lock,   // the lock directory cannot be written: the port is used without a lock
        refused,   // a live stranger holds the lock, or it cannot be read
    };

    UucpLock() = default;
    ~UucpLock() { release(); }
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Looks at the device's lock in dir and takes it when it is free or stale. *why gets a
    // sentence for the sysop for refused and no_lock ("locked by process 123 (...)").
    Outcome acquire(const std::string& device, const std::string& dir, std::string* why);

    // Removes the lock if this object made it and it still names this process.
    void release();
    bool held() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;  // the lock this object holds; empty when none
};

// The PID a lock file's bytes name (ASCII, or the 4-byte binary form of old UUCP); 0 when
// they name none.
pid_t lock_file_pid(const std::string& bytes);

// What a device's lock says, looked at without taking it or removing anything.
struct LockLook {
    enum class State {
        none,        // no lock file
        unreadable,  // a lock file that cannot be read
        no_process,  // a lock file that names no process
        stale,       // the process it names has gone
        live,        // the process it names runs
    };
    State state = State::none;
    std::string path;       // the lock file's path
    pid_t pid = 0;          // the process it names
    bool ancestor = false;  // that process is this one or one of its ancestors
};
LockLook look_at_lock(const std::string& device, const std::string& dir);

}  // namespace pc::line
