// A test-only library loaded into the door with LD_PRELOAD: it answers TIOCMGET, TIOCMBIS,
// TIOCMBIC, TIOCMSET, TIOCMIWAIT and TIOCGICOUNT on one pseudo-terminal from the shared file
// of modem_lines.h, and passes every other ioctl on to the C library. TIOCMIWAIT waits as a
// serial driver's does: until one of the lines it names changes (a futex on the file's
// modem lines, which the far side wakes), or a signal comes (EINTR, for a handler without
// SA_RESTART); or it fails at once with the file's wait_error, as a driver that cannot wait.
// Under AddressSanitizer the sanitizer's own ioctl comes first and calls the next one, which
// is this.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tests/e2e/modem_lines.h"

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

constexpr int kProgramBits = TIOCM_DTR | TIOCM_RTS;
constexpr int kModemBits = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG;

IoctlFn real_ioctl() {
    static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

// The file the environment names, mapped at the first call that names it (a test process
// may name a new file for each test; a mapping is never undone, as a thread may still use it).
e2e::SharedModemLines* shared_lines() {
    static std::mutex mutex;
    static std::string mapped_path;
    static e2e::SharedModemLines* mapped = nullptr;
    const char* path = std::getenv(e2e::kShimStateVariable);
    if (path == nullptr) return nullptr;
    const std::lock_guard<std::mutex> hold(mutex);
    if (mapped != nullptr && mapped_path == path) return mapped;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* map =
        mmap(nullptr, sizeof(e2e::SharedModemLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    mapped_path = path;
    mapped = static_cast<e2e::SharedModemLines*>(map);
    return mapped;
}

// Whether fd is the pseudo-terminal the shim plays the modem lines of.
bool is_played(int fd) {
    const char* tty = std::getenv(e2e::kShimTtyVariable);
    struct stat want {
    }, got{};
    return tty != nullptr && stat(tty, &want) == 0 && fstat(fd, &got) == 0 &&
           S_ISCHR(got.st_mode) && got.st_rdev == want.st_rdev;
}

// TIOCMIWAIT: until a line of `mask` differs from what it was when the call began.
int wait_for_change(e2e::SharedModemLines* lines, int mask) {
    lines->waits.fetch_add(1);
    const int start = lines->modem.load();
    for (;;) {
        if (const int e = lines->wait_error.load(); e != 0) {
            errno = e;
            return -1;
        }
        if (lines->wait_returns_at_once.load()) return 0;
        const int now = lines->modem.load();
        if (((now ^ start) & mask & kModemBits) != 0) return 0;
        const long r = syscall(SYS_futex, reinterpret_cast<int*>(&lines->modem), FUTEX_WAIT, now,
                               nullptr, nullptr, 0);
        if (r != 0 && errno == EINTR) return -1;
    }
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const bool modem_request = request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC ||
                               request == TIOCMSET || request == TIOCMIWAIT ||
                               request == TIOCGICOUNT;
    e2e::SharedModemLines* lines = modem_request ? shared_lines() : nullptr;
    if (lines == nullptr || !is_played(fd)) return real_ioctl()(fd, request, arg);
    // TIOCMIWAIT's argument is the mask itself.
    if (request == TIOCMIWAIT)
        return wait_for_change(lines, static_cast<int>(reinterpret_cast<long>(arg)));
    if (arg == nullptr) return real_ioctl()(fd, request, arg);
    if (request == TIOCGICOUNT) {
        auto* counts = static_cast<serial_icounter_struct*>(arg);
        *counts = {};
        counts->dcd = lines->dcd_changes.load();
        counts->dsr = lines->dsr_changes.load();
        counts->cts = lines->cts_changes.load();
        counts->rng = lines->ri_changes.load();
        return 0;
    }
    int* bits = static_cast<int*>(arg);
    switch (request) {
        case TIOCMGET:
            *bits = lines->program.load() | lines->modem.load();
            lines->reads.fetch_add(1);
            break;
        case TIOCMBIS: lines->program.fetch_or(*bits & kProgramBits); break;
        case TIOCMBIC: lines->program.fetch_and(~(*bits & kProgramBits)); break;
        default: lines->program.store(*bits & kProgramBits); break;
    }
    lines->calls.fetch_add(1);
    static_assert((kProgramBits & kModemBits) == 0);
    return 0;
}
