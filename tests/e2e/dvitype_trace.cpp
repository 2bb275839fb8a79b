// dvitype_trace: dvitype prints every command with the registers it changes,
// e.g.
//   165: setchar48 h:=0+327680=327680, hh:=21
//   104: down3 -917504 v:=0-917504=-917504, vv:=-58
//   level 1:(h=0,v=655360,w=0,x=0,y=0,z=0,hh=0,vv=42)     (after push and pop)
//   164: fntnum51 current font is ccfnt10
//   87: xxx 'ZiTi=?'
// so the position before each character is the last h, v, hh, vv printed.
#include "dvitype_trace.h"

#include <regex>
#include <sstream>

namespace {

struct registers {
    int64_t h = 0, v = 0, hh = 0, vv = 0;
};

// Each pattern is compiled on first use and reused for every later line. The key is the pointer,
// not the text, so callers must pass string literals, whose addresses stay valid and keep their
// meaning.
const std::regex& re(const char* pattern)
{
    static std::map<const char*, std::regex> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.emplace(pattern, std::regex(pattern)).first;
    return it->second;
}

bool is_complaint(const std::string& line)
{
    if (!line.empty() && line[0] == '[')
        return false;  // the text of the characters set
    static const std::regex faults(
        "invalid|never defined|Bad DVI|warning|not loaded|can't|beware|illegal|UNDEFINED|"
        "should be|prematurely|really|undefined command|negative length|null font|occurred before");
    return std::regex_search(line, faults);
}

}  // namespace

std::string parse_dvitype(const std::string& listing, dvi_trace* out)
{
    *out = dvi_trace();
    registers r;
    int font = -1;
    std::istringstream in(listing);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // A complaint is recorded but not skipped: the same line still goes through the patterns
        // below and may change the registers.
        if (is_complaint(line))
            out->complaints.push_back(line);
        if (std::regex_search(line, m, re("^Font (-?\\d+): (\\S+?)(---| scaled).*loaded at size (\\d+) DVI units"))) {
            const int k = std::stoi(m[1]);
            out->font_names[k] = m[2];
            out->font_sizes[k] = std::stoll(m[4]);
            continue;
        }
        if (std::regex_search(line, m, re("^\\d+: beginning of page"))) {
            out->pages++;
            r = registers();
            font = -1;
            continue;
        }
        // This line gives the restored position after a pop. The font is left alone, because DVI's
        // push and pop do not save it.
        if (std::regex_search(line, m, re("^level \\d+:\\(h=(-?\\d+),v=(-?\\d+),.*hh=(-?\\d+),vv=(-?\\d+)\\)"))) {
            r = {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
            continue;
        }
        // The number follows "fntnum" directly, but comes after a space in the fnt1 to fnt4 forms.
        if (std::regex_search(line, m, re("^\\d+: fnt(?:num|[1-4] )(-?\\d+) current font is"))) {
            font = std::stoi(m[1]);
            continue;
        }
        // emplace keeps a name already recorded for this number.
        if (std::regex_search(line, m, re("^\\d+: fntdef[1-4] (-?\\d+): (\\S+)"))) {
            out->font_names.emplace(std::stoi(m[1]), m[2]);
            continue;
        }
        if (std::regex_search(line, m, re("^\\d+: xxx '(.*)' *$"))) {
            out->events.push_back({true, out->pages, m[1], font, 0, false, r.h, r.v, r.hh, r.vv});
            continue;
        }
        // No continue here: the event takes the position before the character, then the h pattern
        // below reads the advance from the same line. With the setchar48 example above, the event
        // has h=0 and hh=0, and the next one starts at h=327680, hh=21.
        if (std::regex_search(line, m, re("^\\d+: (setchar|set[1-4] |put[1-4] )(\\d+)"))) {
            const bool put = m[1].str()[0] == 'p';
            out->events.push_back({false, out->pages, "", font, std::stoi(m[2]), put, r.h, r.v, r.hh, r.vv});
        }
        // The number after the second equals sign is the result, so "h:=0+327680=327680" gives
        // 327680; the operands are not used.
        if (std::regex_search(line, m, re("(?:^|\\s)h:=-?\\d+[-+]-?\\d+=(-?\\d+), hh:=(-?\\d+)"))) {
            r.h = std::stoll(m[1]);
            r.hh = std::stoll(m[2]);
        }
        if (std::regex_search(line, m, re("(?:^|\\s)v:=-?\\d+[-+]-?\\d+=(-?\\d+), vv:=(-?\\d+)"))) {
            r.v = std::stoll(m[1]);
            r.vv = std::stoll(m[2]);
        }
    }
    if (out->pages == 0)
        return "the listing shows no page";
    return "";
}
