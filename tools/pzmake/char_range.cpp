/*
 * Turns range text into a char_range, and maps the indices of a raised file back to GB 2312.
 * parse_range chooses by form: a U+ prefix means code points, then the fixed names are tried, and
 * what is left must be rows. A failure returns false with error set; range is meaningful after
 * true alone, since a failed row parse may already have written its first row.
 */
#include "char_range.h"

#include <cstdlib>

namespace {

struct named_range {
    const char* name;
    char_range plain;    // rows for ordinary documents
    char_range raised;   // rows for Vorsteg documents
};

const named_range NAMED_RANGES[] = {
    {"symbols", {1, 15}, {1, 20}},
    {"level1", {16, 55}, {21, 60}},
    {"level2", {56, 87}, {61, 92}},
    {"all", {1, 87}, {1, 92}},
};

bool parse_row(const std::string& text, int& row) {
    // The length limit keeps atoi clear of overflow; 0 and 00 fail at the lower bound.
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    row = std::atoi(text.c_str());
    return row >= 1 && row <= 94;
}

}  // namespace

// U+FIRST-LAST or U+FIRST-U+LAST.
bool parse_code_range(const std::string& text, char_range& range, std::string& error) {
    const size_t dash = text.find('-');
    std::string first = text.substr(2, dash == std::string::npos ? std::string::npos : dash - 2);
    std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    if (last.size() > 2 && (last.compare(0, 2, "U+") == 0 || last.compare(0, 2, "u+") == 0)) last = last.substr(2);
    char* end = nullptr;
    const unsigned long a = std::strtoul(first.c_str(), &end, 16);
    // On an empty string strtoul leaves end at the terminator, just as after a full parse, so
    // emptiness needs its own test.
    bool bad = first.empty() || *end != '\0';
    const unsigned long b = std::strtoul(last.c_str(), &end, 16);
    // b < a is tested before the subtraction, which would wrap in unsigned arithmetic. U+4E00-9FFF
    // gives 0x5200 = 20992 characters and passes.
    bad = bad || last.empty() || *end != '\0' || a > 0x10FFFF || b > 0x10FFFF || b < a || (a >> 16) != (b >> 16) ||
          b - a + 1 > static_cast<unsigned long>(MAX_UNICODE_CHARS);
    if (bad) {
        error = "bad range \"" + text + "\": give U+FIRST-LAST, hexadecimal code points of one plane, "
                "at most 32768 of them";
        return false;
    }
    range.unicode = true;
    range.first_code = static_cast<uint32_t>(a);
    range.last_code = static_cast<uint32_t>(b);
    return true;
}

bool parse_range(const std::string& text, bool vorsteg, char_range& range, std::string& error) {
    if (text.size() > 2 && (text.compare(0, 2, "U+") == 0 || text.compare(0, 2, "u+") == 0)) {
        if (vorsteg) {
            error = "--vorsteg takes GB 2312 rows, not code points";
            return false;
        }
        return parse_code_range(text, range, error);
    }
    for (const named_range& n : NAMED_RANGES) {
        if (text == n.name) {
            range = vorsteg ? n.raised : n.plain;
            return true;
        }
    }
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    if (!parse_row(first, range.first_row) || !parse_row(last, range.last_row) ||
        range.first_row > range.last_row) {
        error = "bad range \"" + text + "\": give symbols, level1, level2, all, or rows ROW1-ROW2 within 1-94";
        return false;
    }
    return true;
}

// Row 21 starts at 20 * 94 = 1880 and maps to 1880 - 470 = 1410, the start of row 16. The indices
// 1410 to 1879 between them have no source character.
int source_index(int index, bool vorsteg) {
    if (!vorsteg || index < 15 * 94) return index;
    if (index < 20 * 94) return -1;
    return index - VORSTEG_SHIFT;
}
