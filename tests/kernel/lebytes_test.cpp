// The bounded little-endian reader and the writer of api/lebytes.h.
#include <gtest/gtest.h>

#include <vector>

#include "api/lebytes.h"

namespace {

using zoetra::bytes::Reader;
using zoetra::bytes::Writer;

TEST(LeBytes, ReadsLittleEndianAndYieldsZeroPastTheEndForGood) {
    const std::uint8_t ab[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xAA};
    Reader r(ab, sizeof ab);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.s16(), -2);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.left(), 1u);
    // a value that does not fit takes nothing but the rest, yields 0 and fails
    EXPECT_EQ(r.u16(), 0);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.left(), 0u);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_TRUE(r.failed());  // sticky

    Reader t(ab, sizeof ab);
    const std::uint8_t* p = nullptr;
    EXPECT_EQ(t.takeUpTo(4, &p), 4u);
    EXPECT_EQ(p, ab);
    EXPECT_EQ(t.take(6), nullptr);  // 5 left: nothing taken
    EXPECT_TRUE(t.failed());

    Reader u(ab, sizeof ab);
    EXPECT_EQ(u.takeUpTo(20, &p), sizeof ab);
    EXPECT_TRUE(u.failed());
    EXPECT_EQ(Reader(nullptr, 5).left(), 0u);
}

TEST(LeBytes, SubReadersStayInsideTheirBlock) {
    const std::uint8_t ab[] = {1, 2, 3, 4, 5, 6};
    const Reader r(ab, sizeof ab);
    Reader a = r.at(2, 3);
    EXPECT_EQ(a.u16(), 0x0403);
    EXPECT_EQ(a.u16(), 0);  // byte 5 lies outside the sub-reader
    EXPECT_TRUE(a.failed());
    EXPECT_TRUE(r.at(4, 3).failed());
    EXPECT_EQ(r.at(4, 3).left(), 0u);
    EXPECT_TRUE(r.at(7, 0).failed());
    EXPECT_FALSE(r.at(6, 0).failed());
    EXPECT_EQ(r.from(5).u8(), 6);
    EXPECT_TRUE(r.from(9).failed());
    Reader s = r;
    EXPECT_TRUE(s.seek(6));
    EXPECT_FALSE(s.seek(7));
    EXPECT_EQ(r.tell(), 0u);  // the original never moved
}

TEST(LeBytes, ZeroEndedStringsTakeTheirZeroAndFailWithoutOne) {
    const std::uint8_t ab[] = {'h', 'i', 0, 0, 'x', 'y'};
    Reader r(ab, sizeof ab);
    EXPECT_EQ(r.cstr(), "hi");
    EXPECT_EQ(r.tell(), 3u);
    EXPECT_EQ(r.cstr(), "");  // an empty string is still a string
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.cstr(), "");  // "xy" has no zero before the end
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.left(), 0u);
    Reader none(nullptr, 0);
    EXPECT_EQ(none.cstr(), "");
    EXPECT_TRUE(none.failed());
}

TEST(LeBytes, WriterAppendsAndPatchesInPlace) {
    std::vector<std::uint8_t> b;
    Writer w(b);
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0x89ABCDEF);
    w.str("hi");
    w.put16(1, 0xBEEF);
    w.put32(12, 0x01020304);  // past the end: zeros in between
    const std::vector<std::uint8_t> expected = {0xAB, 0xEF, 0xBE, 0xEF, 0xCD, 0xAB, 0x89, 'h',
                                                'i',  0,    0,    0,    4,    3,    2,    1};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(w.pos(), 16u);
    std::vector<std::uint8_t> c;
    Writer(c).u64(0x0102030405060708ull);
    EXPECT_EQ(Reader(c.data(), c.size()).u64(), 0x0102030405060708ull);
}

}  // namespace
