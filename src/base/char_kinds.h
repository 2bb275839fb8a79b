// char_kinds: the kinds of the characters that placeholder fonts of whole
// Unicode planes carry ("wide" characters). The kinds 0..53 are those of the
// GB 2312 pairs (kind 1 symbols, 2t level 1, 2t + 1 level 2 of typeface t);
// a wide character of typeface t (0..26) in plane 0, 2 or 3 has the kind
// WIDE_KIND_FIRST + 3t + slot, slot 0, 1, 2 for the three planes, so every
// wide kind sorts after every GB 2312 kind and below the kinds (246, 247) of
// characters set before any typeface. Its code is the code point's low 16 bits.
#pragma once
#include <cstdint>

constexpr int WIDE_KIND_FIRST = 64;                  // kind of plane 0, typeface '@'
constexpr int WIDE_PLANES = 3;                       // planes 0, 2 and 3
constexpr int WIDE_KIND_LAST = WIDE_KIND_FIRST + WIDE_PLANES * 27 - 1;  // 144
constexpr int32_t WIDE_CODES = 1 << 16;              // codes of one plane

// The slot of a plane (0, 2, 3), or -1 for any other plane.
constexpr int wide_plane_slot(int plane)
{
    return plane == 0 ? 0 : plane == 2 ? 1 : plane == 3 ? 2 : -1;
}

constexpr bool is_wide_kind(int kind)
{
    return kind >= WIDE_KIND_FIRST && kind <= WIDE_KIND_LAST;
}

// The kind of a wide character of typeface t (0..26) in plane slot `slot`.
constexpr int wide_kind(int t, int slot)
{
    return WIDE_KIND_FIRST + WIDE_PLANES * t + slot;
}

// Typeface 0..26 of a wide kind.
constexpr int wide_kind_typeface(int kind)
{
    return (kind - WIDE_KIND_FIRST) / WIDE_PLANES;
}

// The Unicode plane of a wide kind: 0, 2 or 3.
constexpr int wide_kind_plane(int kind)
{
    return (kind - WIDE_KIND_FIRST) % WIDE_PLANES == 0 ? 0 : 1 + (kind - WIDE_KIND_FIRST) % WIDE_PLANES;
}

// The code point of the wide character (kind, code).
constexpr uint32_t wide_code_point(int kind, int32_t code)
{
    return (uint32_t)wide_kind_plane(kind) * (uint32_t)WIDE_CODES + ((uint32_t)code & 0xFFFFu);
}
