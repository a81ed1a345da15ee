// A test-only library loaded into the door with LD_PRELOAD: it answers TIOCMGET, TIOCMBIS,
// TIOCMBIC and TIOCMSET on one pseudo-terminal from the shared file of modem_lines.h, and
// passes every other ioctl on to the C library. Under AddressSanitizer the sanitizer's own
// ioctl comes first and calls the next one, which is this.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>

#include "tests/e2e/modem_lines.h"

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

constexpr int kProgramBits = TIOCM_DTR | TIOCM_RTS;
constexpr int kModemBits = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG;

IoctlFn real_ioctl() {
    static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

e2e::SharedModemLines* shared_lines() {
    static e2e::SharedModemLines* lines = [] {
        const char* path = std::getenv(e2e::kShimStateVariable);
        if (path == nullptr) return static_cast<e2e::SharedModemLines*>(nullptr);
        const int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0) return static_cast<e2e::SharedModemLines*>(nullptr);
        void* map =
            mmap(nullptr, sizeof(e2e::SharedModemLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return map == MAP_FAILED ? nullptr : static_cast<e2e::SharedModemLines*>(map);
    }();
    return lines;
}

// Whether fd is the pseudo-terminal the shim plays the modem lines of.
bool is_played(int fd) {
    const char* tty = std::getenv(e2e::kShimTtyVariable);
    struct stat want {
    }, got{};
    return tty != nullptr && stat(tty, &want) == 0 && fstat(fd, &got) == 0 &&
           S_ISCHR(got.st_mode) && got.st_rdev == want.st_rdev;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const bool modem_request =
        request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
    e2e::SharedModemLines* lines = modem_request ? shared_lines() : nullptr;
    if (lines == nullptr || arg == nullptr || !is_played(fd)) return real_ioctl()(fd, request, arg);
    int* bits = static_cast<int*>(arg);
    switch (request) {
        case TIOCMGET: *bits = lines->program.load() | lines->modem.load(); break;
        case TIOCMBIS: lines->program.fetch_or(*bits & kProgramBits); break;
        case TIOCMBIC: lines->program.fetch_and(~(*bits & kProgramBits)); break;
        default: lines->program.store(*bits & kProgramBits); break;
    }
    lines->calls.fetch_add(1);
    static_assert((kProgramBits & kModemBits) == 0);
    return 0;
}
