// Long 320 x 200 animations for the decoding benchmarks.
//
// Video: full motion as from a camera or a renderer; on every frame every pixel
// of nine lines in ten changes (long literal packets), and every eighth frame
// shifts the palette.
// Cels: drawn animation; on every frame a band of 96 patterned pixels moves
// along nine lines in ten over a still background (short runs and literals,
// many packets per line).
// Packets: about 3,000 short packets on every frame (runs of 3 to 5 and 2 to 5
// literals, 4 to 5 bytes each in the file), a still palette.
// Brun: every frame a whole FLI_BRUN picture of the cels' kind (runs and
// literals mixed), as converters that store each frame whole write them.
// Close: on every line 64 literal packets of two pixels whose starts lie 5
// pixels apart (12,800 packets a frame), a still palette.
#pragma once

#include "fliwriter.h"

namespace zoetra::test::motion {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

enum class Kind { Video, Cels, Packets, Brun, Close };

// The animation as an FLI file of `frames` frames plus the ring frame.
fliwriter::Bytes MakeMotion(int frames, Kind kind = Kind::Video);

}  // namespace zoetra::test::motion
