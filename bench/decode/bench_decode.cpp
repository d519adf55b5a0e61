// Decoding speed on long full-motion 320 x 200 animations: the delta decoder
// as the playback thread drives it (cycle after cycle, with the seek back to
// the loop position), the first frame, and the lead-in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/kernel.h"
#include "api/runtime.h"
#include "flic_sequence.h"
#include "motion.h"

namespace motion = zoetra::test::motion;

namespace fliwriter = zoetra::fliwriter;

namespace {

// The number of distinct pictures. For the Brun and Close kinds this gives 301 records: frame 1,
// pictures 1 to 299 and the ring frame that restores picture 0.
constexpr int kFrames = 300;

// An animation, written once per run to a temporary file.
std::string WriteMotion(motion::Kind kind) {
    // An empty TMPDIR counts as unset; otherwise the path would land in the root directory.
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zoetra-motion-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable copy that ends in a zero.
    std::vector<char> name(p.begin(), p.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    // mkstemp has already created the file, which reserves the name; WriteFile then fills it by
    // path, so the descriptor is not needed.
    if (fd >= 0) close(fd);
    p = name.data();
    if (fd < 0 || !fliwriter::WriteFile(p, motion::MakeMotion(kFrames, kind))) std::abort();
    return p;
}

// Building one object writes all five animations, whichever is asked for. The destructor removes
// them at normal exit; std::abort runs no destructors and leaves them behind.
struct Files {
    std::string video = WriteMotion(motion::Kind::Video);
    std::string cels = WriteMotion(motion::Kind::Cels);
    std::string packets = WriteMotion(motion::Kind::Packets);
    std::string brun = WriteMotion(motion::Kind::Brun);
    std::string close = WriteMotion(motion::Kind::Close);
    ~Files() {
        for (const std::string* p : {&video, &cels, &packets, &brun, &close}) unlink(p->c_str());
    }
};

// The static is built on the first call and shared by all later ones, so the returned references
// stay valid until exit.
const std::string& MotionFile(motion::Kind kind) {
    static const Files files;
    switch (kind) {
    case motion::Kind::Cels: return files.cels;
    case motion::Kind::Packets: return files.packets;
    case motion::Kind::Brun: return files.brun;
    case motion::Kind::Close: return files.close;
    default: return files.video;
    }
}

// The caller owns the handle and must close it.
HFILE Open(motion::Kind kind) {
    HFILE hf = 0;
    USHORT action = 0;
    if (DosOpen(MotionFile(kind).c_str(), &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, 0) != NO_ERROR)
        std::abort();
    return hf;
}

// The lead-in record, for the benchmarks of its parts.
struct Opened {
    // hf is declared before li and opened in the initialiser list, so the constructor's body can
    // read from it.
    HFILE hf;
    FLICLEADIN li{};
    explicit Opened(motion::Kind kind = motion::Kind::Video) : hf(Open(kind)) {
        if (ReadLeadIn(hf, nullptr, &li) != FlicStatus::Ok) std::abort();
    }
    ~Opened() {
        FreeLeadIn(&li);
        DosClose(hf);
    }
};

void BM_DecodeDeltaFrame(benchmark::State& state, motion::Kind kind) {
    FLICSEQUENCE seq;
    if (FlicSeqOpen(&seq, MotionFile(kind).c_str()) != FlicStatus::Ok || !FlicSeqFirstFrame(&seq)) std::abort();
    // The byte rate counts the whole picture for each step, 64,000 bytes at 320 x 200, however few
    // pixels the delta changes.
    const size_t cbFrame = static_cast<size_t>(seq.leadIn.pHeader->width) * seq.leadIn.pHeader->height;
    RECTL rcl;
    for (auto _ : state) {
        if (FlicSeqNextFrame(&seq, &rcl) != FlicStatus::Ok) state.SkipWithError("frame cannot be decoded");
        benchmark::DoNotOptimize(seq.pbFrame);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(cbFrame));
    FlicSeqClose(&seq);
}
BENCHMARK_CAPTURE(BM_DecodeDeltaFrame, video, motion::Kind::Video);
BENCHMARK_CAPTURE(BM_DecodeDeltaFrame, cels, motion::Kind::Cels);
BENCHMARK_CAPTURE(BM_DecodeDeltaFrame, packets, motion::Kind::Packets);
BENCHMARK_CAPTURE(BM_DecodeDeltaFrame, brun, motion::Kind::Brun);
BENCHMARK_CAPTURE(BM_DecodeDeltaFrame, close, motion::Kind::Close);

// The lead-in is read once before the loop, so the timing covers only decoding from memory into
// one reused buffer.
void BM_DecodeFirstFrame(benchmark::State& state) {
    Opened o;
    std::vector<BYTE> frame(static_cast<size_t>(o.li.pHeader->width) * o.li.pHeader->height);
    for (auto _ : state) {
        DecodeFirstFrame(frame.data(), o.li.pbChunkData, o.li.pHeader, o.li.pChunk);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_DecodeFirstFrame);

void BM_ReadLeadIn(benchmark::State& state) {
    for (auto _ : state) {
        // Opened is destroyed at the end of each pass, so the time includes opening, freeing and
        // closing as well as reading.
        Opened o;
        benchmark::DoNotOptimize(o.li.pbChunkData);
    }
}
BENCHMARK(BM_ReadLeadIn);

}  // namespace

BENCHMARK_MAIN();
