#include <cerrno>

#include "pc/dos/dos.h"

namespace pc::dos {

namespace {
int g_dos_error = 0;
}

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

}  // namespace pc::dos
