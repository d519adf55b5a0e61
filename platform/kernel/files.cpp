// File calls over POSIX descriptors.
//
// An HFILE is a small number 1..kMaxFiles into a table of descriptors
// guarded by one lock. A read or seek marks its entry busy and works under
// the entry's own lock, so reads on different handles run in parallel and a
// DosClose from another thread never closes a descriptor under a read: the
// handle dies at once, the descriptor when its last user is done.
//
// Read-ahead: a handle that denies writing to others (its file cannot change
// under it) reads through a buffer of its own, so that the many small reads
// of a decoder (a frame header, a chunk header, a chunk) cost one system call
// for many, and a seek that stays inside the buffer costs none. A read too
// large for the buffer goes straight into the caller's block, and the same
// system call reads a little ahead behind it: what follows a large chunk is
// mostly the next few headers, and a small read-ahead there keeps the large
// chunk after them from being copied through the buffer. What a read
// or a seek reports is the same as without the buffer: byte counts, positions
// and errors. A handle that lets others write reads the file as it stands,
// each read one system call.
//
// Reads that do not return. Every read system call goes through ReadCall,
// which keeps, for its thread, the time the call began. RtInterruptReads
// sends a signal (with a handler that does nothing and without SA_RESTART)
// to a thread inside such a call: where the file system lets a signal end
// the wait, the call fails with EINTR and the read ends with
// ERROR_INTERRUPT; a call that completes is left as it is. RtReadStalled
// tells whether some thread has sat in one call for long, so that a program
// can leave without it where the signal cannot end the wait.
//
// The original file system ignores case. A name that does not exist as given
// is resolved one component at a time: an exact match first, otherwise the
// directory is searched for an entry equal to the component without regard to
// ASCII case (the first in byte order when several match).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>

#include "api/kernel.h"
#include "api/runtime.h"
#include "kernel_internal.h"

using zoetra::kernel::kMaxFiles;

namespace {

constexpr USHORT kShareMask = 0x0070;
constexpr USHORT kAccessMask = 0x0007;
// Larger reads go straight into the caller's block, with kLargeReadAhead bytes
// read ahead after them.
constexpr size_t kReadAhead = 32 * 1024;
constexpr size_t kLargeReadAhead = 4 * 1024;

struct FileEntry {
    int fd = -1;           // -1: slot free
    int users = 0;         // reads and seeks in progress
    bool closing = false;  // handle closed, descriptor waits for its users
    dev_t dev = 0;
    ino_t ino = 0;
    USHORT share = 0;
    std::mutex io;  // serialises reads and seeks on this handle
    // Under io. The descriptor's own position is always bufStart + bufLen;
    // the handle's file pointer is bufStart + bufPos.
    bool readAhead = false;
    std::unique_ptr<unsigned char[]> buf;  // kReadAhead bytes, made at the first read
    long long bufStart = 0;
    size_t bufLen = 0;
    size_t bufPos = 0;
};

// ---- read calls that a signal may end ----------------------------------------

// What one thread's reads show to the others. Listed from its first read to
// its end, under g_readersLock.
struct Reader {
    TID tid = 0;
    pthread_t thread{};
    std::atomic<std::int64_t> callSince{0};  // NowNs when the read call began; 0: in none
    std::atomic<bool> interrupted{false};    // RtInterruptReads asked for it
};

// Never destroyed: a thread may still read, or the shut-down's guard look,
// while the process runs its exit handlers.
std::mutex& g_readersLock = *new std::mutex;
std::list<Reader*>& g_readers = *new std::list<Reader*>;

struct ThreadReader {
    Reader r;
    bool listed = false;
    ~ThreadReader() {
        if (!listed) return;
        std::lock_guard<std::mutex> lock(g_readersLock);
        g_readers.remove(&r);
    }
};
thread_local ThreadReader t_reader;

Reader& ThisReader() {
    if (!t_reader.listed) {
        PIDINFO pidi = {};
        DosGetPID(&pidi);
        t_reader.r.tid = pidi.tid;
        t_reader.r.thread = ::pthread_self();
        std::lock_guard<std::mutex> lock(g_readersLock);
        g_readers.push_back(&t_reader.r);
        t_reader.listed = true;
    }
    return t_reader.r;
}

int InterruptSignal() { return SIGRTMIN + 2; }

void IgnoreInterrupt(int) {}

// One read system call (readv for more than one vector, or the test hook),
// made again when a signal interrupts it, unless the thread's reads were
// interrupted on purpose: then -1 with *pInterrupted set.
ssize_t ReadCall(int fd, const iovec* iov, int cnt, bool* pInterrupted) {
    Reader& me = ThisReader();
    for (;;) {
        me.callSince.store(zoetra::kernel::NowNs(), std::memory_order_release);
        const zoetra::kernel::ReadHook hook = zoetra::kernel::g_readHook.load(std::memory_order_acquire);
        ssize_t n = hook != nullptr ? hook(fd, iov, cnt)
                    : cnt == 1      ? ::read(fd, iov[0].iov_base, iov[0].iov_len)
                                    : ::readv(fd, iov, cnt);
        const int err = errno;
        me.callSince.store(0, std::memory_order_release);
        if (n >= 0 || err != EINTR) {
            // An interruption asked for a call that ended by itself is spent.
            me.interrupted.store(false, std::memory_order_release);
            errno = err;
            return n;
        }
        if (me.interrupted.exchange(false, std::memory_order_acq_rel)) {
            *pInterrupted = true;
            errno = EINTR;
            return -1;
        }
    }
}

USHORT ReadError(int err, bool interrupted) {
    if (interrupted) return ERROR_INTERRUPT;
    return err == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT;
}

void CloseEntry(FileEntry& e) {
    ::close(e.fd);
    e.fd = -1;
    e.buf.reset();
    e.bufStart = 0;
    e.bufLen = e.bufPos = 0;
}

// Reads into dst until cb bytes, the end of the file or an error, as one
// read(2) loop: the bytes read and NO_ERROR or the error.
USHORT ReadLoop(int fd, unsigned char* dst, size_t cb, size_t* pDone) {
    size_t done = 0;
    USHORT rc = NO_ERROR;
    while (done < cb) {
        bool interrupted = false;
        iovec iov = {dst + done, cb - done};
        ssize_t n = ReadCall(fd, &iov, 1, &interrupted);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            break;  // end of file
        } else {
            rc = ReadError(errno, interrupted);
            break;
        }
    }
    *pDone = done;
    return rc;
}

// A read on an entry under its io lock. Whatever the buffer did, a failed
// read reports what an unbuffered one would: the request is read again from
// its start with plain reads.
USHORT ReadEntry(FileEntry& e, unsigned char* dst, size_t cb, size_t* pDone) {
    const long long start = e.bufStart + static_cast<long long>(e.bufPos);
    size_t done = std::min(cb, e.bufLen - e.bufPos);
    if (done > 0) std::memcpy(dst, e.buf.get() + e.bufPos, done);
    e.bufPos += done;
    USHORT rc = NO_ERROR;
    if (done < cb && e.readAhead && !e.buf) e.buf.reset(new (std::nothrow) unsigned char[kReadAhead]);
    while (done < cb) {
        // the buffer is used up: the descriptor stands at the file pointer
        e.bufStart += static_cast<long long>(e.bufLen);
        e.bufLen = e.bufPos = 0;
        const size_t want = cb - done;
        if (!e.buf) {
            size_t n = 0;
            rc = ReadLoop(e.fd, dst + done, want, &n);
            done += n;
            e.bufStart += static_cast<long long>(n);
            break;
        }
        const bool straight = want >= kReadAhead;
        iovec iov[2] = {{dst + done, want}, {e.buf.get(), kLargeReadAhead}};
        if (!straight) iov[0] = {e.buf.get(), kReadAhead};
        bool interrupted = false;
        const ssize_t n = ReadCall(e.fd, iov, straight ? 2 : 1, &interrupted);
        if (n < 0 && interrupted) {
            rc = ERROR_INTERRUPT;
            break;
        }
        if (n > 0 && straight) {
            // a short count may end inside the caller's part: the loop reads on
            const size_t got = std::min(want, static_cast<size_t>(n));
            done += got;
            e.bufStart += static_cast<long long>(got);
            e.bufLen = static_cast<size_t>(n) - got;
            continue;
        }
        if (n < 0) {
            // The failure may lie in what was read ahead only, or in what an
            // unbuffered read would have asked for in one call with bytes
            // taken from the buffer: read the whole request again, from its
            // start, as an unbuffered read would.
            e.bufLen = e.bufPos = 0;
            if (::lseek(e.fd, static_cast<off_t>(start), SEEK_SET) < 0) {
                rc = ERROR_READ_FAULT;
                break;
            }
            e.bufStart = start;
            size_t m = 0;
            rc = ReadLoop(e.fd, dst, cb, &m);
            done = m;
            e.bufStart += static_cast<long long>(m);
            break;
        }
        if (n == 0) break;  // end of file
        e.bufLen = static_cast<size_t>(n);
        const size_t take = std::min(cb - done, e.bufLen);
        std::memcpy(dst + done, e.buf.get(), take);
        e.bufPos = take;
        done += take;
    }
    *pDone = done;
    return rc;
}

// Never destroyed, as the list of reading threads: exit() runs the static
// destructors on the thread that calls it while a playback thread may still
// read through its entry (its lock, its read-ahead buffer).
std::mutex& g_tableLock = *new std::mutex;
FileEntry* const g_files = new FileEntry[kMaxFiles];

bool SameFold(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

USHORT OpenErrorFromErrno(int err) {
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Appends "/comp" (or "comp" to an empty relative prefix) to path.
bool AppendComponent(char* path, size_t& len, const char* comp, size_t compLen) {
    bool slash = len > 0 && path[len - 1] != '/';
    if (len + (slash ? 1 : 0) + compLen + 1 > PATH_MAX) return false;
    if (slash) path[len++] = '/';
    std::memcpy(path + len, comp, compLen);
    len += compLen;
    path[len] = '\0';
    return true;
}

// The entry of directory dirPath equal to name without regard to case (the
// least in byte order where several are) into best (NAME_MAX + 1 bytes).
// NO_ERROR, ERROR_FILE_NOT_FOUND when there is none, or why the directory
// cannot be read.
USHORT FindFolded(const char* dirPath, const char* name, char* best) {
    DIR* dir = ::opendir(dirPath);
    if (!dir) {
        int err = errno;
        if (err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;
        if (err == EMFILE || err == ENFILE) return ERROR_TOO_MANY_OPEN_FILES;
        return ERROR_PATH_NOT_FOUND;
    }
    bool found = false;
    while (struct dirent* de = ::readdir(dir)) {
        if (!SameFold(de->d_name, name)) continue;
        if (!found || std::strcmp(de->d_name, best) < 0) {
            size_t n = std::strlen(de->d_name);
            if (n > NAME_MAX) continue;
            std::memcpy(best, de->d_name, n + 1);
            found = true;
        }
    }
    ::closedir(dir);
    return found ? NO_ERROR : ERROR_FILE_NOT_FOUND;
}

// Appends component name to out (length len), as written where it exists,
// else as the entry of its directory equal to it without regard to case;
// *pst is then what it names. last: it is the name's last component.
USHORT AppendResolved(char* out, size_t& len, const char* name, size_t compLen, bool last, struct stat* pst) {
    const USHORT notFound = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    size_t saved = len;
    if (!AppendComponent(out, len, name, compLen)) return ERROR_FILENAME_EXCED_RANGE;
    if (::stat(out, pst) == 0) return NO_ERROR;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return ERROR_PATH_NOT_FOUND;
    // Search the directory for an entry equal without regard to case.
    out[saved] = '\0';
    char best[NAME_MAX + 1];
    const USHORT rc = FindFolded(saved == 0 ? "." : out, name, best);
    if (rc == ERROR_FILE_NOT_FOUND) return notFound;
    if (rc != NO_ERROR) return rc;
    len = saved;
    if (!AppendComponent(out, len, best, std::strlen(best))) return ERROR_FILENAME_EXCED_RANGE;
    return ::stat(out, pst) == 0 ? NO_ERROR : notFound;
}

// Resolves pszName into out (PATH_MAX bytes), matching each component that
// does not exist as written against its directory without regard to case.
USHORT ResolveName(const char* pszName, char* out) {
    size_t len = 0;
    out[0] = '\0';
    const char* p = pszName;
    if (*p == '/') {
        out[len++] = '/';
        out[len] = '\0';
    }
    size_t nameLen = std::strlen(pszName);
    bool trailingSlash = nameLen > 0 && pszName[nameLen - 1] == '/';

    while (*p) {
        while (*p == '/') ++p;
        if (!*p) break;
        const char* comp = p;
        while (*p && *p != '/') ++p;
        size_t compLen = static_cast<size_t>(p - comp);
        const char* rest = p;
        while (*rest == '/') ++rest;
        bool last = *rest == '\0';
        if (compLen > NAME_MAX) return ERROR_FILENAME_EXCED_RANGE;

        char name[NAME_MAX + 1];
        std::memcpy(name, comp, compLen);
        name[compLen] = '\0';
        struct stat st;
        const USHORT rc = AppendResolved(out, len, name, compLen, last, &st);
        if (rc != NO_ERROR) return rc;
        if (!last && !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    if (len == 0) return ERROR_FILE_NOT_FOUND;
    if (trailingSlash && out[len - 1] != '/') {
        if (len + 2 > PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;
        out[len++] = '/';
        out[len] = '\0';
    }
    return NO_ERROR;
}

// A share mode denies readers (the only access this layer hands out).
bool DeniesRead(USHORT share) { return share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYREAD; }

FileEntry* AcquireEntry(HFILE hf) {
    if (hf == 0 || hf > kMaxFiles) return nullptr;
    std::lock_guard<std::mutex> lock(g_tableLock);
    FileEntry& e = g_files[hf - 1];
    if (e.fd < 0 || e.closing) return nullptr;
    ++e.users;
    return &e;
}

void ReleaseEntry(FileEntry* e) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (--e->users == 0 && e->closing) {
        CloseEntry(*e);
        e->closing = false;
    }
}

// Enters an open descriptor into the table (closing it when that fails);
// the handle's file pointer starts at start, where the descriptor stands.
USHORT AddEntry(int fd, const struct stat& st, USHORT share, long long start, PHFILE phf, PUSHORT pusAction) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    int freeSlot = -1;
    for (int i = 0; i < kMaxFiles; ++i) {
        FileEntry& e = g_files[i];
        if (e.fd < 0) {
            if (freeSlot < 0) freeSlot = i;
            continue;
        }
        if (e.closing || e.dev != st.st_dev || e.ino != st.st_ino) continue;
        if (DeniesRead(e.share) || DeniesRead(share)) {
            ::close(fd);
            return ERROR_SHARING_VIOLATION;
        }
    }
    if (freeSlot < 0) {
        ::close(fd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    FileEntry& e = g_files[freeSlot];
    e.fd = fd;
    e.users = 0;
    e.closing = false;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.share = share;
    e.readAhead = share != OPEN_SHARE_DENYNONE && share != OPEN_SHARE_DENYREAD;
    e.buf.reset();
    e.bufStart = start;
    e.bufLen = e.bufPos = 0;
    *phf = static_cast<HFILE>(freeSlot + 1);
    if (pusAction) *pusAction = FILE_EXISTED;
    return NO_ERROR;
}

}  // namespace

USHORT DosOpen(PCSZ pszFileName, PHFILE phf, PUSHORT pusAction, ULONG ulFileSize, USHORT usAttribute,
               USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved) {
    (void)ulFileSize;  // only used when a file is created
    (void)usAttribute;
    if (phf) *phf = 0;
    if (!pszFileName || !phf || ulReserved != 0) return ERROR_INVALID_PARAMETER;
    // Only "open an existing file for reading" is offered: this layer has no
    // write call, so creating, replacing or writing has no use.
    if (fsOpenFlags != (OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW)) return ERROR_INVALID_PARAMETER;
    if ((fsOpenMode & ~(kShareMask | kAccessMask)) != 0) return ERROR_INVALID_PARAMETER;
    if ((fsOpenMode & kAccessMask) != OPEN_ACCESS_READONLY) return ERROR_INVALID_PARAMETER;
    USHORT share = fsOpenMode & kShareMask;
    if (share == 0) share = OPEN_SHARE_DENYNONE;  // compatibility mode: no restriction
    if (share > OPEN_SHARE_DENYNONE) return ERROR_INVALID_PARAMETER;

    if (*pszFileName == '\0') return ERROR_FILE_NOT_FOUND;
    if (std::strlen(pszFileName) >= PATH_MAX) return ERROR_FILENAME_EXCED_RANGE;

    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; such
    // files are refused below anyway.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do {
        fd = ::open(pszFileName, kFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        if (err != ENOENT && err != ENOTDIR) return OpenErrorFromErrno(err);
        char resolved[PATH_MAX];
        USHORT rc = ResolveName(pszFileName, resolved);
        if (rc != NO_ERROR) return rc;
        do {
            fd = ::open(resolved, kFlags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return OpenErrorFromErrno(errno);
    }

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    if (!S_ISREG(st.st_mode)) {
        // Directories, devices, pipes and sockets are not files to read here.
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

    return AddEntry(fd, st, share, 0, phf, pusAction);
}

USHORT DosRead(HFILE hf, PVOID pBuffer, USHORT cbRead, PUSHORT pcbActual) {
    if (pcbActual) *pcbActual = 0;
    FileEntry* e = AcquireEntry(hf);
    if (!e) return ERROR_INVALID_HANDLE;
    if (!pcbActual || (!pBuffer && cbRead != 0)) {
        ReleaseEntry(e);
        return ERROR_INVALID_PARAMETER;
    }
    USHORT rc = NO_ERROR;
    size_t done = 0;
    {
        std::lock_guard<std::mutex> io(e->io);
        rc = ReadEntry(*e, static_cast<unsigned char*>(pBuffer), cbRead, &done);
    }
    *pcbActual = static_cast<USHORT>(done);
    ReleaseEntry(e);
    return rc;
}

USHORT DosChgFilePtr(HFILE hf, LONG lDistance, USHORT fsMethod, PULONG pulNewPointer) {
    FileEntry* e = AcquireEntry(hf);
    if (!e) return ERROR_INVALID_HANDLE;
    if (fsMethod != FILE_BEGIN && fsMethod != FILE_CURRENT && fsMethod != FILE_END) {
        ReleaseEntry(e);
        return ERROR_INVALID_PARAMETER;
    }
    USHORT rc = NO_ERROR;
    {
        std::lock_guard<std::mutex> io(e->io);
        long long base = 0;
        if (fsMethod == FILE_CURRENT) {
            base = e->bufStart + static_cast<long long>(e->bufPos);
        } else if (fsMethod == FILE_END) {
            struct stat st;
            if (::fstat(e->fd, &st) != 0)
                rc = ERROR_ACCESS_DENIED;
            else
                base = st.st_size;
        }
        if (rc == NO_ERROR) {
            long long target = base + lDistance;
            if (target < 0) {
                rc = ERROR_NEGATIVE_SEEK;
            } else if (target > 0xFFFFFFFFLL) {
                rc = ERROR_INVALID_PARAMETER;  // the pointer is reported in 32 bits
            } else if (target >= e->bufStart && target <= e->bufStart + static_cast<long long>(e->bufLen)) {
                e->bufPos = static_cast<size_t>(target - e->bufStart);  // inside the buffer: no call
            } else if (::lseek(e->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
                rc = ERROR_ACCESS_DENIED;
            } else {
                e->bufStart = target;
                e->bufLen = e->bufPos = 0;
            }
            if (rc == NO_ERROR && pulNewPointer) *pulNewPointer = static_cast<ULONG>(target);
        }
    }
    ReleaseEntry(e);
    return rc;
}

USHORT DosClose(HFILE hf) {
    if (hf == 0 || hf > kMaxFiles) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(g_tableLock);
    FileEntry& e = g_files[hf - 1];
    if (e.fd < 0 || e.closing) return ERROR_INVALID_HANDLE;
    if (e.users > 0) {
        e.closing = true;  // the last reader closes the descriptor
    } else {
        CloseEntry(e);
    }
    return NO_ERROR;
}

namespace zoetra::kernel {

std::atomic<ReadHook> g_readHook{nullptr};

ULONG seams::OpenFileCount() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    ULONG n = 0;
    for (int i = 0; i < kMaxFiles; ++i)
        if (g_files[i].fd >= 0 && !g_files[i].closing) ++n;
    return n;
}

}  // namespace zoetra::kernel

USHORT DosOpenStandardInput(PHFILE phf) {
    if (!phf) return ERROR_INVALID_PARAMETER;
    *phf = 0;
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return errno == EBADF ? ERROR_INVALID_HANDLE : OpenErrorFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    // The file pointer counts from where standard input stands (0 for a pipe).
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    return AddEntry(fd, st, OPEN_SHARE_DENYWRITE, pos > 0 ? pos : 0, phf, nullptr);
}
void RtInterruptReads(int tid) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction sa = {};
        sa.sa_handler = IgnoreInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: a wait that a signal can end, ends
        ::sigaction(InterruptSignal(), &sa, nullptr);
    });
    // A signal that comes just before the thread enters its system call is
    // lost, so it is given again, for a moment, while the thread is in a
    // read call. A thread in none is left alone.
    constexpr int kTries = 10;
    constexpr long kPauseNs = 2000000;
    for (int i = 0; i < kTries; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_readersLock);
            Reader* r = nullptr;
            for (Reader* p : g_readers)
                if (p->tid == tid) r = p;
            if (r == nullptr || r->callSince.load(std::memory_order_acquire) == 0) return;
            r->interrupted.store(true, std::memory_order_release);
            ::pthread_kill(r->thread, InterruptSignal());
        }
        timespec pause = {0, kPauseNs};
        ::nanosleep(&pause, nullptr);
    }
}

BOOL RtReadStalled(ULONG ulMilliseconds) {
    const std::int64_t now = zoetra::kernel::NowNs();
    std::lock_guard<std::mutex> lock(g_readersLock);
    for (const Reader* r : g_readers) {
        const std::int64_t since = r->callSince.load(std::memory_order_acquire);
        if (since != 0 && now - since >= static_cast<std::int64_t>(ulMilliseconds) * 1000000) return TRUE;
    }
    return FALSE;
}
