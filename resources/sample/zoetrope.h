// The sample animation's pictures: a zoetrope on a table under a stage light.
//
// Over the drum's near rim one sees the paper strip on the far inner wall,
// lit in the middle, with a figure running on it. As the drum turns, the
// figure runs through its eight drawings and the ground marks on the strip
// slide by; the drum starts from rest, gathers speed, slows and comes to rest
// again, and one more step brings it back to where it started.
//
// Everything is drawn in code with plain arithmetic (no library maths), so
// the pictures come out the same on every build.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zoetra::samplegen {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kFrames = 60;
constexpr int kSpeed = 10;

// 256 entries of red, green, blue, 0 to 63 each.
using Palette = std::array<std::uint8_t, 768>;
// kWidth x kHeight palette indices, the top line first.
using IndexedFrame = std::vector<std::uint8_t>;

Palette MakePalette();

// How far the drum has turned at frame k (1 to kFrames), in drawings; the
// ring frame turns it one drawing further, to a multiple of the cycle.
int DrumSteps(int frame);
// Drawings in one turn of the cycle: a turn of this many steps gives the
// first picture again.
constexpr int kCycle = 8;

// The picture of the drum turned by the given number of drawings.
IndexedFrame DrawPicture(int steps);

// The extent that the ring frame covers: file lines [kRingFirstLine,
// kRingEndLine) and columns [kRingMinX, kRingEndX), the stage around the drum.
// Every change between two pictures lies inside it.
constexpr int kRingFirstLine = 75;
constexpr int kRingEndLine = 188;
constexpr int kRingMinX = 2;
constexpr int kRingEndX = 315;

}  // namespace zoetra::samplegen
