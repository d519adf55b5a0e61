// Output files made whole under a temporary name and renamed into place.
#include "out_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

BOOL Reason(char* psz, size_t cb, int err) {
    std::snprintf(psz, cb, "%s", std::strerror(err));
    return FALSE;
}

// The temporary file beside pszName: ".flicdump-XXXXXX" in its folder, with
// the mode a new file would get (the umask's), or the mode of the regular
// file it replaces.
BOOL OpenTemporary(OUTFILE* po, const struct stat* pstOld, char* psz, size_t cb) {
    const char* pszSlash = std::strrchr(po->pszName, '/');
    const int cchFolder = pszSlash ? static_cast<int>(pszSlash - po->pszName) + 1 : 0;
    const int n = std::snprintf(po->szTemp, sizeof po->szTemp, "%.*s.flicdump-XXXXXX", cchFolder, po->pszName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof po->szTemp) return Reason(psz, cb, ENAMETOOLONG);
    const int fd = mkostemp(po->szTemp, O_CLOEXEC);
    if (fd < 0) return Reason(psz, cb, errno);
    mode_t mode;
    if (pstOld) {
        mode = pstOld->st_mode & 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    po->pf = ::fdopen(fd, "wb");
    if (!po->pf) {
        const int err = errno;
        ::close(fd);
        ::unlink(po->szTemp);
        return Reason(psz, cb, err);
    }
    po->fReplace = TRUE;
    return TRUE;
}

// A device or FIFO already at the name: written as it stands. O_NOFOLLOW
// keeps a link put there meanwhile from being followed.
BOOL OpenInPlace(OUTFILE* po, char* psz, size_t cb) {
    const int fd = ::open(po->pszName, O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Reason(psz, cb, errno);
    po->pf = ::fdopen(fd, "wb");
    if (!po->pf) {
        const int err = errno;
        ::close(fd);
        return Reason(psz, cb, err);
    }
    return TRUE;
}

}  // namespace

BOOL OutFileOpen(OUTFILE* po, const char* pszName, char* psz, size_t cb) {
    po->pf = nullptr;
    po->pszName = pszName;
    po->fReplace = FALSE;
    po->szTemp[0] = 0;
    if (std::strcmp(pszName, "-") == 0) {
        po->pf = stdout;
        return TRUE;
    }
    struct stat st;
    if (::lstat(pszName, &st) != 0) {
        if (errno != ENOENT) return Reason(psz, cb, errno);
        return OpenTemporary(po, nullptr, psz, cb);
    }
    if (S_ISDIR(st.st_mode)) return Reason(psz, cb, EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return OpenInPlace(po, psz, cb);
    // a regular file, a symbolic link (replaced, whatever it points at), a socket
    return OpenTemporary(po, S_ISREG(st.st_mode) ? &st : nullptr, psz, cb);
}

BOOL OutFileClose(OUTFILE* po, BOOL fWritten, char* psz, size_t cb) {
    FILE* pf = po->pf;
    po->pf = nullptr;
    if (!pf) return FALSE;
    if (pf == stdout) {
        if (fWritten && std::fflush(stdout) != 0) return Reason(psz, cb, errno);
        return fWritten;
    }
    BOOL fOk = fWritten;
    if (std::fflush(pf) != 0 && fOk) fOk = Reason(psz, cb, errno);
    if (std::fclose(pf) != 0 && fOk) fOk = Reason(psz, cb, errno);
    if (!po->fReplace) return fOk;
    if (fOk && ::rename(po->szTemp, po->pszName) != 0) fOk = Reason(psz, cb, errno);
    if (!fOk) ::unlink(po->szTemp);
    return fOk;
}
