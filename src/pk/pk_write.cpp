// pk_write: the PK files of the generated fonts: preamble, character packets in
// the short or extended short form, postamble padded to a multiple of four bytes.
#include "pk/pk_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/host.h"
#include "base/signals.h"
#include "base/molveran.h"
#include "dvi/fonts.h"
#include "dvi/pk_checksum.h"
#include "pk/pk_encode.h"

static constexpr int PK_PRE = 247;
static constexpr int PK_ID = 89;
static constexpr int PK_POST = 245;
static constexpr int PK_NO_OP = 246;
static constexpr size_t PK_NAME_CAP = 256;        // PK file names: at most 255 characters
static constexpr double POINTS_PER_INCH = 72.27;
static constexpr double FIX_UNIT = 1048576.0;     // 2^20, one in fix_word units
static constexpr double SCALED_PER_DPI = 65536.0 / POINTS_PER_INCH; // 16.16 pixels per point per dpi
static constexpr int SHORT_FORM_MAX_LENGTH = 1023; // packet length of the short form, 10 bits
static constexpr int EXTENDED_FLAG = 4;            // flag low bits of the extended short form
static constexpr double FIELD_MAX = 2147483647.0;  // largest size field (signed 32-bit in PK)
static constexpr double RESOLUTION_MAX = 1e9;      // largest resolution put into a file name
static constexpr size_t TEMP_CAP = PK_NAME_CAP + 48; // a PK name and the temporary suffix

// Writer state for the run. One PK file is open at a time; it is written under
// a temporary name beside its final one and renamed when it is complete.
static struct {
    int directories_made;       // the directories of the PK path exist; clear at the start [0]
    FILE* file;                 // the temporary file of the PK file being written, or nullptr
    uint32_t written;           // bytes written to it so far
    char name[PK_NAME_CAP];     // the final name as built (shown in messages) [""]
    char native[PK_NAME_CAP];   // the final name with native separators [""]
    char temp[TEMP_CAP];        // the temporary name, native [""]
} pk_writer;

void pk_reset_writer()
{
    pk_discard_file();
    pk_writer.directories_made = 0;
}

bool pk_file_open()
{
    return pk_writer.file != nullptr;
}

void pk_discard_file()
{
    if (pk_writer.file == nullptr)
        return;
    std::fclose(pk_writer.file);
    pk_writer.file = nullptr;
    unlink(pk_writer.temp);
    signals_forget_temp();
}

// The PK file cannot be made: the message, the name and the system's reason.
[[noreturn]] static void pk_file_failed(int error)
{
    pk_discard_file();
    char message[PK_NAME_CAP + 160];
    std::snprintf(message, sizeof message, "Cannot create the PK file! %s: %s", pk_writer.name,
                  std::strerror(error));
    fatal(message);
}

static void put_bytes(const void* src, size_t n)
{
    errno = 0;
    if (n > 0 && std::fwrite(src, 1, n, pk_writer.file) != n)
        pk_file_failed(errno != 0 ? errno : EIO);
    pk_writer.written += static_cast<uint32_t>(n);
}

// Opens a new temporary file beside the final name, exclusively and never
// through a link; its mode is that of a new file under the umask.
static bool open_temp_file()
{
    if (!host_native_path(pk_writer.name, pk_writer.native, sizeof pk_writer.native)) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = signals_create_temp(pk_writer.native, pk_writer.temp, sizeof pk_writer.temp);
    if (fd < 0)
        return false;
    pk_writer.file = fdopen(fd, "wb");
    if (pk_writer.file == nullptr) {
        int error = errno;
        close(fd);
        unlink(pk_writer.temp);
        signals_forget_temp();
        errno = error;
        return false;
    }
    host_set_buffer(pk_writer.file);
    pk_writer.written = 0;
    return true;
}

// Appends the n low bytes of value, most significant first (shifts, so that
// threads can build packets at the same time).
static uint8_t* put_be(uint8_t* p, uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; i--)
        *p++ = static_cast<uint8_t>(value >> (8 * i));
    return p;
}

// Fills `out` with the PK file name of font_no at dpi; a name past the limit is fatal.
static void format_pk_name(char* out, long dpi, int font_no)
{
    if (!build_pk_path(out, PK_NAME_CAP, dpi, font_no))
        fatal("PK file path too long!");
}

// Makes every directory on `path` from the outermost inwards; the last component
// is the file name and is left alone. '\\' and '/' both separate, '/' is written.
static void make_directories(char* path)
{
    for (char* p = path; *p; p++)
        if (*p == '\\')
            *p = '/';
    char* walk = path;
    for (;;) {
        if (*walk == '/')
            walk++;
        char* sep = std::strchr(walk, '/');
        if (!sep)
            return;
        *sep = '\0';
        host_mkdir(path);
        if (!options.quiet)
            std::fprintf(stderr, "mkdir %s\n", path);
        *sep = '/';
        walk = sep;
    }
}

// v + 0.5 cut toward zero into *out; false outside 0..limit.
static bool round_to(double v, double limit, uint32_t* out)
{
    if (!(v >= 0.0 && v <= limit))
        return false;
    *out = static_cast<uint32_t>(v + 0.5);
    return true;
}

// round_to for the size fields of the file; fatal outside 0..limit.
static uint32_t round_field(double v, double limit)
{
    uint32_t rounded;
    if (!round_to(v, limit, &rounded))
        fatal("PK font size out of range!");
    return rounded;
}

// d and s of the preamble and R of the file names; false when one of them is
// out of range.
static bool file_sizes(uint32_t* d, uint32_t* s, long* r)
{
    uint32_t resolution;
    if (!round_to(pk_design_size * FIX_UNIT, FIELD_MAX, d) || !round_to(dvi_fonts.pk_scaled_size * FIX_UNIT, FIELD_MAX, s)
        || !round_to(options.mag * options.dpix * 0.001 * *s / *d, RESOLUTION_MAX, &resolution))
        return false;
    *r = resolution;
    return true;
}

bool pk_file_name(int font_no, char* out, size_t cap)
{
    uint32_t d, s;
    long r;
    return file_sizes(&d, &s, &r) && build_pk_path(out, cap, r, font_no);
}

void pk_begin(int font_no, pk_metrics* record)
{
    if (!pk_writer.directories_made) {
        long a = round_field(dvi_fonts.pk_scaled_size / pk_design_size * options.dpix * options.mag * 0.001,
                             RESOLUTION_MAX);
        char dirs[PK_NAME_CAP];
        format_pk_name(dirs, a, 0);
        make_directories(dirs);
        pk_writer.directories_made = 1;
    }
    pk_end();

    uint32_t d, s;
    long r;
    if (!file_sizes(&d, &s, &r))
        fatal("PK font size out of range!");
    char name[PK_NAME_CAP];
    format_pk_name(name, r, font_no);
    if (!options.quiet)
        std::fprintf(stderr, "\rCreating \"%s\": ", name);
    if (host_same_file(name, options.infile) || host_same_file(name, options.outfile)) {
        char message[PK_NAME_CAP + 64];
        std::snprintf(message, sizeof message, "The PK file \"%s\" would replace the input or output file!",
                      name);
        fatal(message);
    }
    std::snprintf(pk_writer.name, sizeof pk_writer.name, "%s", name);
    if (!open_temp_file())
        pk_file_failed(errno);

    double pixels_per_point = dvi_fonts.pk_scaled_size / pk_design_size;
    uint32_t hppp = round_field(pixels_per_point * options.dpix * options.mag * 0.001
                                * SCALED_PER_DPI, FIELD_MAX);
    uint32_t vppp = round_field(pixels_per_point * options.dpiy * options.mag * 0.001
                                * SCALED_PER_DPI, FIELD_MAX);
    uint32_t checksum = generated_font_checksum(font_no);
    if (record != nullptr) {
        record->ds = d;
        record->cs = checksum;
        record->hppp = hppp;
        record->vppp = vppp;
    }
    uint8_t pre[19];
    uint8_t* p = pre;
    *p++ = PK_PRE;
    *p++ = PK_ID;
    *p++ = 0;               // comment length
    p = put_be(p, d, 4);    // ds
    p = put_be(p, checksum, 4); // cs
    p = put_be(p, hppp, 4); // hppp
    p = put_be(p, vppp, 4); // vppp
    put_bytes(pre, static_cast<size_t>(p - pre));
}

// True when v fits a signed field of `bytes` bytes.
static bool fits_signed(int v, int bytes)
{
    int limit = 1 << (8 * bytes - 1);
    return v >= -limit && v < limit;
}

double pk_tfm_exact(double char_width, double size)
{
    return char_width / size * FIX_UNIT;
}

size_t pk_char_preamble(const pk_char_info& info, uint8_t* pre, const char** error, pk_char_metrics* sizes)
{
    if (info.cc < 0 || info.cc > 255 || info.dyn_f < 0 || info.dyn_f > 14 || info.width < 0
        || info.height < 0 || info.raster_length > PK_OUT_SIZE || !(info.size > 0.0)) {
        *error = "Invalid PK character data!";
        return 0;
    }
    // Both are cut toward zero; they stay doubles until they are known to fit the
    // extended short form (dx two bytes, tfm three, both unsigned).
    double dx_exact = info.char_width / POINTS_PER_INCH * options.dpix * options.mag * 0.001;
    double tfm_exact = pk_tfm_exact(info.char_width, info.size);
    if (!(dx_exact > -1.0 && dx_exact < 65536.0) || !(tfm_exact > -1.0 && tfm_exact < 16777216.0)
        || info.width > 65535 || info.height > 65535 || !fits_signed(info.hoff, 2)
        || !fits_signed(info.voff, 2)) {
        *error = "Character too large for a PK packet!";
        return 0;
    }
    int dx = static_cast<int>(dx_exact);
    uint32_t tfm = static_cast<uint32_t>(tfm_exact);
    if (sizes != nullptr)
        *sizes = pk_char_metrics{info.cc, tfm, dx, info.width, info.height, info.hoff, info.voff};

    uint8_t* p = pre;
    int flag = info.dyn_f * 16 + (info.first_black ? 8 : 0);
    uint32_t length = info.raster_length + 8;
    if (length <= SHORT_FORM_MAX_LENGTH && info.width <= 255 && info.height <= 255 && dx <= 255
        && info.hoff >= -127 && info.hoff <= 127 && info.voff >= -127 && info.voff <= 127) {
        *p++ = static_cast<uint8_t>(flag + (length >> 8));
        *p++ = static_cast<uint8_t>(length & 0xFF);
        *p++ = static_cast<uint8_t>(info.cc);
        p = put_be(p, tfm, 3);
        *p++ = static_cast<uint8_t>(dx);
        *p++ = static_cast<uint8_t>(info.width);
        *p++ = static_cast<uint8_t>(info.height);
        *p++ = static_cast<uint8_t>(info.hoff);
        *p++ = static_cast<uint8_t>(info.voff);
    } else {
        length = info.raster_length + 13;
        *p++ = static_cast<uint8_t>(flag + EXTENDED_FLAG);
        p = put_be(p, length, 2);
        *p++ = static_cast<uint8_t>(info.cc);
        p = put_be(p, tfm, 3);
        p = put_be(p, static_cast<uint32_t>(dx), 2);
        p = put_be(p, static_cast<uint32_t>(info.width), 2);
        p = put_be(p, static_cast<uint32_t>(info.height), 2);
        p = put_be(p, static_cast<uint32_t>(info.hoff), 2);
        p = put_be(p, static_cast<uint32_t>(info.voff), 2);
    }
    return static_cast<size_t>(p - pre);
}

void pk_write_char(const pk_char_info& info, const uint8_t* raster)
{
    uint8_t pre[PK_PREAMBLE_MAX];
    const char* error = nullptr;
    size_t n = pk_char_preamble(info, pre, &error);
    if (error != nullptr)
        fatal(error);
    put_bytes(pre, n);
    put_bytes(raster, info.raster_length);
}

void pk_write_packets(const uint8_t* packets, size_t n)
{
    put_bytes(packets, n);
}

void pk_end()
{
    if (pk_writer.file == nullptr)
        return;
    static const uint8_t post[5] = {PK_POST, PK_NO_OP, PK_NO_OP, PK_NO_OP, PK_NO_OP};
    // pk_post, then 1 to 4 no-ops up to a multiple of four bytes.
    put_bytes(post, 1 + 4 - (pk_writer.written + 1) % 4);
    errno = 0;
    if (std::fflush(pk_writer.file) != 0 || std::ferror(pk_writer.file))
        pk_file_failed(errno != 0 ? errno : EIO);
    FILE* f = pk_writer.file;
    pk_writer.file = nullptr;
    if (std::fclose(f) != 0 || std::rename(pk_writer.temp, pk_writer.native) != 0) {
        int error = errno;
        unlink(pk_writer.temp);
        signals_forget_temp();
        pk_file_failed(error);
    }
    signals_forget_temp();
}
