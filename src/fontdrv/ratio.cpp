// ratio: the whole part and the 32-bit fraction of num/den.
#include "ratio.h"

ratio make_ratio(uint32_t num, uint32_t den)
{
    ratio r;
    r.num = num;
    r.den = den;
    r.whole = num / den;
    r.part = num % den;
    r.frac = (uint64_t(r.part) << 32) / den;
    r.magic = ((uint64_t(num) << 32) + den - 1) / den;
    return r;
}
