// fontdrv_fuzz: a libFuzzer target for the glyph font driver.
//
// Input: 32 control bytes (the last 12 for service 3), then a ".pz" file image. The image is written to a
// temporary file, opened with or without an index area, and several characters
// are unpacked at sizes, flags, windows and rotations taken from the control
// bytes; the first character is also unpacked once through service 3 from the
// harness's own file handle. Every buffer is allocated at exactly the size the
// driver is told, so AddressSanitizer sees any byte written or read beyond it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fontdrv/fontdrv.h"

namespace {

constexpr size_t CONTROL = 32;       // control bytes before the image
constexpr size_t STREAM_CONTROL = 20;  // of which the stream service reads from here

// Control bytes, read in turn (zero past the end).
struct control {
    const uint8_t* p;
    size_t n, at;
    uint8_t byte() { return at < n ? p[at++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
};

std::string temp_path()
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fontdrv_fuzz_" + std::to_string(getpid()) + ".pz";
}

// A size in pixels: mostly small, sometimes wide or tall.
int16_t size_of(uint8_t b)
{
    if (b < 200)
        return int16_t(b % 100 + 1);
    if (b < 250)
        return int16_t((b - 199) * 10);
    return int16_t(b == 255 ? 0 : -int(b));
}

uint16_t unpack(uint8_t* work, control& c)
{
    fontdrv_request q{};
    uint8_t mode = c.byte();
    if (mode & 1) {  // a row window
        fontdrv_request w{};
        w.service = FD_ROW_WINDOW;
        w.first_row = int16_t(c.byte() % 40);
        w.last_row = int16_t(w.first_row + c.byte() % 40);
        fontdrv_entry(w);
    }
    if (mode & 2) {  // a rotation
        fontdrv_request r{};
        r.service = FD_ROTATION;
        r.flags = 1;
        r.sine = int16_t(c.word());
        r.cosine = int16_t(c.word());
        r.box_width = uint16_t(c.byte() + 1);
        r.box_height = uint16_t(c.byte() + 1);
        fontdrv_entry(r);
    }
    q.service = FD_UNPACK;
    q.char_index = int16_t(c.byte() % 8 - 1);
    q.width = size_of(c.byte());
    q.height = size_of(c.byte());
    q.flags = uint8_t(mode >> 2 & 7);
    int cols = q.flags & 1 ? q.height : q.width, rows = q.flags & 1 ? q.width : q.height;
    size_t bytes = cols > 0 && rows > 0 ? size_t((cols + 7) / 8) * size_t(rows) : 1;
    std::vector<uint8_t> bitmap(bytes);
    q.bitmap = bitmap.data();
    q.work_area = work;
    return fontdrv_entry(q);
}

void unpack_stream(const std::string& path, const uint8_t* image, size_t size, control& c)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    uint16_t bsize = uint16_t(c.byte() % 64 + 1) * 8;
    std::vector<uint8_t> buffer(bsize), work(c.byte() * 16 + 8);
    fontdrv_stream_block sb{};
    sb.design_width = int16_t(c.byte() % 64 + 1);
    sb.design_height = int16_t(c.byte() % 64 + 1);
    sb.file_handle = fd;
    sb.buffer = buffer.data();
    sb.buffer_size = bsize;
    uint32_t start = size > 8 ? uint32_t(c.word() % (size - 8)) : 0;  // the character's first byte
    sb.buffer_block = int32_t(start / bsize);
    sb.buffer_pos = uint16_t(start % bsize);
    uint32_t base = uint32_t(sb.buffer_block) * bsize;
    std::memcpy(buffer.data(), image + base, std::min<size_t>(bsize, size - base));
    lseek(fd, base + bsize, SEEK_SET);
    sb.work_area = work.data();
    sb.work_size = uint16_t(work.size());
    sb.packing = c.word() & 0x0FFF;
    sb.data_length = c.word();
    fontdrv_request q{};
    q.service = FD_UNPACK_STREAM;
    q.stream_block = &sb;
    q.width = size_of(c.byte());
    q.height = size_of(c.byte());
    q.flags = c.byte() & 7;
    int cols = q.flags & 1 ? q.height : q.width, rows = q.flags & 1 ? q.width : q.height;
    std::vector<uint8_t> bitmap(cols > 0 && rows > 0 ? size_t((cols + 7) / 8) * size_t(rows) : 1);
    q.bitmap = bitmap.data();
    fontdrv_entry(q);
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CONTROL)
        return 0;
    static const std::string path = temp_path();
    const uint8_t* image = data + CONTROL;
    size_t image_size = size - CONTROL;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        abort();
    if (write(fd, image, image_size) != ssize_t(image_size))
        abort();
    close(fd);

    control c{data, STREAM_CONTROL, 0};
    uint8_t setup = c.byte();
    uint16_t work_size = setup & 1 ? uint16_t(c.word() % 4096) : 65520;
    std::vector<uint8_t> work(work_size ? work_size : 1);
    std::vector<uint8_t> index(setup & 2 ? 0 : size_t(setup >> 2) * 4 + 4 * 8);
    fontdrv_request q{};
    q.service = FD_OPEN;
    q.file_name = path.c_str();
    q.work_size = work_size;
    q.index_area = index.empty() ? nullptr : index.data();
    q.index_entries = uint16_t(index.size() / 4);
    if (fontdrv_entry(q) == 0) {
        for (int i = 0; i < 3; i++)
            unpack(work.data(), c);
        fontdrv_request close_q{};
        close_q.service = FD_CLOSE;
        fontdrv_entry(close_q);
    }
    control sc{data + STREAM_CONTROL, CONTROL - STREAM_CONTROL, 0};
    unpack_stream(path, image, image_size, sc);
    return 0;
}
