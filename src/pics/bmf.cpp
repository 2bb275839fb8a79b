// bmf: BMF= picture specials.
//
// The picture's size and offsets come from a BMF header file if a valid one
// exists under the given name, else from the header of the PCX file of the same
// name. The replacement moves the reference point by the offsets inside a
// push/pop pair and names the PCX file with the size in inches.
#include "pics/bmf.h"

#include <cstdio>
#include <cstring>

#include "base/host.h"
#include "base/molveran.h"

constexpr size_t NAME_MAX_CHARS = 255;

// A picture's description: resolutions in 16.16 dots per inch, sizes in pixels.
struct picture {
    int32_t xres, yres;
    int16_t width, height;
    int16_t xoff, yoff;
};

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int is_separator(char c)
{
    return c == '\\' || c == '/';
}

// BMF name: leading blanks dropped, at most 255 characters, lower case, '/'.
static void bmf_name(const char* text, char* name)
{
    while (is_blank(*text))
        text++;
    size_t n = 0;
    for (; n < NAME_MAX_CHARS && text[n] != '\0'; n++) {
        char c = text[n];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        name[n] = c == '\\' ? '/' : c;
    }
    name[n] = '\0';
}

// PCX name: the extension replaced by pcx, or ".pcx" appended.
static void pcx_name(const char* bmf, char* name)
{
    strcpy(name, bmf);
    char* dot = strrchr(name, '.');
    if (dot == nullptr || is_separator(dot[1]))
        strcat(name, ".pcx");
    else
        strcpy(dot + 1, "pcx");
}

static int valid(const picture& p)
{
    return p.width > 0 && p.height > 0 && p.xres > 0 && p.yres > 0;
}

static int16_t be16(const uint8_t* b)
{
    return (int16_t)(uint16_t)((b[0] << 8) | b[1]);
}

static int32_t be32(const uint8_t* b)
{
    return (int32_t)((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]);
}

static uint16_t le16(const uint8_t* b)
{
    return (uint16_t)(b[0] | (b[1] << 8));
}

// Reads the header of a BMF file; false when it is short or invalid.
static bool read_bmf(FILE* f, picture* p)
{
    uint8_t h[16];
    if (fread(h, 1, 4, f) != 4)
        return false;
    if (!(h[0] == 0xFF && h[1] == 0xFF && h[2] == 0xFF && h[3] == 0xFF))
        fseek(f, 0, SEEK_SET);
    if (fread(h, 1, 16, f) != 16)
        return false;
    p->xres = be32(h);
    p->yres = be32(h + 4);
    p->width = be16(h + 8);
    p->height = be16(h + 10);
    p->xoff = be16(h + 12);
    p->yoff = be16(h + 14);
    return valid(*p);
}

// Reads the first 16 bytes of a PCX header; false when short or invalid.
static bool read_pcx(FILE* f, picture* p)
{
    uint8_t h[16];
    if (fread(h, 1, 16, f) != 16 || h[0] != 0x0A)
        return false;
    p->width = (int16_t)(uint16_t)(le16(h + 8) - le16(h + 4) + 1);
    p->height = (int16_t)(uint16_t)(le16(h + 10) - le16(h + 6) + 1);
    p->xres = (int32_t)((uint32_t)le16(h + 12) * 65536u);
    p->yres = (int32_t)((uint32_t)le16(h + 14) * 65536u);
    p->xoff = p->yoff = 0;
    return valid(*p);
}

static void picture_warning(const char* format, const char* a, const char* b)
{
    if (options.quiet)
        return;
    char message[2 * NAME_MAX_CHARS + 64];
    snprintf(message, sizeof message, format, a, b);
    warning(message, __LINE__);
}

// Finds the picture's description; false (after the warnings) when none.
static bool describe_picture(const char* bmf, const char* pcx, picture* p)
{
    if (FILE* f = host_open_named(bmf, "rb")) {
        bool ok = read_bmf(f, p);
        fclose(f);
        if (ok)
            return true;
        picture_warning("invalid BMF file \"%s\", try \"%s\".", bmf, pcx);
    }
    FILE* f = host_open_named(pcx, "rb");
    if (f == nullptr) {
        picture_warning("can't open/read \"%s\" or \"%s\".", bmf, pcx);
        return false;
    }
    bool ok = read_pcx(f, p);
    fclose(f);
    if (!ok)
        picture_warning("invalid PCX file \"%s\".", pcx, "");
    return ok;
}

// A movement whose cut value fits a right4/down4 parameter.
static bool fits_dvi_move(double v)
{
    return v > -2147483648.0 && v < 2147483648.0;
}

bool describe_bmf_special(const char* text, double units_per_inch, bmf_replacement* out)
{
    if (options.bmf_mode == 0)
        return false;
    char bmf[NAME_MAX_CHARS + 1];
    char pcx[NAME_MAX_CHARS + 5];
    bmf_name(text, bmf);
    pcx_name(bmf, pcx);
    picture p;
    if (!describe_picture(bmf, pcx, &p))
        return false;
    double right = p.xoff * 65536.0 / p.xres * units_per_inch + 0.5;
    double down = (int16_t)(p.yoff + p.height) * 65536.0 / p.yres * units_per_inch + 0.5;
    if (!fits_dvi_move(right) || !fits_dvi_move(down)) {
        picture_warning("picture \"%s\" is placed out of range%s, ignored.", pcx, "");
        return false;
    }
    double width_in = p.width * 65536.0 / p.xres;
    double height_in = p.height * 65536.0 / p.yres;
    const char* format = options.bmf_mode == 1 ? "em:graph %s %0.4lfin %0.4lfin"
                                               : "isoscale %s, %0.4lfin %0.4lfin";
    snprintf(out->special, sizeof out->special, format, pcx, width_in, height_in);
    out->right4 = (int32_t)-(int64_t)right;  // cut toward zero, then negated
    out->down4 = (int32_t)-(int64_t)down;
    return true;
}
