// Fonts are resolved and text drawn from several threads at once.
#include "text/text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zoetra::text;

namespace {

// Each call draws into its own white 200 x 30 buffer, so concurrent renders share no pixels.
std::vector<std::uint32_t> Render(const Font* f, const char* text) {
    std::vector<std::uint32_t> px(200 * 30, 0xFFFFFF);
    DrawText(f, Surface{px.data(), 200, 30, 200}, Rect{0, 0, 200, 30}, 4, 22, 0x000080, text, TF_MNEMONIC);
    return px;
}

}  // namespace

TEST(TextThreads, ConcurrentUseGivesTheSamePictures) {
    const char* names[] = {"9.Tms Rmn", "11.Helv", "13.Courier", "15.Helv Bold"};
    constexpr int kThreads = 8;
    // Sized before any thread starts: each thread writes only its own element, so no lock is
    // needed.
    std::vector<std::vector<std::uint32_t>> got(kThreads);
    std::vector<const Font*> fonts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Eight threads share four names: threads 1 and 5 both ask for "11.Helv".
                fonts[t] = FontFromNameSize(names[t % 4]);
                got[t] = Render(fonts[t], "~Concurrent text");
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(fonts[t], nullptr);
        // Looked up again on one thread after the joins; only each thread's last round is
        // compared.
        EXPECT_EQ(fonts[t], FontFromNameSize(names[t % 4]));
        EXPECT_EQ(got[t], Render(fonts[t], "~Concurrent text"));
    }
}
