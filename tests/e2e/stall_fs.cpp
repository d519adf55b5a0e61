// stall_fs --source FILE --from OFFSET --mode signal|nothing MOUNTPOINT [FUSE options]
//
// A FUSE file system for the end-to-end tests: one read-only file, a copy of
// FILE under its own name, whose reads that reach OFFSET do not return, as on
// a stalled network mount. With --mode signal such a read ends (EINTR) once
// the reader is interrupted by a signal; with --mode nothing it waits until
// the file system is killed. Each held read prints "held" on standard output.
// Runs in the foreground until it is unmounted or killed.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> g_data;
std::string g_path;  // "/" + the file's name
long long g_from = 0;
bool g_signalEnds = false;

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (g_path != path) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(g_data.size());
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, g_path.c_str() + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    if (g_path != path) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;  // every read reaches Read with the reader's own offset and size
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t off, fuse_file_info*) {
    if (static_cast<long long>(off) + static_cast<long long>(size) > g_from) {
        std::printf("held\n");
        std::fflush(stdout);
        if (!g_signalEnds)
            for (;;) ::pause();
        // Until the reader's signal comes, for 30 s at most (longer than any
        // test that runs it): then the read fails instead of holding on.
        for (int ms = 0; !fuse_interrupted(); ms += 2) {
            if (ms >= 30000) return -EIO;
            ::usleep(2000);
        }
        return -EINTR;
    }
    if (off >= static_cast<off_t>(g_data.size())) return 0;
    const size_t n = std::min(size, g_data.size() - static_cast<size_t>(off));
    std::memcpy(buf, g_data.data() + off, n);
    return static_cast<int>(n);
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
    cfg->intr = g_signalEnds ? 1 : 0;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest = {argv[0]};
    const char* source = nullptr;
    const char* mode = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc)
            source = argv[++i];
        else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc)
            g_from = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (source == nullptr || mode == nullptr ||
        (std::strcmp(mode, "signal") != 0 && std::strcmp(mode, "nothing") != 0)) {
        std::fprintf(stderr, "usage: stall_fs --source FILE --from OFFSET --mode signal|nothing MOUNTPOINT\n");
        return 2;
    }
    g_signalEnds = std::strcmp(mode, "signal") == 0;
    std::ifstream in(source, std::ios::binary);
    g_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* slash = std::strrchr(source, '/');
    g_path = std::string("/") + (slash ? slash + 1 : source);
    static char fg[] = "-f";
    rest.push_back(fg);
    // With intr libfuse interrupts the thread of a request the reader gave up
    // with its interrupt signal (SIGUSR1), and Read sees fuse_interrupted.
    // libfuse puts a handler for that signal in place only when intr is
    // asked for as it makes the file system, which a callback cannot do: the
    // signal would kill the file system, and the reader get ECONNABORTED
    // instead of EINTR. The handler is put in place here, before the mount.
    if (g_signalEnds) {
        struct sigaction sa = {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGUSR1, &sa, nullptr);  // no SA_RESTART: the held read's sleep ends
    }
    fuse_operations ops = {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    return fuse_main(static_cast<int>(rest.size()), rest.data(), &ops, nullptr);
}
