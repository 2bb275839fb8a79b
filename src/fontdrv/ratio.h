// ratio: x * num / den, truncated, for one num/den used many times, without a
// division in the common range.
#pragma once
#include <cstdint>

// A ratio num/den (den > 0) prepared for scale_by.
struct ratio {
    uint32_t num;    // numerator
    uint32_t den;    // denominator, > 0
    uint32_t whole;  // num / den
    uint32_t part;   // num % den
    uint64_t frac;   // part * 2^32 / den, the fraction in 32 bits
};

// Prepares num/den.
ratio make_ratio(uint32_t num, uint32_t den);

// x * num / den for x >= 0, truncated. Below 2^32 it takes the whole part and
// the fraction (x * frac) >> 32, which falls short of the exact quotient by at
// most one; one comparison restores it.
inline int64_t scale_by(const ratio& r, int64_t x)
{
    if (r.num == r.den)
        return x;
    if (x < 0 || x > 0xFFFFFFFFll)
        return x * int64_t(r.num) / int64_t(r.den);
    uint64_t ux = uint64_t(x);
    uint64_t q = (ux * r.frac) >> 32;
    q += (q + 1) * r.den <= ux * r.part;  // no branch: it goes either way
    return int64_t(ux * r.whole + q);
}
