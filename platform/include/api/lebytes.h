// Little-endian bytes: one bounded reader for every parser of outside bytes
// (the FLIC decoders, the resource templates, the resource-module walker) and
// one writer for the tools and tests that make such bytes.
//
// Reader: a cursor over a block it does not own. A getter past the end yields
// 0 (or ""), takes nothing and sets a sticky failure flag; left() tells how many bytes
// remain. So a parser may read a whole record and test failed() once, and it
// can never read outside the block, whatever the bytes say.
//
// Header-only and free of the program's headers, so that flic/, platform/ and
// tools/ can all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zoetra::bytes {

class Reader {
public:
    Reader() = default;
    Reader(const void* pv, std::size_t cb)
        : begin_(static_cast<const std::uint8_t*>(pv)), p_(begin_), end_(pv ? begin_ + cb : begin_) {}

    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    std::size_t tell() const { return static_cast<std::size_t>(p_ - begin_); }
    bool failed() const { return failed_; }
    // The bytes at the cursor (left() of them).
    const std::uint8_t* here() const { return p_; }

    std::uint8_t u8() {
        if (p_ == end_) return fail();
        return *p_++;
    }
    std::uint16_t u16() {
        if (left() < 2) return fail();
        const std::uint16_t v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        if (left() < 4) return fail();
        const std::uint32_t v = static_cast<std::uint32_t>(p_[0]) | (static_cast<std::uint32_t>(p_[1]) << 8) |
                                (static_cast<std::uint32_t>(p_[2]) << 16) | (static_cast<std::uint32_t>(p_[3]) << 24);
        p_ += 4;
        return v;
    }
    std::uint64_t u64() {
        if (left() < 8) return fail();
        const std::uint64_t lo = u32();
        return lo | (static_cast<std::uint64_t>(u32()) << 32);
    }

    // n bytes in place, or null (failure, nothing taken) when fewer are left.
    const std::uint8_t* take(std::size_t n) {
        if (left() < n) {
            fail();
            return nullptr;
        }
        const std::uint8_t* p = p_;
        p_ += n;
        return p;
    }
    // Up to n bytes in place: *pp receives where they begin; the count taken
    // is returned. Fewer than n is a failure (the rest is taken all the same).
    std::size_t takeUpTo(std::size_t n, const std::uint8_t** pp) {
        *pp = p_;
        if (left() < n) {
            n = left();
            fail();
        }
        p_ += n;
        return n;
    }
    // Copies n bytes out; a short block copies nothing and fails.
    bool copy(void* pv, std::size_t n) {
        const std::uint8_t* p = take(n);
        if (p && n) std::memcpy(pv, p, n);
        return p != nullptr;
    }
    void skip(std::size_t n) { (void)take(n); }
    // A zero-ended string: the bytes before the zero, which is taken too.
    // Without a zero before the end it is a failure and yields "".
    std::string cstr() {
        const void* z = left() != 0 ? std::memchr(p_, 0, left()) : nullptr;
        if (z == nullptr) {
            fail();
            return std::string();
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p_);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n + 1;
        return s;
    }
    // Moves the cursor to offset off from the block's start; past the end fails.
    bool seek(std::size_t off) {
        if (off > size()) {
            fail();
            return false;
        }
        p_ = begin_ + off;
        return true;
    }
    // A reader over cb bytes at offset off of this block (failed and empty when
    // they do not lie wholly inside it); this reader does not move.
    Reader at(std::size_t off, std::size_t cb) const {
        if (off > size() || cb > size() - off) {
            Reader r;
            r.failed_ = true;
            return r;
        }
        return Reader(begin_ + off, cb);
    }
    // The rest of the block from offset off (failed and empty past the end).
    Reader from(std::size_t off) const { return at(off, off <= size() ? size() - off : 0); }

private:
    std::uint8_t fail() {
        failed_ = true;
        p_ = end_;
        return 0;
    }

    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool failed_ = false;
};

// Appends little-endian values to a byte vector it does not own; put16/put32
// patch values in place (growing the vector with zeros where needed).
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& b) : b_(b) {}

    std::size_t pos() const { return b_.size(); }
    void u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void append(const std::vector<std::uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
    void append(const void* pv, std::size_t n) {
        const std::uint8_t* p = static_cast<const std::uint8_t*>(pv);
        b_.insert(b_.end(), p, p + n);
    }
    // A string and its zero byte.
    void str(const std::string& s) {
        append(s.data(), s.size());
        u8(0);
    }
    void pad(std::size_t n, std::uint8_t fill = 0) { b_.resize(b_.size() + n, fill); }

    void put8(std::size_t at, unsigned v) {
        if (b_.size() < at + 1) b_.resize(at + 1, 0);
        b_[at] = static_cast<std::uint8_t>(v);
    }
    void put16(std::size_t at, unsigned v) {
        put8(at + 1, (v >> 8) & 0xFF);
        b_[at] = static_cast<std::uint8_t>(v & 0xFF);
    }
    void put32(std::size_t at, std::uint32_t v) {
        put16(at + 2, v >> 16);
        put16(at, v & 0xFFFF);
    }
    void put64(std::size_t at, std::uint64_t v) {
        put32(at + 4, static_cast<std::uint32_t>(v >> 32));
        put32(at, static_cast<std::uint32_t>(v));
    }

private:
    std::vector<std::uint8_t>& b_;
};

}  // namespace zoetra::bytes
