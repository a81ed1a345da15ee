#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"

namespace pc::dos {

using detail::note_failure;

namespace {

bool is_directory(const std::string& host_path) {
    struct stat st {};
    return lstat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int detail::open_host(const std::string& dos_name, int flags, bool must_exist, int& fd,
                      std::string* host_path) {
    const HostPath p = resolve(dos_name, must_exist ? PathFor::lookup : PathFor::create);
    if (p.error != kOk) return p.error;
    if (must_exist && !p.exists) return kFileNotFound;
    struct stat st {};
    // What is not a file to DOS is missing to an open, and in the way of a create.
    const int not_a_file = must_exist ? kFileNotFound : kAccessDenied;
    if (p.exists && lstat(p.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return kAccessDenied;
        if (!S_ISREG(st.st_mode)) return not_a_file;
    }
    // Not blocking on a FIFO or a device that takes the name's place meanwhile, which the
    // check after the open then refuses.
    const int opened =
        ::open(p.path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (opened < 0) return error_from_errno(errno);
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(opened);
        return S_ISDIR(st.st_mode) ? kAccessDenied : not_a_file;
    }
    fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    if (host_path != nullptr) *host_path = p.path;
    return kOk;
}

int detail::create_new_host(const std::string& dos_name, int flags, int& fd,
                            std::string* host_path) {
    const HostPath p = resolve(dos_name, PathFor::create);
    if (p.error != kOk) return p.error;
    if (p.exists) return kFileExists;
    return open_host(dos_name, flags | O_CREAT | O_EXCL, false, fd, host_path);
}

int erase_file(std::string_view dos_path) {
    const HostPath p = resolve(dos_path);
    // The name goes, never the file it leads to: so a link goes wherever it leads, one off
    // every drive too, once its directory is reached.
    const bool link_off_the_drives = p.error == kPathNotFound && !p.entry.empty();
    if (p.error != kOk && !link_off_the_drives) return note_failure(dos_path, p.error);
    struct stat st {};
    if (lstat(p.entry.c_str(), &st) != 0) return note_failure(dos_path, kFileNotFound);
    if (S_ISDIR(st.st_mode)) return note_failure(dos_path, kAccessDenied);
    if (unlink(p.entry.c_str()) != 0) return note_failure(dos_path, error_from_errno(errno));
    return kOk;
}

int detail::write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // Where the file ends: a write that fails part-way (a full disk takes the bytes that fit
    // in its last cluster) takes back what it added beyond the old end, so a record or a
    // line is never left half there for the next reader. Where the write started is worked
    // out only then, from the position the part written left (appending or not).
    struct stat st {};
    const off_t old_end = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    const auto fail = [&](int error, std::size_t put) {
        if (put == 0 || old_end < 0) return error;
        const off_t end = lseek(fd, 0, SEEK_CUR);
        const off_t start = end - static_cast<off_t>(put);
        if (end >= 0 && end > old_end && ftruncate(fd, old_end) == 0) lseek(fd, start, SEEK_SET);
        return error;
    };
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, bytes + put, size - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno == EIO ? kDiskWriteError : error_from_errno(errno), put);
        }
        if (n == 0) return fail(kDiskWriteError, put);
        put += static_cast<std::size_t>(n);
    }
    return kOk;
}

// A failure is noted for the file it is about: the one renamed, or the new name.
int rename_file(std::string_view from, std::string_view to) {
    const HostPath a = resolve(from);
    if (a.error != kOk) return note_failure(from, a.error);
    if (!a.exists) return note_failure(from, kFileNotFound);
    const HostPath b = resolve(to, PathFor::create);
    if (b.error != kOk) return note_failure(to, b.error);
    // DOS refuses to rename onto an existing name (a link that leads nowhere is one).
    struct stat st {};
    if (b.exists || lstat(b.entry.c_str(), &st) == 0) return note_failure(to, kAccessDenied);
    if (std::rename(a.entry.c_str(), b.entry.c_str()) != 0)
        return note_failure(to, error_from_errno(errno));
    return kOk;
}

int replace_file(std::string_view from, std::string_view to) {
    const HostPath a = resolve(from);
    if (a.error != kOk) return note_failure(from, a.error);
    if (!a.exists) return note_failure(from, kFileNotFound);
    const HostPath b = resolve(to, PathFor::create);
    if (b.error != kOk) return note_failure(to, b.error);
    if (is_directory(a.entry)) return note_failure(from, kAccessDenied);
    if (b.exists && is_directory(b.entry)) return note_failure(to, kAccessDenied);
    if (std::rename(a.entry.c_str(), b.entry.c_str()) != 0)
        return note_failure(to, error_from_errno(errno));
    return kOk;
}

}  // namespace pc::dos

namespace pc::dos {

void write_standard(int handle, std::string_view text) {
    const int fd = handle == kStandardError ? STDERR_FILENO : STDOUT_FILENO;
    detail::write_all(fd, text.data(), text.size());
}

}  // namespace pc::dos
