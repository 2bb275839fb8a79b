// fontdrv_hash: renders glyph font files through every service of the driver
// and prints a hash of every bitmap and status word, one line per group of
// requests. Two builds of the driver that print the same lines draw the same
// bitmaps and report the same statuses (tools: bench/fontdrv/compare_driver.sh).
//
//   fontdrv_hash [--fuzz] FILE...
//
// A FILE is a glyph font file; with --fuzz it is an input of fontdrv_fuzz
// (control bytes, then a file image), whose image is rendered on a smaller set
// of requests. Every character is rendered at 13 sizes from 1 to 250 pixels
// with all 8 flag values; then odd sizes, row windows, rotations, small work
// areas, unpacks without an index area, and service 3 on version-0 data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fontdrv/fontdrv.h"

namespace {

constexpr size_t FUZZ_CONTROL = 32;    // control bytes before a fuzz input's image
constexpr uint16_t FULL_WORK = 65520;  // the host's work area
constexpr uint8_t FILL = 0x5A;         // bitmap bytes before each unpack

// FNV-1a, 64 bits.
struct hasher {
    uint64_t h = 1469598103934665603ull;
    uint64_t count = 0;
    void bytes(const uint8_t* p, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    void word(uint32_t v)
    {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
};

struct font {
    std::string path;            // the file the driver opens
    std::string name;            // the file given, as reported
    std::vector<uint8_t> image;  // the whole file
    int version = -1;            // from the header; -1 unknown
    int char_count = 0;
};

uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return at + 1 < b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16;
}

// Version and character count as the header gives them (no checks beyond).
void read_header(font& f)
{
    uint16_t w0 = le16(f.image, 0);
    int first, last;
    if (!(w0 & 0x8000)) {
        f.version = 0;
        first = w0;
        last = int16_t(le16(f.image, 2));
    } else if (w0 == 0xFDFD) {
        f.version = le16(f.image, 2);
        first = int16_t(le16(f.image, 4));
        last = int16_t(le16(f.image, 6));
    } else {
        return;
    }
    f.char_count = last >= first ? last - first + 1 : 0;
}

// The state of one run over a font: the driver's buffers and the hash.
struct session {
    const font* f;
    std::vector<uint8_t> index, work, bitmap;
    hasher hash;
};

bool open_font(session& s, uint16_t work_size, bool with_index)
{
    fontdrv_request q{};
    q.service = FD_OPEN;
    q.file_name = s.f->path.c_str();
    q.work_size = work_size;
    s.index.assign(size_t(s.f->char_count + 1) * 4, 0);
    q.index_area = with_index ? s.index.data() : nullptr;
    q.index_entries = uint16_t(s.f->char_count + 1 > 0xFFFF ? 0xFFFF : s.f->char_count + 1);
    s.work.assign(work_size ? work_size : 1, 0);
    uint16_t st = fontdrv_entry(q);
    s.hash.word(st);
    return st == 0;
}

void close_font(session& s)
{
    fontdrv_request q{};
    q.service = FD_CLOSE;
    s.hash.word(fontdrv_entry(q));
}

size_t bitmap_bytes(int cols, int rows)
{
    return cols > 0 && rows > 0 ? size_t((cols + 7) / 8) * size_t(rows) : 0;
}

// One unpack; hashes its status and every bitmap byte it may touch.
void unpack(session& s, int ch, int width, int height, int flags)
{
    bool tr = flags & 1;
    size_t asked = bitmap_bytes(tr ? height : width, tr ? width : height);
    size_t two_step = bitmap_bytes(height, width);  // the enlargement's intermediate
    size_t room = asked > two_step ? asked : two_step;
    if (s.bitmap.size() < room + 1)
        s.bitmap.resize(room + 1);
    std::memset(s.bitmap.data(), FILL, room + 1);
    fontdrv_request q{};
    q.service = FD_UNPACK;
    q.char_index = int16_t(ch);
    q.width = int16_t(width);
    q.height = int16_t(height);
    q.flags = uint8_t(flags);
    q.bitmap = s.bitmap.data();
    q.bitmap_size = (ch & 1) ? uint32_t(room) : 0;
    q.work_area = s.work.data();
    s.hash.word(fontdrv_entry(q));
    s.hash.bytes(s.bitmap.data(), room + 1);
    s.hash.count++;
}

void row_window(session& s, int first, int last)
{
    fontdrv_request q{};
    q.service = FD_ROW_WINDOW;
    q.first_row = int16_t(first);
    q.last_row = int16_t(last);
    s.hash.word(fontdrv_entry(q));
}

void rotation(session& s, int flags, int sine, int cosine, int bw, int bh)
{
    fontdrv_request q{};
    q.service = FD_ROTATION;
    q.flags = uint8_t(flags);
    q.sine = int16_t(sine);
    q.cosine = int16_t(cosine);
    q.box_width = uint16_t(bw);
    q.box_height = uint16_t(bh);
    s.hash.word(fontdrv_entry(q));
    s.hash.word(uint32_t(q.box_width) << 16 | q.box_height);
}

void report(session& s, const char* group)
{
    const char* name = strrchr(s.f->name.c_str(), '/');
    printf("%s %s %016llx %llu\n", name ? name + 1 : s.f->name.c_str(), group,
           (unsigned long long)s.hash.h, (unsigned long long)s.hash.count);
    s.hash = hasher{};
}

// Characters taken: all, or every stride-th (always the first and the last).
std::vector<int> chars_of(const font& f, int stride, int limit)
{
    std::vector<int> c;
    int n = f.char_count < limit ? f.char_count : limit;
    for (int i = 0; i < n; i += stride)
        c.push_back(i);
    if (n > 0 && c.back() != n - 1)
        c.push_back(n - 1);
    c.push_back(-1);  // and the range checks
    c.push_back(f.char_count);
    return c;
}

// Service 3 on the data of version-0 index entries, through buffers of
// several sizes that hold the block of the data's start (or nothing).
void stream_unpacks(session& s, const std::vector<int>& chars, int design_w, int design_h)
{
    int fd = open(s.f->path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    static const uint16_t buffer_sizes[] = {8, 100, 512, 4096};
    static const int sizes[][2] = {{7, 9}, {40, 40}, {83, 83}, {120, 61}};
    std::vector<uint8_t> work(16000);
    for (int ch : chars) {
        if (ch < 0 || ch >= s.f->char_count)
            continue;
        size_t at = 8 + 4 * size_t(ch);
        uint32_t e0 = le32(s.f->image, at), e1 = le32(s.f->image, at + 4);
        uint32_t offset = e0 & 0x07FFFFFF;
        for (uint16_t bs : buffer_sizes)
            for (const auto& wh : sizes)
                for (int flags = 0; flags < 8; flags += 3) {
                    std::vector<uint8_t> buffer(bs, 0);
                    fontdrv_stream_block sb{};
                    sb.design_width = int16_t(design_w);
                    sb.design_height = int16_t(design_h);
                    sb.file_handle = fd;
                    sb.buffer = buffer.data();
                    sb.buffer_size = bs;
                    bool held = (ch + flags) % 3 != 0;
                    uint32_t block = offset / bs;
                    sb.buffer_block = held ? int32_t(block) : -1;
                    sb.buffer_pos = uint16_t(held ? offset % bs : bs);
                    if (held) {
                        size_t base = size_t(block) * bs;
                        for (size_t i = 0; i < bs && base + i < s.f->image.size(); i++)
                            buffer[i] = s.f->image[base + i];
                        lseek(fd, off_t(base + bs), SEEK_SET);
                    } else {
                        lseek(fd, off_t(offset), SEEK_SET);
                    }
                    sb.work_area = work.data();
                    sb.work_size = uint16_t(work.size() - size_t(flags) * 1500);
                    sb.packing = uint16_t((e0 >> 27 & 15) << 8 | (e0 >> 31));
                    sb.data_length = uint16_t(e1 - e0);
                    int w = wh[0], h = wh[1];
                    size_t room = bitmap_bytes(h, w) + bitmap_bytes(w, h) + 1;
                    if (s.bitmap.size() < room)
                        s.bitmap.resize(room);
                    std::memset(s.bitmap.data(), FILL, room);
                    fontdrv_request q{};
                    q.service = FD_UNPACK_STREAM;
                    q.stream_block = &sb;
                    q.width = int16_t(w);
                    q.height = int16_t(h);
                    q.flags = uint8_t(flags);
                    q.bitmap = s.bitmap.data();
                    s.hash.word(fontdrv_entry(q));
                    s.hash.word(uint32_t(sb.buffer_pos) << 16 ^ uint32_t(sb.buffer_block));
                    s.hash.bytes(s.bitmap.data(), room);
                    s.hash.count++;
                }
    }
    close(fd);
}

struct plan {
    std::vector<int> sizes;  // square sizes, every character, every flag value
    int stride_large;        // characters taken at sizes above 100
    int limit;               // characters looked at
};

void sweep(const font& f, const plan& p)
{
    session s{&f, {}, {}, {}, {}};
    if (!open_font(s, FULL_WORK, true)) {
        report(s, "open");
        return;
    }
    report(s, "open");
    std::vector<int> all = chars_of(f, 1, p.limit), some = chars_of(f, p.stride_large, p.limit);
    std::vector<int> few = chars_of(f, 97, p.limit);
    for (int size : p.sizes) {
        for (int ch : size > 100 ? some : all)
            for (int flags = 0; flags < 8; flags++)
                unpack(s, ch, size, size, flags);
        report(s, ("size" + std::to_string(size)).c_str());
    }

    static const int odd[][2] = {{1, 250}, {250, 1}, {7, 31}, {31, 7}, {45, 200}, {200, 45},
                                 {13, 100}, {100, 13}, {39, 41}, {41, 39}, {64, 65}, {3, 3},
                                 {330, 300}, {90, 400}};
    for (const auto& wh : odd)
        for (int ch : few)
            for (int flags = 0; flags < 8; flags++)
                unpack(s, ch, wh[0], wh[1], flags);
    report(s, "odd");

    static const int windows[][2] = {{0, 0}, {0, 5}, {3, 3}, {10, 40}, {20, 32766}, {41, 50},
                                     {83, 90}, {-1, 5}, {5, 4}, {0, 32767}};
    for (const auto& w : windows)
        for (int ch : few)
            for (int flags : {0, 1, 6}) {
                row_window(s, w[0], w[1]);
                unpack(s, ch, 42, 83, flags);
                unpack(s, ch, 42, 83, flags);  // the window is reset after one unpack
            }
    report(s, "window");

    static const int turns[][5] = {{1, 0, 32767, 42, 42}, {1, 32767, 0, 30, 20},
                                   {1, 23170, 23170, 42, 42}, {1, -12000, 30000, 83, 60},
                                   {1, 5000, -32767, 20, 100}, {1, -32767, -1, 167, 40},
                                   {1, 1, 1, 10, 10}, {0, 0, 0, 0, 0}, {1, 100, 100, 0, 5}};
    for (const auto& t : turns) {
        rotation(s, t[0], t[1], t[2], t[3], t[4]);
        for (int ch : few)
            for (int flags = 0; flags < 8; flags += 1)
                unpack(s, ch, 48 + flags * 7, 40 + ch % 50, flags);
    }
    rotation(s, 0, 0, 0, 0, 0);
    report(s, "rotation");
    close_font(s);
    report(s, "close");

    for (uint16_t ws : {uint16_t(0), uint16_t(6), uint16_t(64), uint16_t(300), uint16_t(1000),
                        uint16_t(4000), uint16_t(12000)}) {
        if (open_font(s, ws, true))
            for (int ch : few)
                for (int size : {9, 42, 83, 167})
                    for (int flags = 0; flags < 8; flags += 2)
                        unpack(s, ch, size, size + ch % 3, flags);
        close_font(s);
    }
    report(s, "work");

    if (open_font(s, FULL_WORK, false))
        for (int ch : some)
            for (int flags = 0; flags < 8; flags += 3)
                unpack(s, ch, 42, 42, flags);
    close_font(s);
    report(s, "noindex");

    if (f.version == 0) {
        int dw = int16_t(le16(f.image, 4)), dh = int16_t(le16(f.image, 6));
        stream_unpacks(s, few, dw, dh);
        report(s, "stream");
    }

    for (int ch : few) {  // unpack after close
        unpack(s, ch, 20, 20, 0);
    }
    report(s, "closed");
}

bool load(font& f, const std::string& path, bool fuzz, const std::string& temp)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(in);
    f.path = f.name = path;
    if (fuzz) {
        if (data.size() < FUZZ_CONTROL)
            return false;
        data.erase(data.begin(), data.begin() + FUZZ_CONTROL);
        FILE* out = fopen(temp.c_str(), "wb");
        if (!out || fwrite(data.data(), 1, data.size(), out) != data.size() || fclose(out) != 0)
            return false;
        f.path = temp;
    }
    f.image = data;
    read_header(f);
    if (f.char_count > 32768)
        f.char_count = 32768;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool fuzz = argc > 1 && std::strcmp(argv[1], "--fuzz") == 0;
    if (argc < 2 + fuzz) {
        fprintf(stderr, "usage: fontdrv_hash [--fuzz] FILE...\n");
        return 2;
    }
    const char* dir = getenv("TMPDIR");
    std::string temp = std::string(dir ? dir : "/tmp") + "/fontdrv_hash_" + std::to_string(getpid()) + ".pz";
    plan full{{1, 2, 3, 5, 8, 13, 24, 40, 42, 61, 83, 167, 250}, 3, 1 << 16};
    plan small{{1, 2, 7, 20, 41, 64, 150}, 1, 10};
    for (int i = 1 + fuzz; i < argc; i++) {
        font f;
        if (!load(f, argv[i], fuzz, temp)) {
            printf("%s unreadable\n", argv[i]);
            continue;
        }
        sweep(f, fuzz ? small : full);
    }
    if (fuzz)
        unlink(temp.c_str());
    return 0;
}
