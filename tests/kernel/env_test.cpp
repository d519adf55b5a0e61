// DosGetEnv / MAKEP: the command line block, real and replaced.
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "kernel_test_hooks.h"

namespace {

// The strings of the command line, up to the empty one that ends it.
std::vector<std::string> CommandLine() {
    SEL sel = 0;
    USHORT off = 0;
    EXPECT_EQ(DosGetEnv(&sel, &off), NO_ERROR);
    PCH p = MAKEP(sel, off);
    std::vector<std::string> out;
    if (!p) return out;
    for (;;) {
        std::string s(p);
        if (s.empty() && !out.empty()) break;
        out.push_back(s);
        p += s.size() + 1;
        if (out.size() > 1000) break;
    }
    return out;
}

TEST(EnvTest, CommandLineStartsWithTheFullPathOfTheExecutable) {
    KernelTestRestoreCommandLine();
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::vector<std::string> cmd = CommandLine();
    ASSERT_GE(cmd.size(), 1u);
    EXPECT_EQ(cmd[0], exe);
    EXPECT_EQ(cmd[0][0], '/');
    // GoogleTest is started by CTest with at least a filter argument.
    ASSERT_EQ(cmd.size(), static_cast<size_t>(testing::internal::GetArgvs().size()));
    for (size_t i = 1; i < cmd.size(); ++i) EXPECT_EQ(cmd[i], testing::internal::GetArgvs()[i]);

    // The environment comes first and ends with an empty string just before.
    SEL sel = 0;
    USHORT off = 0;
    ASSERT_EQ(DosGetEnv(&sel, &off), NO_ERROR);
    ASSERT_GE(off, 1);
    EXPECT_EQ(*MAKEP(sel, static_cast<USHORT>(off - 1)), '\0');
    EXPECT_EQ(DosGetEnv(nullptr, &off), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosGetEnv(&sel, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MAKEP(static_cast<SEL>(sel + 1), 0), nullptr);
    EXPECT_EQ(MAKEP(sel, 0xFFFF), nullptr);
}

TEST(EnvTest, TestsCanReplaceAndRestoreTheCommandLine) {
    KernelTestRestoreCommandLine();
    std::vector<std::string> real = CommandLine();

    PCSZ args[] = {"one", "two words"};
    KernelTestSetCommandLine("/tmp/crafted.exe", args, 2);
    EXPECT_EQ(CommandLine(), (std::vector<std::string>{"/tmp/crafted.exe", "one", "two words"}));

    // An empty program name: the block still ends properly.
    SEL sel = 0;
    USHORT off = 0;
    KernelTestSetCommandLine("");
    ASSERT_EQ(DosGetEnv(&sel, &off), NO_ERROR);
    PCH p = MAKEP(sel, off);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], '\0');
    EXPECT_EQ(p[1], '\0');
    KernelTestSetCommandLine(nullptr);
    ASSERT_EQ(DosGetEnv(&sel, &off), NO_ERROR);
    EXPECT_EQ(*MAKEP(sel, off), '\0');

    KernelTestRestoreCommandLine();
    EXPECT_EQ(CommandLine(), real);
}

}  // namespace
