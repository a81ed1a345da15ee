#include <cerrno>

#include "pc/dos/dos.h"
#include "pc/dos/drives.h"

namespace pc::dos {

namespace {
int g_dos_error = 0;
// The last failed file operation: its I/O result and its file's full DOS path.
int g_failed_result = kOk;
std::string g_failed_file;
}  // namespace

int error_from_errno(int host_errno, bool path_missing) {
    switch (host_errno) {
        case 0: return kOk;
        case ENOENT: return path_missing ? kPathNotFound : kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kPathNotFound;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
        case ENOTEMPTY: return kAccessDenied;
        case EBADF: return kInvalidHandle;
        case ENOMEM: return kNotEnoughMemory;
        case EINVAL: return kInvalidAccessCode;
        case EXDEV: return kNotSameDevice;
        case EEXIST: return kFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskWriteError;
        default: return kAccessDenied;
    }
}

int dos_error() { return g_dos_error; }
void set_dos_error(int error) { g_dos_error = error; }

int detail::note_failure(std::string_view dos_name, int io_result) {
    if (io_result != kOk) {
        g_failed_result = io_result;
        g_failed_file = full_path(dos_name);
    }
    return io_result;
}

std::string failed_file(int io_result) {
    return io_result != kOk && io_result == g_failed_result ? g_failed_file : std::string();
}

}  // namespace pc::dos
