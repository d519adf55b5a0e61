// The sample animation's pictures (see zoetrope.h).
//
// The scene, back to front: a night-blue backdrop with a few stars and a
// warm stage light falling from above; the title in gilt letters; a wooden
// table; on it a zoetrope drum of red lacquer with brass rims, slotted near
// its top, on a steel spindle and a turned base. Inside the drum the paper
// strip is lit in the middle, and there the figure runs.
//
// The palette is a set of ramps, one per material, each from shadow to
// highlight; shading picks a step of the material's ramp.
#include "zoetrope.h"

#include <cmath>

namespace zoetra::samplegen {

namespace {

// ---- plain arithmetic -------------------------------------------------------
constexpr double kPi = 3.14159265358979323846;

// Sine by its series after reduction to [-pi/2, pi/2]; only +, -, *, / so the
// result is the same wherever the tool is built.
double Sin(double x) {
    while (x > kPi) x -= 2 * kPi;
    while (x < -kPi) x += 2 * kPi;
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n < 12; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}
double Cos(double x) { return Sin(x + kPi / 2); }
double Deg(double d) { return d * kPi / 180.0; }
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double Smooth(double f) { return f * f * (3 - 2 * f); }
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }
double Pow(double v, int n) {
    double r = 1;
    while (n-- > 0) r *= v;
    return r;
}

// ---- the palette ------------------------------------------------------------
struct Key {
    double at;  // 0 to 1 along the ramp
    int r, g, b;
};

// First entry and length of each material's ramp.
constexpr int kBlack = 0;
constexpr int kBack = 1, kBackN = 32;   // backdrop, top to bottom
constexpr int kBeam = 33, kBeamN = 32;  // backdrop in the stage light
constexpr int kLacquer = 65, kLacquerN = 32;
constexpr int kGold = 97, kGoldN = 32;
constexpr int kPaper = 129, kPaperN = 32;
constexpr int kInk = 161, kInkN = 8;
constexpr int kInside = 169, kInsideN = 16;  // lacquer in the drum's shadow
constexpr int kWood = 185, kWoodN = 32;
constexpr int kSteel = 217, kSteelN = 16;
constexpr int kBronze = 233, kBronzeN = 16;  // the title's depth and outline
constexpr int kStar = 249, kStarN = 7;
static_assert(kStar + kStarN == 256);

void Ramp(Palette& pal, int first, int count, std::initializer_list<Key> keys) {
    const Key* k = keys.begin();
    for (int i = 0; i < count; ++i) {
        const double f = count == 1 ? 0 : static_cast<double>(i) / (count - 1);
        while (k + 2 < keys.end() && f > k[1].at) ++k;
        const double u = Clamp01((f - k[0].at) / (k[1].at - k[0].at));
        std::uint8_t* e = &pal[static_cast<size_t>(3 * (first + i))];
        e[0] = static_cast<std::uint8_t>(Round(k[0].r + (k[1].r - k[0].r) * u));
        e[1] = static_cast<std::uint8_t>(Round(k[0].g + (k[1].g - k[0].g) * u));
        e[2] = static_cast<std::uint8_t>(Round(k[0].b + (k[1].b - k[0].b) * u));
    }
}

// Index of the step of a ramp for a brightness from 0 to 1.
int Shade(int first, int count, double v) { return first + Round(Clamp01(v) * (count - 1)); }

// ---- the stage ----------------------------------------------------------------
constexpr int kW = kWidth, kH = kHeight;

// The drum: a cylinder seen from a little above. Its rims are ellipses of
// half-width kDrumR and half-height kDrumRy around the centre column.
constexpr double kDrumX = 160, kDrumR = 100, kDrumRy = 22;
constexpr double kRimTop = 106, kRimBottom = 152;  // centres of the top and bottom rims
constexpr int kSlits = 16;                         // slots around the drum

constexpr double kTableTop = 178, kTableFront = 191;

// Where a column meets the drum: t from -1 (left) to 1 (right), and the
// ellipse's half-height there. False outside the drum.
bool DrumColumn(double x, double* pt, double* ps) {
    const double t = (x - kDrumX) / kDrumR;
    if (t <= -1 || t >= 1) return false;
    *pt = t;
    *ps = std::sqrt(1 - t * t);
    return true;
}

// Brightness of the lacquered cylinder at t: light from the upper left and
// the front, with a narrow highlight.
double DrumLight(double t, double s) {
    const double diffuse = -0.45 * t + 0.89 * s;
    const double shine = -0.2316 * t + 0.9727 * s;
    return 0.08 + 0.64 * (diffuse > 0 ? diffuse : 0) + 0.42 * Pow(shine > 0 ? shine : 0, 28);
}

// Light that falls on the paper strip inside the drum: full in the middle,
// falling off in steps towards the sides.
double PoolLight(double x) {
    const double d = std::fabs(x - kDrumX);
    if (d <= 44) return 1;
    const double v = 1 - 0.9 * Smooth(Clamp01((d - 44) / 56));
    return std::floor(v * 10 + 0.5) / 10;
}

// Ground line on the strip: a circle of the far wall, so an arc on screen.
double GroundY(double s) { return 144 - kDrumRy * s; }

// ---- the title ------------------------------------------------------------------
struct Seg {
    double x1, y1, x2, y2;
};

double SegDist2(double px, double py, const Seg& g) {
    const double dx = g.x2 - g.x1, dy = g.y2 - g.y1;
    const double len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((px - g.x1) * dx + (py - g.y1) * dy) / len2 : 0;
    u = Clamp01(u);
    const double ex = g.x1 + u * dx - px, ey = g.y1 + u * dy - py;
    return ex * ex + ey * ey;
}

// Inside an elliptic ring around (cx, cy) of centre-line radii (a, b) and
// half-width w; with fRightHalf only the part right of cx.
bool InRing(double px, double py, double cx, double cy, double a, double b, double w, bool fRightHalf) {
    if (fRightHalf && px < cx) return false;
    const double ox = (px - cx) / (a + w), oy = (py - cy) / (b + w);
    const double ix = (px - cx) / (a - w), iy = (py - cy) / (b - w);
    return ox * ox + oy * oy <= 1 && ix * ix + iy * iy > 1;
}

constexpr double kLetterW = 20, kLetterH = 28, kLetterGap = 7, kStroke = 2.6;
constexpr double kTitleX = kDrumX - (6 * kLetterW + 5 * kLetterGap) / 2, kTitleY = 9;

// "ZOETRA", drawn with strokes in boxes of 20 x 28.
bool InTitle(double px, double py) {
    static const Seg kZ[] = {{1, 1.5, 19, 1.5}, {19, 1.5, 1, 26.5}, {1, 26.5, 19, 26.5}};
    static const Seg kE[] = {{2, 1.5, 2, 26.5}, {2, 1.5, 18, 1.5}, {2, 14, 15, 14}, {2, 26.5, 18, 26.5}};
    static const Seg kT[] = {{1, 1.5, 19, 1.5}, {10, 1.5, 10, 26.5}};
    static const Seg kR[] = {{2, 1.5, 2, 26.5}, {2, 1.5, 11, 1.5}, {2, 14, 11, 14}, {10, 14, 18.5, 26.5}};
    static const Seg kA[] = {{10, 1.5, 2, 26.5}, {10, 1.5, 18, 26.5}, {5.5, 18, 14.5, 18}};
    const double w2 = kStroke * kStroke;
    const double lx = px - kTitleX, ly = py - kTitleY;
    if (ly < -kStroke || ly > kLetterH + kStroke) return false;
    const int i = static_cast<int>(std::floor((lx + kLetterGap / 2) / (kLetterW + kLetterGap)));
    if (i < 0 || i > 5) return false;
    const double x = lx - i * (kLetterW + kLetterGap);
    auto any = [&](const Seg* p, int n) {
        for (int k = 0; k < n; ++k)
            if (SegDist2(x, ly, p[k]) <= w2) return true;
        return false;
    };
    switch (i) {
    case 0: return any(kZ, 3);
    case 1: return InRing(x, ly, 10, 14, 8.2, 12.3, kStroke, false);
    case 2: return any(kE, 4);
    case 3: return any(kT, 2);
    case 4: return any(kR, 4) || InRing(x, ly, 11, 7.75, 6.5, 6.25, kStroke, true);
    default: return any(kA, 3);
    }
}

// ---- the runner -------------------------------------------------------------------
// Eight drawings of a run, facing right. Angles in degrees from straight down,
// positive forwards. Drawing 0: the near foot strikes the ground.
struct LegPose {
    double thigh, shin, foot;
};
constexpr LegPose kLeg[kCycle] = {
    {30, 10, 105},     // contact
    {14, -14, 90},     // down, foot flat
    {-6, -20, 90},     // passing over the foot
    {-26, -42, 70},    // push-off
    {-32, -88, 7},     // trailing
    {-10, -112, -17},  // heel up
    {22, -72, 23},     // knee forward
    {40, -14, 81},     // reaching
};
constexpr double kThigh = 8.5, kShin = 8.0, kFoot = 3.6;
constexpr double kTorso = 9.6, kHeadR = 3.0, kUpperArm = 5.8, kForearm = 5.3;
constexpr double kRunnerX = 157, kFootLine = 121.5;

struct Pt {
    double x, y;
};
Pt Along(Pt p, double deg, double len) { return {p.x + len * Sin(Deg(deg)), p.y + len * Cos(Deg(deg))}; }

struct Capsule {
    Pt a, b;
    double r;
    int colour;
};

// The runner in drawing p as capsules, back to front.
std::vector<Capsule> Runner(int p) {
    const LegPose& nl = kLeg[p];
    const LegPose& fl = kLeg[(p + 4) % kCycle];
    // The supporting leg (near in drawings 0-3, far in 4-7) stands on the
    // ground; the others follow from the hip.
    const LegPose& sup = p < 4 ? nl : fl;
    const double reach = kThigh * Cos(Deg(sup.thigh)) + kShin * Cos(Deg(sup.shin)) +
                         kFoot * (Cos(Deg(sup.foot)) > 0 ? Cos(Deg(sup.foot)) : 0) + 1.0;
    const double lift = (p % 4 == 3) ? -1.2 : 0;
    const Pt hip{kRunnerX, kFootLine - reach + lift};
    const Pt shoulder = Along(hip, 166, kTorso);
    const Pt head = Along(shoulder, 162, 1.4 + kHeadR);

    const int cNear = kInk + 1, cFar = kInk + 4;
    std::vector<Capsule> out;
    auto leg = [&](const LegPose& lp, int c) {
        const Pt knee = Along(hip, lp.thigh, kThigh);
        const Pt ankle = Along(knee, lp.shin, kShin);
        out.push_back({hip, knee, 2.0, c});
        out.push_back({knee, ankle, 1.45, c});
        out.push_back({ankle, Along(ankle, lp.foot, kFoot), 1.0, c});
    };
    auto arm = [&](double thigh, int c) {
        const double upper = -1.1 * thigh;
        const Pt elbow = Along(shoulder, upper, kUpperArm);
        out.push_back({shoulder, elbow, 1.35, c});
        out.push_back({elbow, Along(elbow, upper + 95, kForearm), 1.1, c});
    };
    arm(fl.thigh, cFar);
    leg(fl, cFar);
    out.push_back({hip, shoulder, 2.6, cNear});
    out.push_back({head, head, kHeadR, cNear});
    leg(nl, cNear);
    arm(nl.thigh, cNear);
    return out;
}

// ---- drawing ------------------------------------------------------------------------
struct Canvas {
    IndexedFrame px = IndexedFrame(static_cast<size_t>(kW * kH), kBlack);
    void Set(int x, int y, int c) {
        if (x >= 0 && x < kW && y >= 0 && y < kH) px[static_cast<size_t>(y * kW + x)] = static_cast<std::uint8_t>(c);
    }
};

// A small, fixed pseudo-random sequence for the stars.
struct Lcg {
    std::uint32_t s;
    std::uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

double BeamHalfWidth(double y) { return 32 + (120 - 32) * y / kTableTop; }

void DrawBackdrop(Canvas& cv) {
    for (int y = 0; y < kH; ++y) {
        const double yc = y + 0.5;
        const int level = static_cast<int>(std::floor((kBackN - 1) * Clamp01(yc / kTableTop)));
        for (int x = 0; x < kW; ++x) {
            const bool beam = std::fabs(x + 0.5 - kDrumX) < BeamHalfWidth(yc);
            cv.Set(x, y, (beam ? kBeam : kBack) + level);
        }
    }
    Lcg rng{20240611u};
    for (int i = 0; i < 40; ++i) {
        const int x = 4 + static_cast<int>(rng.Next() % 312), y = 2 + static_cast<int>(rng.Next() % 90);
        const int c = kStar + static_cast<int>(rng.Next() % kStarN);
        const double xc = x + 0.5, yc = y + 0.5;
        if (std::fabs(xc - kDrumX) < BeamHalfWidth(yc) + 3) continue;  // not in the light
        if (yc > 78 && std::fabs(xc - kDrumX) < kDrumR + 6) continue;
        cv.Set(x, y, c);
        if (c >= kStar + kStarN - 2) {  // the brightest ones get rays
            cv.Set(x - 1, y, kStar + 1);
            cv.Set(x + 1, y, kStar + 1);
            cv.Set(x, y - 1, kStar + 1);
            cv.Set(x, y + 1, kStar + 1);
        }
    }
}

void DrawTitle(Canvas& cv) {
    for (int y = 4; y < 46; ++y) {
        for (int x = 70; x < 250; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (InTitle(px, py)) {
                const double v = 0.93 - 0.5 * Clamp01((py - kTitleY) / kLetterH);
                const bool edge = !InTitle(px, py - 1.2);  // catches the light
                cv.Set(x, y, Shade(kGold, kGoldN, edge ? 1.0 : v));
                continue;
            }
            int depth = 0;  // the letters' depth, towards the lower right
            for (int k = 1; k <= 3 && depth == 0; ++k)
                if (InTitle(px - k, py - k)) depth = k;
            if (depth) {
                cv.Set(x, y, kBronze + 12 - 3 * depth);
            } else if (InTitle(px - 1, py) || InTitle(px + 1, py) || InTitle(px, py - 1) || InTitle(px, py + 1)) {
                cv.Set(x, y, kBronze + 1);
            }
        }
    }
}

bool InEllipse(double px, double py, double cx, double cy, double rx, double ry) {
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    return u * u + v * v <= 1;
}

void DrawTable(Canvas& cv) {
    for (int y = static_cast<int>(kTableTop); y < kH; ++y) {
        const double py = y + 0.5;
        for (int x = 0; x < kW; ++x) {
            const double px = x + 0.5;
            double v;
            if (py < kTableFront) {
                v = 0.32 + 0.3 * (py - kTableTop) / (kTableFront - kTableTop);
                if (InEllipse(px, py, kDrumX, 183, kDrumR + 4, 6)) v -= 0.16;  // the drum's shadow
                if (InEllipse(px, py, kDrumX, 188.5, 40, 5.5)) v -= 0.14;
            } else {
                v = py < kTableFront + 1 ? 0.78 : 0.42 - 0.28 * (py - kTableFront) / (kH - kTableFront);
            }
            cv.Set(x, y, Shade(kWood, kWoodN, v));
        }
    }
    // The spindle, a steel rod, and the turned base it stands in.
    for (int y = 160; y < 188; ++y) {
        for (int x = 154; x < 166; ++x) {
            const double u = (x + 0.5 - kDrumX) / 5.5;
            if (u <= -1 || u >= 1) continue;
            const double s = std::sqrt(1 - u * u);
            cv.Set(x, y, Shade(kSteel, kSteelN, 0.12 + 0.7 * Clamp01(-0.5 * u + 0.85 * s) + 0.3 * Pow(s, 12)));
        }
    }
    constexpr double kBaseY = 184.5, kBaseRx = 34, kBaseRy = 6, kBaseSide = 3.5;
    for (int y = 176; y < 196; ++y) {
        for (int x = 120; x < 200; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double u = (px - kDrumX) / kBaseRx;
            if (u <= -1 || u >= 1) continue;
            const double s = std::sqrt(1 - u * u);
            if (InEllipse(px, py, kDrumX, kBaseY, kBaseRx, kBaseRy)) {
                if (std::fabs(px - kDrumX) < 6 && py < kBaseY) continue;  // the spindle stands in front
                cv.Set(x, y, Shade(kWood, kWoodN, 0.7 - 0.25 * (py - kBaseY + kBaseRy) / (2 * kBaseRy) - 0.15 * u));
            } else if (py > kBaseY && py < kBaseY + kBaseRy * s + kBaseSide) {
                cv.Set(x, y, Shade(kWood, kWoodN, 0.18 + 0.3 * Clamp01(-0.5 * u + 0.85 * s)));
            }
        }
    }
}

// Whether column t of the near wall lies in one of the slots; the slots are
// evenly spaced around the drum, so they narrow towards its sides.
bool InSlit(double t) {
    constexpr double kPitch = 360.0 / kSlits;
    for (int k = 0; k < kSlits / 2; ++k) {  // the front half
        const double a = Deg(-90 + kPitch / 2 + kPitch * k);
        if (std::fabs(t - Sin(a)) < 0.036 * Cos(a)) return true;
    }
    return false;
}

// The drum without its paper strip's contents; the strip itself is drawn by
// DrawStrip.
void DrawDrum(Canvas& cv) {
    for (int x = 0; x < kW; ++x) {
        double t, s;
        if (!DrumColumn(x + 0.5, &t, &s)) continue;
        const double far = kRimTop - kDrumRy * s, nearY = kRimTop + kDrumRy * s, bottom = kRimBottom + kDrumRy * s;
        const double light = DrumLight(t, s);
        const bool slit = InSlit(t);
        for (int y = static_cast<int>(far); y < static_cast<int>(bottom) + 1; ++y) {
            const double py = y + 0.5;
            if (py < far) continue;
            if (py < far + 2.5) {  // the far rim, seen from inside
                cv.Set(x, y, Shade(kGold, kGoldN, 0.25 + 0.35 * s));
            } else if (py < nearY) {
                // the paper strip: DrawStrip
            } else if (py < nearY + 3) {  // the near rim
                cv.Set(x, y, Shade(kGold, kGoldN, (py < nearY + 1 ? 0.15 : 0.0) + 0.1 + 0.95 * light));
            } else if (py < bottom - 2.5) {
                const double depth = (py - nearY) / (bottom - nearY);
                if (slit && py >= nearY + 6 && py < nearY + 22) {
                    cv.Set(x, y, kInside + 1 + (py < nearY + 8 ? 2 : 0));
                } else if (py >= nearY + 27 && py < nearY + 30) {
                    cv.Set(x, y, Shade(kGold, kGoldN, 0.05 + 0.85 * light));
                } else {
                    cv.Set(x, y, Shade(kLacquer, kLacquerN, light * (1 - 0.35 * depth)));
                }
            } else if (py < bottom) {  // the bottom rim
                cv.Set(x, y, Shade(kGold, kGoldN, 0.55 * light));
            }
        }
    }
}

// Paper, ground and ground marks inside the drum. steps turns the strip.
void DrawStrip(Canvas& cv, int steps) {
    constexpr double kMarkPitch = 16, kMarkStep = 4, kInnerR = 98;
    const double shift = std::fmod(kMarkStep * steps, kMarkPitch);
    for (int x = 0; x < kW; ++x) {
        double t, s;
        if (!DrumColumn(x + 0.5, &t, &s)) continue;
        const double px = x + 0.5;
        const double far = kRimTop - kDrumRy * s, nearY = kRimTop + kDrumRy * s;
        const double pool = PoolLight(px);
        const double ground = GroundY(s);
        // Ground marks: short strokes every kMarkPitch along the strip.
        bool mark = false;
        for (int k = -10; k <= 10 && !mark; ++k) {
            const double a = (k * kMarkPitch - shift) / kInnerR;
            if (a <= -kPi / 2 || a >= kPi / 2) continue;
            mark = std::fabs(px - (kDrumX + kDrumR * Sin(a))) < 1.1 * Cos(a) + 0.01;
        }
        for (int y = static_cast<int>(far); y < static_cast<int>(nearY) + 1; ++y) {
            const double py = y + 0.5;
            if (py < far + 2.5 || py >= nearY) continue;
            const double r = py - (far + 2.5);
            double v = pool;
            if (r < 3)
                v *= 0.55 + 0.15 * std::floor(r);  // shadow under the rim
            else if (r >= 4 && r < 5)
                v *= 0.72;  // the strip's printed edge
            if (py >= ground && py < ground + 2.5)
                v = pool * (mark ? 0.5 : 0.78);
            else if (mark && py >= ground - 1 && py < ground)
                v = pool * 0.5;
            cv.Set(x, y, Shade(kPaper, kPaperN, 0.97 * v));
        }
    }
}

void DrawRunner(Canvas& cv, int pose) {
    const std::vector<Capsule> parts = Runner(pose);
    for (int y = 80; y < 126; ++y) {
        for (int x = 130; x < 190; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            int colour = -1;
            for (const Capsule& c : parts)
                if (SegDist2(px, py, {c.a.x, c.a.y, c.b.x, c.b.y}) <= c.r * c.r) colour = c.colour;
            if (colour >= 0) cv.Set(x, y, colour);
        }
    }
}

}  // namespace

Palette MakePalette() {
    Palette pal{};
    Ramp(pal, kBack, kBackN, {{0, 1, 1, 6}, {0.55, 6, 4, 14}, {1, 15, 7, 17}});
    Ramp(pal, kBeam, kBeamN, {{0, 5, 5, 13}, {0.55, 12, 9, 20}, {1, 23, 13, 21}});
    Ramp(pal, kLacquer, kLacquerN,
         {{0, 5, 1, 1}, {0.3, 24, 3, 4}, {0.6, 44, 8, 7}, {0.82, 58, 16, 11}, {0.93, 63, 34, 26}, {1, 63, 50, 44}});
    Ramp(pal, kGold, kGoldN,
         {{0, 8, 4, 1}, {0.3, 26, 15, 3}, {0.6, 46, 32, 8}, {0.82, 60, 48, 16}, {0.93, 63, 59, 34}, {1, 63, 63, 52}});
    Ramp(pal, kPaper, kPaperN,
         {{0, 2, 1, 1}, {0.25, 12, 9, 6}, {0.55, 30, 25, 17}, {0.8, 50, 44, 31}, {0.95, 61, 56, 42}, {1, 63, 60, 48}});
    Ramp(pal, kInk, kInkN, {{0, 3, 2, 2}, {0.5, 13, 8, 6}, {1, 33, 24, 16}});
    Ramp(pal, kInside, kInsideN, {{0, 1, 0, 1}, {1, 18, 5, 5}});
    Ramp(pal, kWood, kWoodN, {{0, 5, 2, 1}, {0.35, 16, 8, 3}, {0.65, 30, 17, 7}, {0.88, 44, 27, 12}, {1, 54, 36, 18}});
    Ramp(pal, kSteel, kSteelN, {{0, 3, 3, 4}, {0.4, 18, 18, 21}, {0.8, 40, 40, 44}, {1, 58, 58, 60}});
    Ramp(pal, kBronze, kBronzeN, {{0, 2, 1, 0}, {0.4, 10, 5, 1}, {0.8, 20, 11, 3}, {1, 30, 18, 6}});
    Ramp(pal, kStar, kStarN, {{0, 20, 22, 30}, {0.7, 52, 54, 60}, {1, 63, 63, 63}});
    return pal;
}

int DrumSteps(int frame) {
    // Frames 1-6 at rest; frame 7 a first step, frame 8 the same picture;
    // frames 9-48 one or two drawings a frame, fastest in the middle; frame 49
    // the same as 48, frame 50 a last step, frames 51-60 at rest. The ring
    // frame adds one more: 56 steps, seven turns of the cycle.
    constexpr int kRunFirst = 9, kRunFrames = 40, kExtra = 13;
    if (frame <= 6) return 0;
    if (frame <= 8) return 1;
    const int done = frame < kRunFirst + kRunFrames ? frame - kRunFirst + 1 : kRunFrames;
    // Cumulative drawings: one a frame, plus kExtra spread as sin^2 over the run.
    const double u = static_cast<double>(done) / kRunFrames;
    const int run = done + Round(kExtra * (u - Sin(2 * kPi * u) / (2 * kPi)));
    if (frame < kRunFirst + kRunFrames) return 1 + run;
    return frame == 49 ? 1 + run : 2 + run;
}

IndexedFrame DrawPicture(int steps) {
    static const IndexedFrame kStage = [] {
        Canvas cv;
        DrawBackdrop(cv);
        DrawTitle(cv);
        DrawTable(cv);
        DrawDrum(cv);
        return cv.px;
    }();
    Canvas cv;
    cv.px = kStage;
    const int turned = ((steps % kCycle) + kCycle) % kCycle;
    DrawStrip(cv, steps);
    DrawRunner(cv, turned);
    return cv.px;
}

}  // namespace zoetra::samplegen
