// dvi_builder: a small DVI writer for building test inputs, and a strict DVI
// reader that turns a file (or any run of commands) into one text line per
// command, for golden comparisons.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using dvi_bytes = std::vector<uint8_t>;

// TeX's usual units: one point is 65536 DVI units.
constexpr uint32_t TEX_NUM = 25400000;
constexpr uint32_t TEX_DEN = 473628672;

// Appends commands in the order called. `form` 1..4 picks the length form of a
// command (set1..set4, xxx1..xxx4, ...); 0 picks the shortest one, and for
// set/fnt the one-byte set_char/fnt_num when the value allows it. bop, post and
// post_post fill in their pointers from what was written before them.
struct dvi_builder {
    dvi_bytes bytes;
    int64_t last_bop = -1;  // offset of the last bop, -1 before the first
    int64_t post_at = -1;   // offset of post, -1 before it
    uint32_t num = TEX_NUM, den = TEX_DEN, mag = 1000;  // as in the preamble
    int pages = 0;

    void byte(int b);
    void be(int64_t value, int n);  // n low-order bytes, most significant first
    void text(const std::string& s);

    void pre(const std::string& comment, uint32_t mag_ = 1000, uint32_t num_ = TEX_NUM,
             uint32_t den_ = TEX_DEN);
    void fnt_def(int64_t k, const std::string& name, uint32_t checksum = 0,
                 uint32_t s = 655360, uint32_t d = 655360, int form = 0);
    void fnt(int64_t k, int form = 0);
    void set(int64_t c, int form = 0);
    void put(int64_t c, int form = 0);
    void xxx(const std::string& s, int form = 0);
    // Only the opcode and length field of a special (the caller adds the bytes).
    void xxx_header(uint32_t length, int form);
    void bop(int32_t c0 = 1);
    void eop();
    void push();
    void pop();
    void right(int32_t v, int form = 4);
    void down(int32_t v, int form = 4);
    // One Chinese character: the two codes of a GB 2312 pair as set_char.
    void pair(int first, int second);
    // post with its p pointer; t defaults to the pages written.
    void post(uint16_t max_depth = 10, int t = -1, uint32_t l = 1000000000, uint32_t u = 1000000000);
    // post_post with q and id 2, then `trailer` bytes of 223 (default: 4 to 7).
    void post_post(int trailer = -1);
};

// One decoded command.
struct dvi_command {
    size_t offset;                // of its opcode
    int opcode;
    std::string name;             // "set_char", "set2", "fnt_def1", "post", ...
    std::vector<int64_t> values;  // its integer parameters, as read (signed where DVI says so)
    std::string text;             // special text, font name or preamble comment
    std::string line;             // the trace line
};

// Reads commands from the start of `dvi` to post_post and the trailer behind
// it, or to the end of the bytes. A pre after the first byte is read as its
// opcode alone, the way the rewriting passes it on. Returns "" or the first fault (truncation, an
// undefined opcode where a file was expected, a bad trailer); `out` holds what
// was read before it.
std::string dvi_parse(const dvi_bytes& dvi, std::vector<dvi_command>* out);
// The trace lines of dvi_parse, with "error: <fault>" as the last line after a
// fault. After post_post comes the line "trailer <n>" (n bytes of 223).
std::vector<std::string> dvi_trace(const dvi_bytes& dvi);
// The trace without the preamble and without bop/eop lines: the commands only.
std::vector<std::string> dvi_trace_body(const dvi_bytes& dvi);
// Checks a whole DVI file's links: every bop's p is the offset of the bop before
// (-1 for the first), post's p the last bop, post_post's q the post, 4 to 7
// trailer bytes and a length that is a multiple of 4. "" or the fault.
std::string dvi_check_links(const dvi_bytes& dvi);
