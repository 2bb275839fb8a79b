// pictures: small BMF and PCX headers for the harnesses.
#include "pictures.h"

#include <cstdint>
#include <vector>

#include "inproc.h"

static std::vector<uint8_t> pcx_header(int width, int height, int dpi)
{
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x0A;    // manufacturer
    h[1] = 5;       // version
    h[2] = 1;       // run-length coding
    h[3] = 1;       // bits per pixel
    auto le16 = [&](int at, int v) { h[at] = uint8_t(v), h[at + 1] = uint8_t(v >> 8); };
    le16(8, width - 1);     // Xmax (Xmin, Ymin 0)
    le16(10, height - 1);   // Ymax
    le16(12, dpi);          // horizontal dpi
    le16(14, dpi);          // vertical dpi
    return h;
}

void make_pictures(const std::string& dir)
{
    std::vector<uint8_t> fig = pcx_header(600, 300, 300);
    write_file(dir + "fig.pcx", fig.data(), fig.size());
    write_file(dir + "pic.pcx", fig.data(), fig.size());
    const uint8_t bmf[] = {0xFF, 0xFF, 0xFF, 0xFF,  // marker
                           0, 72, 0, 0,  0, 72, 0, 0,  // xres, yres: 72 dpi in 16.16
                           0, 144, 0, 72,              // width, height
                           0xFF, 0xF6, 0, 5};          // xoff -10, yoff 5
    write_file(dir + "pic.bmf", bmf, sizeof bmf);
    const uint8_t bad[] = {0, 1, 2};
    write_file(dir + "bad.bmf", bad, sizeof bad);
}
