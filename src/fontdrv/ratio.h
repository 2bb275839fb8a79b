// ratio: x * num / den, truncated, for one num/den used many times, without a
// division in the common range.
#pragma once
#include <cstdint>

// A ratio num/den (0 < den < 2^16, num < 2^16) prepared for scale_by.
struct ratio {
    uint32_t num;    // numerator
    uint32_t den;    // denominator, > 0
    uint32_t whole;  // num / den
    uint32_t part;   // num % den
    uint64_t frac;   // part * 2^32 / den, the fraction in 32 bits
    uint64_t magic;  // ceil(2^32 * num / den), for x below 2^16
};

// Prepares num/den.
ratio make_ratio(uint32_t num, uint32_t den);

// x * num / den for x >= 0, truncated.
//
// Below 2^16 (every coordinate of valid data) it is (x * magic) >> 32: magic
// exceeds 2^32 num / den by e < 1, so the product exceeds x num / den by
// x e / 2^32 < 1 / den, which is less than the distance from x num / den up to
// the next integer; and x * magic < 2^16 * 2^48 fits 64 bits (num, den < 2^16).
// Below 2^32 it takes the whole part and the fraction (x * frac) >> 32, which
// falls short of the exact quotient by at most one; one comparison restores it.
inline int64_t scale_by(const ratio& r, int64_t x)
{
    if (uint64_t(x) < 0x10000u)
        return int64_t((uint64_t(x) * r.magic) >> 32);
    if (r.num == r.den)
        return x;
    if (x < 0 || x > 0xFFFFFFFFll)
        return x * int64_t(r.num) / int64_t(r.den);
    uint64_t ux = uint64_t(x);
    uint64_t q = (ux * r.frac) >> 32;
    q += (q + 1) * r.den <= ux * r.part;  // no branch: it goes either way
    return int64_t(ux * r.whole + q);
}
