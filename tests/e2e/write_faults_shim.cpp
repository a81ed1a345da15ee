// A test-only library loaded into the door with LD_PRELOAD: it makes writes to one host file
// fail as a failing disk or a full one does, and passes every other write on to the C
// library. Under AddressSanitizer the sanitizer's own write comes first and calls the next
// one, which is this. Set by the environment:
//   QUORIX_FAULT_FILE   the host file whose writes fail (matched by device and inode)
//   QUORIX_FAULT_ERRNO  the error they fail with (EIO 5, ENOSPC 28)
//   QUORIX_FAULT_TEXT   the first write to fail is the first that holds this text (unset:
//                       the file's first write)
//   QUORIX_FAULT_TIMES  how many writes fail from there, one after the other (unset: 1; 0:
//                       every one, as on a disk that stays full)
//   QUORIX_FAULT_PART   when set, the first failing write puts in its first half before it
//                       fails, as a write the disk takes only part of
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn real_write() {
    static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    return real;
}

struct Fault {
    bool set = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int error = EIO;
    const char* text = nullptr;
    long times = 1;
    bool part = false;
    // The state of the faults so far.
    bool begun = false;
    long failed = 0;
};

Fault& fault() {
    static Fault f = [] {
        Fault out;
        const char* path = std::getenv("QUORIX_FAULT_FILE");
        struct stat st {};
        if (path == nullptr || stat(path, &st) != 0) return out;
        out.set = true;
        out.dev = st.st_dev;
        out.ino = st.st_ino;
        if (const char* e = std::getenv("QUORIX_FAULT_ERRNO")) out.error = std::atoi(e);
        out.text = std::getenv("QUORIX_FAULT_TEXT");
        if (const char* t = std::getenv("QUORIX_FAULT_TIMES")) out.times = std::atol(t);
        out.part = std::getenv("QUORIX_FAULT_PART") != nullptr;
        return out;
    }();
    return f;
}

bool is_faulty_file(int fd) {
    const Fault& f = fault();
    struct stat st {};
    return f.set && fstat(fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
}

bool holds_text(const void* data, size_t size, const char* text) {
    const size_t n = std::strlen(text);
    const char* bytes = static_cast<const char*>(data);
    for (size_t at = 0; n <= size && at + n <= size; ++at)
        if (std::memcmp(bytes + at, text, n) == 0) return true;
    return false;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (size == 0 || !is_faulty_file(fd)) return real_write()(fd, data, size);
    Fault& f = fault();
    if (!f.begun && (f.text == nullptr || holds_text(data, size, f.text))) f.begun = true;
    if (!f.begun || (f.times != 0 && f.failed >= f.times)) return real_write()(fd, data, size);
    ++f.failed;
    if (f.part && f.failed == 1 && size > 1) return real_write()(fd, data, size / 2);
    errno = f.error;
    return -1;
}
