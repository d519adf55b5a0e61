// RtAlloc / RtFree and the arranged allocation failures.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "api/runtime.h"
#include "kernel_test_hooks.h"

namespace {

// Checks the allocator in two ways: that blocks of zero and of 65535 bytes are distinct and can be
// written over their full length, and that failures arranged through the kernel hooks strike just
// the requests counted out for them. An arrangement outlives the call that makes it, so the second
// test ends with (0, 0).
TEST(RuntimeTest, BlocksAreDistinctAndUsableEvenForZeroBytes) {
    void* a = RtAlloc(0);
    void* b = RtAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    void* c = RtAlloc(65535);
    ASSERT_NE(c, nullptr);
    std::memset(c, 0xA5, 65535);
    RtFree(a);
    RtFree(b);
    RtFree(c);
    RtFree(nullptr);
}

TEST(RuntimeTest, ArrangedFailuresHitExactlyTheChosenAllocations) {
    struct Case {
        ULONG skip, fail;
        const char* expect;  // outcome of six allocations: o = block, x = null
    } cases[] = {
        {0, 1, "xooooo"},
        {2, 1, "ooxooo"},
        {1, 3, "oxxxoo"},
        {0, 0, "oooooo"},
    };
    for (const Case& c : cases) {
        ULONG before = KernelTestFailedAllocations();
        // With skip 2 and fail 1 the first two requests succeed, the third gives null and the rest
        // succeed: "ooxooo".
        KernelTestFailAllocations(c.skip, c.fail);
        std::string got;
        for (int i = 0; i < 6; ++i) {
            void* p = RtAlloc(16);
            got += p ? 'o' : 'x';
            RtFree(p);
        }
        EXPECT_EQ(got, c.expect) << c.skip << "," << c.fail;
        EXPECT_EQ(KernelTestFailedAllocations() - before, c.fail);
    }
    // A new arrangement replaces the old one; (0, 0) ends it.
    KernelTestFailAllocations(0, 5);
    KernelTestFailAllocations(0, 0);
    void* p = RtAlloc(1);
    EXPECT_NE(p, nullptr);
    RtFree(p);
}

// An arrangement is the arranging thread's and its later threads': a thread
// that already ran when it was made allocates as usual, however the threads
// interleave.
TEST(RuntimeTest, ArrangedFailuresBelongToTheArrangingThread) {
    struct Shared {
        SEMCELL go, done;
        void* p;
    };
    auto allocate = [](void* pv) {
        Shared* s = static_cast<Shared*>(pv);
        DosSemWait(&s->go, 10000);
        s->p = RtAlloc(8);
        DosSemClear(&s->done);
    };
    for (bool fBefore : {true, false}) {
        Shared s{};
        DosSemSet(&s.go);
        DosSemSet(&s.done);
        if (fBefore) {
            ASSERT_GE(BeginThread(allocate, 0x4000, &s), 0);
        }
        KernelTestFailAllocations(1, 1);
        if (!fBefore) {
            ASSERT_GE(BeginThread(allocate, 0x4000, &s), 0);
        }
        DosSemClear(&s.go);
        ASSERT_EQ(DosSemWait(&s.done, 10000), NO_ERROR);
        void* mine = RtAlloc(8);
        // started after, its allocation took the skip and this thread's the failure
        EXPECT_NE(s.p, nullptr) << fBefore;
        EXPECT_EQ(mine != nullptr, fBefore) << fBefore;
        KernelTestFailAllocations(0, 0);
        RtFree(s.p);
        RtFree(mine);
        ASSERT_TRUE(KernelTestWaitForThreads(10000));
    }
}

}  // namespace
