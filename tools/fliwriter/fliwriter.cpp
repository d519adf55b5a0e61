// FLI writer for tests and build tools (see fliwriter.h).
#include "fliwriter.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "api/lebytes.h"

namespace zoetra::fliwriter {
namespace {

// The bytes are written with the project's one little-endian writer; the
// format's constants are this writer's own (fliwriter.h), so that it stays an
// oracle independent of the decoder.
using zoetra::bytes::Writer;

// One FLI_LC packet: column skip, then literal bytes or a run.
struct LcPacket {
    // Columns to move right from the end of the previous packet, not from the start of the line.
    // It is written as one byte, so it must stay within 0 to 255.
    int skip = 0;
    bool run = false;
    Bytes bytes;  // literal bytes, or one value for a run
    // Used only when run is true. A packet with run false and no bytes has length 0: it moves the
    // column and changes no pixel, which is what the fillers and the forced corners rely on.
    int runLength = 0;
    int length() const { return run ? runLength : static_cast<int>(bytes.size()); }
};

// Encodes the changes of one line [x0, x1) as packets, starting from column 0.
// Changed pixels are grouped; gaps shorter than 4 unchanged pixels are taken
// in as literals. Packets start and end at changed pixels.
std::vector<LcPacket> EncodeLcLine(const std::uint8_t* prev, const std::uint8_t* next, int width) {
    std::vector<LcPacket> out;
    int x = 0;    // position after the last packet
    int pos = 0;  // scan position
    while (pos < width) {
        if (prev[pos] == next[pos]) {
            ++pos;
            continue;
        }
        // a span of changes with small gaps
        int start = pos, end = pos + 1;
        // end moves only when a changed pixel is found, so unchanged pixels scanned behind the
        // last change never enter the span. With changes at 10 and 14 the probe passes 11 to 13
        // and the span becomes [10, 15). With changes at 10 and 15 it stops at 14 and two spans
        // result.
        int probe = end;
        while (probe < width) {
            if (prev[probe] != next[probe]) {
                end = ++probe;
            } else if (probe - end < 3) {
                ++probe;
            } else {
                break;
            }
        }
        // skips above 255 need filler packets that move nothing
        int gap = start - x;
        // A gap of 600 gives two fillers of 255 and leaves 90 for the first real packet. A gap of
        // exactly 255 still fits the skip byte and needs no filler.
        while (gap > 255) {
            LcPacket filler;
            filler.skip = 255;
            out.push_back(filler);
            gap -= 255;
        }
        bool first = true;
        int p = start;
        while (p < end) {
            // a run of at least 3 equal bytes becomes a repeat packet
            int r = p + 1;
            while (r < end && next[r] == next[p] && r - p < 128) ++r;
            LcPacket pk;
            // Only the span's first packet carries the gap. The others follow directly on the
            // packet before them, so their skip is 0.
            pk.skip = first ? gap : 0;
            first = false;
            if (r - p >= 3) {
                pk.run = true;
                pk.bytes = {next[p]};
                pk.runLength = r - p;
                p = r;
            } else {
                int q = p;
                // Literals stop at 127 bytes, the largest positive signed size byte, or just
                // before three equal bytes, which the next round turns into a run. The changed
                // bytes 5 5 5 5 7 8 become a run of four 5s and then the literals 7 8.
                while (q < end && q - p < 127) {
                    int rr = q + 1;
                    while (rr < end && next[rr] == next[q] && rr - q < 3) ++rr;
                    if (rr - q >= 3) break;
                    ++q;
                }
                if (q == p) q = p + 1;
                pk.bytes.assign(next + p, next + q);
                p = q;
            }
            out.push_back(pk);
        }
        // Both continue at the end of the span, not at probe, so the unchanged pixels already
        // looked at are scanned again and counted in the next gap.
        x = end;
        pos = end;
    }
    return out;
}

void PutLcPackets(Bytes& b, const std::vector<LcPacket>& pk) {
    // The packet count is a single byte. WriteLc rejects lines of more than 255 packets before it
    // calls this, otherwise the count would wrap.
    b.push_back(static_cast<std::uint8_t>(pk.size()));
    for (const LcPacket& p : pk) {
        b.push_back(static_cast<std::uint8_t>(p.skip));
        if (p.run) {
            // In FLI_LC a negative size byte marks a run: a run of 3 is written as 253, which is
            // -3, and the longest run of 128 as 128, which is -128.
            b.push_back(static_cast<std::uint8_t>(256 - p.runLength));
            b.push_back(p.bytes[0]);
        } else {
            b.push_back(static_cast<std::uint8_t>(p.bytes.size()));
            b.insert(b.end(), p.bytes.begin(), p.bytes.end());
        }
    }
}

}  // namespace

// ---- files ----------------------------------------------------------------
Bytes SerializeChunk(const Chunk& c) {
    Bytes b;
    Writer w(b);
    // The 6 bytes are the size and type fields themselves. An explicit size changes only this
    // field; the data is still written in full.
    w.u32(c.size ? *c.size : static_cast<std::uint32_t>(c.data.size() + 6));
    w.u16(c.type);
    w.append(c.data);
    return b;
}

Bytes SerializeFrame(const Frame& f) {
    // The header is reserved as zeros and filled in last, because the record's length is known
    // only once the chunks and trailing bytes are in place. Bytes 8 to 15 stay zero.
    Bytes b(16, 0);
    for (const Chunk& c : f.chunks) {
        Bytes cb = SerializeChunk(c);
        b.insert(b.end(), cb.begin(), cb.end());
    }
    b.insert(b.end(), f.trailing.begin(), f.trailing.end());
    Writer w(b);
    w.put32(0, f.size ? *f.size : static_cast<std::uint32_t>(b.size()));
    w.put16(4, f.magic);
    w.put16(6, static_cast<std::uint16_t>(f.chunkCount ? *f.chunkCount : static_cast<std::int16_t>(f.chunks.size())));
    return b;
}

Bytes Serialize(const File& file) {
    const Header& h = file.header;
    Bytes b;
    Writer w(b);
    // Placeholder for the file size, which is written over once all records have been appended.
    w.u32(0);
    w.u16(h.magic);
    w.u16(static_cast<std::uint16_t>(h.frames ? *h.frames : static_cast<std::int16_t>(file.frames.size() - 1)));
    w.u16(static_cast<std::uint16_t>(h.width));
    w.u16(static_cast<std::uint16_t>(h.height));
    w.u16(h.depth);
    w.u16(h.flags);
    w.u16(static_cast<std::uint16_t>(h.speed));
    // The fields above take 18 bytes. The rest of the 128-byte header is zero, and the first
    // record begins right behind it.
    b.resize(128, 0);
    for (const Frame& f : file.frames) {
        Bytes fb = SerializeFrame(f);
        b.insert(b.end(), fb.begin(), fb.end());
    }
    w.put32(0, h.size ? *h.size : static_cast<std::uint32_t>(b.size()));
    return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail to reach the disk only now. A failed
    // write can leave a partial file behind.
    return std::fclose(f) == 0 && ok;
}

// ---- chunks ---------------------------------------------------------------
Chunk ColorAll(const Palette& pal) {
    ColorPacket p;
    p.skip = 0;
    p.count = 0;
    p.rgb.assign(pal.begin(), pal.end());
    return ColorPackets({p});
}

Chunk ColorPackets(const std::vector<ColorPacket>& packets, std::optional<std::int16_t> packetsField) {
    Chunk c;
    c.type = kColor;
    // packetsField replaces only this number. All the given packets are still written, so the
    // count and the content can be made to disagree.
    Writer(c.data).u16(
        static_cast<std::uint16_t>(packetsField ? *packetsField : static_cast<std::int16_t>(packets.size())));
    for (const ColorPacket& p : packets) {
        c.data.push_back(p.skip);
        c.data.push_back(p.count);
        c.data.insert(c.data.end(), p.rgb.begin(), p.rgb.end());
    }
    return c;
}

std::optional<Chunk> ColorDelta(const Palette& from, const Palette& to) {
    std::vector<ColorPacket> packets;
    int index = 0;  // entry index after the last packet
    int i = 0;
    auto differs = [&](int e) {
        return !std::equal(from.begin() + 3 * e, from.begin() + 3 * e + 3, to.begin() + 3 * e);
    };
    while (i < 256) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        int start = i;
        while (i < 256 && differs(i)) ++i;
        // The skip counts from the entry after the last packet. If entries 3, 4 and 10 differ, the
        // packets are skip 3 with count 2, then skip 5 with count 1, because index is 5 by then.
        // Even a single equal entry separates two packets.
        int skip = start - index;
        while (skip > 255) {  // an empty-handed packet cannot exist; carry one entry
            ColorPacket carry;
            carry.skip = 255;
            carry.count = 1;
            int e = index + 255;
            carry.rgb.assign(to.begin() + 3 * e, to.begin() + 3 * e + 3);
            packets.push_back(carry);
            index = e + 1;
            skip = start - index;
        }
        ColorPacket p;
        p.skip = static_cast<std::uint8_t>(skip);
        int n = i - start;
        // All 256 entries differing is the one case that does not fit the count byte, and it is
        // written as 0.
        p.count = static_cast<std::uint8_t>(n == 256 ? 0 : n);
        p.rgb.assign(to.begin() + 3 * start, to.begin() + 3 * i);
        packets.push_back(p);
        index = i;
    }
    // No chunk at all rather than one with zero packets, so Animation can leave it out of the
    // frame.
    if (packets.empty()) return std::nullopt;
    return ColorPackets(packets);
}

Chunk Brun(const Bytes& image, int width, int height) {
    if (image.size() < static_cast<std::size_t>(width) * height) throw std::invalid_argument("Brun: image too small");
    Chunk c;
    c.type = kBrun;
    for (int line = 0; line < height; ++line) {
        const std::uint8_t* px = image.data() + static_cast<std::size_t>(line) * width;
        // packets: (size byte, bytes)
        std::vector<Bytes> packets;
        int x = 0;
        while (x < width) {
            int r = x + 1;
            while (r < width && px[r] == px[x] && r - x < 127) ++r;
            if (r - x >= 2) {
                packets.push_back({static_cast<std::uint8_t>(r - x), px[x]});
                x = r;
                continue;
            }
            int q = x;
            while (q < width && q - x < 128) {
                // Literals end before the next pair of equal pixels, so that the pair starts a run
                // packet.
                if (q + 1 < width && px[q + 1] == px[q]) break;
                ++q;
            }
            if (q == x) q = x + 1;
            Bytes p{static_cast<std::uint8_t>(256 - (q - x))};
            p.insert(p.end(), px + x, px + q);
            packets.push_back(p);
            x = q;
        }
        // groups of at most 255 packets, each behind its packet-count byte
        for (std::size_t g = 0; g < packets.size(); g += 255) {
            // A line of 300 packets gets a group of 255 and a group of 45, each with its own count
            // byte, so a reader has to go by the pixels filled and not by one count per line.
            std::size_t n = std::min<std::size_t>(255, packets.size() - g);
            c.data.push_back(static_cast<std::uint8_t>(n));
            for (std::size_t k = 0; k < n; ++k)
                c.data.insert(c.data.end(), packets[g + k].begin(), packets[g + k].end());
        }
        if (packets.empty()) c.data.push_back(0);  // width 0: one empty packet-count byte
    }
    if (c.data.size() + 6 > 0xFFFF) throw std::length_error("Brun: chunk larger than 65,535 bytes");
    return c;
}

Chunk BrunRaw(const Bytes& data) { return Raw(kBrun, data); }

Chunk Copy(const Bytes& image, std::optional<std::uint32_t> size) {
    Chunk c = Raw(kCopy, image, size);
    return c;
}

Chunk Black() { return Raw(kBlack, {}); }

Chunk Raw(std::uint16_t type, Bytes data, std::optional<std::uint32_t> size) {
    Chunk c;
    c.type = type;
    c.data = std::move(data);
    c.size = size;
    return c;
}

namespace {

// Lines [first, end) of an FLI_LC chunk and each line's packets.
struct LcLines {
    // One entry per image line, indexed by file line and not relative to first. Entries for
    // unchanged lines are empty, including those inside [first, end).
    std::vector<std::vector<LcPacket>> packets;
    int first = 0, end = 0;
};

// Each line's packets, and the lines that change (widened to the forced ones).
LcLines EncodeLcLines(const Bytes& prev, const Bytes& next, int width, int height, const LcOptions& o) {
    LcLines ls;
    ls.packets.resize(height);
    // Together with end = 0 this is the empty range, which Lc recognises by end <= first. It also
    // lets the min and max below work without a special case for the first changed line.
    ls.first = height;
    for (int l = 0; l < height; ++l) {
        std::size_t at = static_cast<std::size_t>(l) * width;
        ls.packets[l] = EncodeLcLine(prev.data() + at, next.data() + at, width);
        if (!ls.packets[l].empty()) {
            ls.first = std::min(ls.first, l);
            ls.end = l + 1;
        }
    }
    // Both ends must be given, or neither has an effect. The range only grows: changes in [50, 60)
    // with [40, 55) forced give [40, 60). endLine has to stay within height, as packets has no
    // entries beyond it.
    if (o.firstLine >= 0 && o.endLine > o.firstLine) {
        ls.first = std::min(ls.first, o.firstLine);
        ls.end = std::max(ls.end, o.endLine);
    }
    return ls;
}

// Zero-size packets that skip `columns`, 255 at most each.
std::vector<LcPacket> Skips(int columns) {
    std::vector<LcPacket> pk;
    while (columns > 255) {
        LcPacket f;
        f.skip = 255;
        pk.push_back(f);
        columns -= 255;
    }
    // The last packet is added even when columns is 0, so there is at least one zero-size packet
    // standing exactly at the target column. 600 columns become skips of 255, 255 and 90.
    LcPacket z;
    z.skip = columns;
    pk.push_back(z);
    return pk;
}

// A zero-size packet at column minX, in the first line where it keeps the
// packets in order (none starts before it).
void ForceStartColumn(LcLines& ls, int minX) {
    auto startOf = [](const std::vector<LcPacket>& pk) {  // first column a packet covers
        int x = 0;
        for (const LcPacket& p : pk) {
            x += p.skip;
            if (p.length() > 0) return x;
        }
        return -1;
    };
    for (int l = ls.first; l < ls.end; ++l) {
        std::vector<LcPacket>& line = ls.packets[l];
        int s = startOf(line);
        // A line with pixels left of minX cannot take the packet, because skips only move right.
        // If every covered line is like that, nothing is inserted.
        if (s >= 0 && s < minX) continue;
        if (!line.empty()) {
            // the first real packet's skip shrinks by the columns moved
            int moved = minX;
            // The columns that the new packets skip are taken out of the existing skips, so the
            // pixels stay where they were. For a first change at 300 and minX 260, the skips 255
            // and 45 become 0 and 40, and the inserted 255 and 5 bring the sum back to 300.
            for (LcPacket& p : line) {
                int take = std::min(p.skip, moved);
                p.skip -= take;
                moved -= take;
                if (moved == 0) break;
            }
        }
        const std::vector<LcPacket> pk = Skips(minX);
        line.insert(line.begin(), pk.begin(), pk.end());
        return;
    }
}

// A zero-size packet at column endX, in the first line that ends before it.
void ForceEndColumn(LcLines& ls, int endX) {
    auto endOf = [](const std::vector<LcPacket>& pk) {
        int x = 0;
        for (const LcPacket& p : pk) x += p.skip + p.length();
        return x;
    };
    for (int l = ls.first; l < ls.end; ++l) {
        std::vector<LcPacket>& line = ls.packets[l];
        int e = endOf(line);
        if (e > endX) continue;
        // endX is exclusive and the packet has no length, so it stands at endX itself and WriteLc
        // takes that as the right edge.
        const std::vector<LcPacket> pk = Skips(endX - e);
        line.insert(line.end(), pk.begin(), pk.end());
        return;
    }
}

// The chunk of the lines, and the rectangle its packets cover.
LcResult WriteLc(const LcLines& ls, int width, int height) {
    LcResult res;
    res.chunk.type = kLc;
    Writer w(res.chunk.data);
    w.u16(static_cast<std::uint16_t>(ls.first));
    w.u16(static_cast<std::uint16_t>(ls.end - ls.first));
    // Starts inverted so that the first packet sets both sides. If the covered lines hold no
    // packets at all, xl stays at width and xr at 0.
    int xl = width, xr = 0;
    for (int l = ls.first; l < ls.end; ++l) {
        const std::vector<LcPacket>& line = ls.packets[l];
        if (line.size() > 255) throw std::length_error("Lc: more than 255 packets in a line");
        PutLcPackets(res.chunk.data, line);
        int x = 0;
        for (const LcPacket& p : line) {
            x += p.skip;
            // The left edge is taken after the skip and before the length, so zero-size packets
            // count as well. Skip 10 with 3 pixels, then skip 5 with 2 pixels, gives columns [10,
            // 20).
            xl = std::min(xl, x);
            x += p.length();
            xr = std::max(xr, x);
        }
    }
    if (res.chunk.data.size() + 6 > 0xFFFF) throw std::length_error("Lc: chunk larger than 65,535 bytes");
    // File lines count from the top and the rectangle's rows from the bottom, so the ends swap:
    // lines [10, 12) of a 200-line image are rows [188, 190).
    res.rect = Rect{xl, height - ls.end, xr, height - ls.first};
    return res;
}

}  // namespace

std::optional<LcResult> Lc(const Bytes& prev, const Bytes& next, int width, int height, const LcOptions& o) {
    const std::size_t need = static_cast<std::size_t>(width) * height;
    if (prev.size() < need || next.size() < need) throw std::invalid_argument("Lc: image too small");
    LcLines ls = EncodeLcLines(prev, next, width, height, o);
    // The column options do not produce a chunk by themselves, since they need a covered line to
    // carry their packets.
    if (ls.end <= ls.first) return std::nullopt;
    if (o.minX >= 0) ForceStartColumn(ls, o.minX);
    // This measures lines that already hold the start packets. On an unchanged forced line, minX
    // 100 and endX 200 give two zero-size packets with skip 100 each.
    if (o.endX >= 0) ForceEndColumn(ls, o.endX);
    return WriteLc(ls, width, height);
}

Chunk LcChunk(const Bytes& prev, const Bytes& next, int width, int height, const LcOptions& options) {
    std::optional<LcResult> r = Lc(prev, next, width, height, options);
    if (!r) return LcRaw(0, 0, {});
    return std::move(r->chunk);
}

Chunk LcRaw(std::int16_t first, std::int16_t lines, const Bytes& body) {
    Chunk c;
    c.type = kLc;
    c.data.reserve(4 + body.size());
    Writer w(c.data);
    w.u16(static_cast<std::uint16_t>(first));
    w.u16(static_cast<std::uint16_t>(lines));
    w.append(body);
    return c;
}

// ---- images ---------------------------------------------------------------
Rect EmptyRect(int width, int height) { return Rect{width, height, 0, 0}; }
Rect WholeRect(int width, int height) { return Rect{0, 0, width, height}; }

Rect ChangeRect(const Bytes& prev, const Bytes& next, int width, int height) {
    // The empty form has its sides inverted, so it serves as the start value for the min and max
    // below and is returned as it is when no pixel differs.
    Rect r = EmptyRect(width, height);
    for (int l = 0; l < height; ++l) {
        for (int x = 0; x < width; ++x) {
            std::size_t at = static_cast<std::size_t>(l) * width + x;
            if (prev[at] == next[at]) continue;
            int row = height - 1 - l;
            r.xLeft = std::min(r.xLeft, x);
            r.xRight = std::max(r.xRight, x + 1);
            r.yBottom = std::min(r.yBottom, row);
            r.yTop = std::max(r.yTop, row + 1);
        }
    }
    return r;
}

Bytes FlipLines(const Bytes& image, int width, int height) {
    Bytes out(image.size());
    for (int l = 0; l < height; ++l)
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(l) * width, width,
                    out.begin() + static_cast<std::ptrdiff_t>(height - 1 - l) * width);
    return out;
}

// Shifts a 6-bit value up by two and repeats its own two lowest bits below: 63 becomes 255, 32
// becomes 128 and 33 becomes 133.
std::uint8_t Widen(std::uint8_t v) { return static_cast<std::uint8_t>(((v * 4) & 0xFF) | (v & 3)); }

Bytes WidenedBgr(const Palette& pal) {
    Bytes out(768);
    for (int i = 0; i < 256; ++i) {
        out[3 * i] = Widen(pal[3 * i + 2]);
        out[3 * i + 1] = Widen(pal[3 * i + 1]);
        out[3 * i + 2] = Widen(pal[3 * i]);
    }
    return out;
}

Bytes WidenedRgb(const Palette& pal) {
    Bytes out(768);
    for (int i = 0; i < 768; ++i) out[i] = Widen(pal[i]);
    return out;
}

// ---- whole animations -----------------------------------------------------
File Animation(int width, int height, std::int16_t speed, const std::vector<Bytes>& images,
               const std::vector<Palette>& palettes, std::vector<Rect>* rects) {
    if (images.empty() || palettes.empty()) throw std::invalid_argument("Animation: no images");
    // A single palette serves every image. With several, at() throws std::out_of_range if there
    // are fewer palettes than images.
    auto pal = [&](std::size_t i) -> const Palette& { return palettes.size() == 1 ? palettes[0] : palettes.at(i); };
    File f;
    f.header.width = static_cast<std::int16_t>(width);
    f.header.height = static_cast<std::int16_t>(height);
    f.header.speed = speed;
    // The ring frame is not counted: three images give four records and a frames field of 3.
    f.header.frames = static_cast<std::int16_t>(images.size());
    Frame first;
    first.chunks.push_back(ColorAll(pal(0)));
    first.chunks.push_back(Brun(images[0], width, height));
    f.frames.push_back(first);
    // assign drops whatever the caller's vector held. With the deltas and the ring frame it ends
    // up with images.size() + 1 entries.
    if (rects) rects->assign(1, WholeRect(width, height));
    auto delta = [&](std::size_t from, std::size_t to) {
        Frame fr;
        Rect r = EmptyRect(width, height);
        // The colour chunk must go in before the FLI_LC chunk, because the rectangle test below
        // looks only at the frame's first chunk.
        if (auto c = ColorDelta(pal(from), pal(to))) fr.chunks.push_back(*c);
        if (auto lc = Lc(images[from], images[to], width, height)) {
            fr.chunks.push_back(lc->chunk);
            r = lc->rect;
        }
        // A new palette can alter the look of pixels whose index stays the same, so the whole
        // picture counts as dirty, whatever area Lc reported.
        if (!fr.chunks.empty() && fr.chunks[0].type == kColor) r = WholeRect(width, height);
        if (rects) rects->push_back(r);
        return fr;
    };
    for (std::size_t k = 1; k < images.size(); ++k) f.frames.push_back(delta(k - 1, k));
    // With a single image this compares the image with itself and appends a ring frame without
    // chunks and with the empty rectangle.
    f.frames.push_back(delta(images.size() - 1, 0));
    return f;
}

}  // namespace zoetra::fliwriter
