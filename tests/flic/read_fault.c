/* Preloaded into flicdump by its tests: a read of a regular file whose name
 * ends in ".fault.fli" fails with EIO once it would reach the byte that
 * ZOETRA_TEST_READ_FAULT_AT gives (read and readv, as the kernel layer uses
 * both). Everything else reads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static int Faulty(int fd, size_t cb) {
    const char* at = getenv("ZOETRA_TEST_READ_FAULT_AT");
    struct stat st;
    if (!at || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = 0;
    const size_t len = (size_t)n, suffix = strlen(".fault.fli");
    if (len < suffix || strcmp(path + len - suffix, ".fault.fli") != 0) return 0;
    const off_t pos = lseek(fd, 0, SEEK_CUR);
    return pos >= 0 && (long long)pos + (long long)cb > atoll(at);
}

ssize_t read(int fd, void* buf, size_t cb) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    if (Faulty(fd, cb)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, cb);
}

ssize_t readv(int fd, const struct iovec* iov, int n) {
    static ssize_t (*real)(int, const struct iovec*, int);
    if (!real) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "readv");
    size_t cb = 0;
    for (int i = 0; i < n; ++i) cb += iov[i].iov_len;
    if (Faulty(fd, cb)) {
        errno = EIO;
        return -1;
    }
    return real(fd, iov, n);
}
