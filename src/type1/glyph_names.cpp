// glyph_names: GB indices through gb_text_code_point, so the dash and the
// middle dot read back as the characters that UTF-8 text types for them.
#include "type1/glyph_names.h"

#include "base/char_kinds.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "gb/gb2312.h"

uint32_t char_code_point(int index)
{
    if (dvi_pass.vorsteg_input && index >= 1410)
        return index >= dvi_chars.level1_start ? gb_text_code_point(index - (dvi_chars.level1_start - 1410)) : 0;
    return gb_text_code_point(index);
}

std::string char_glyph_name(int index)
{
    uint32_t cp = char_code_point(index);
    if (cp == 0)
        return "";
    char name[8];
    unicode_glyph_name(cp, name);
    return name;
}

uint32_t used_char_code_point(const used_char& r)
{
    return is_wide_kind(r.kind) ? wide_code_point(r.kind, r.code) : char_code_point(r.code);
}

std::string used_char_glyph_name(const used_char& r)
{
    if (!is_wide_kind(r.kind))
        return char_glyph_name(r.code);
    char name[8];
    unicode_glyph_name(wide_code_point(r.kind, r.code), name);
    return name;
}
