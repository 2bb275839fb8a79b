// pk_reader: decodes PK files the way a DVI driver reads them, with every length
// and every bit checked.
#include "support/pk_reader.h"

#include <cstdio>

namespace {

// Nybbles of a raster, high half of each byte first, with the end checked.
struct nybble_reader {
    const uint8_t* data;
    size_t length;   // bytes
    size_t pos;      // nybbles read
    bool overrun;    // a nybble past the end was asked for

    // Past the end it gives 0 and leaves pos alone. overrun stays set once raised, so a caller may
    // read several nybbles and test it once.
    unsigned next()
    {
        if (pos >= 2 * length) {
            overrun = true;
            return 0;
        }
        uint8_t b = data[pos / 2];
        unsigned v = (pos % 2 == 0) ? (b >> 4) : (b & 15);
        pos++;
        return v;
    }
};

// Packed number under dyn_f (the large form included); the nybbles 14 and 15
// give -1 and -2, a large form of more than eight digits -3.
int64_t packed_number(nybble_reader& in, int dyn_f)
{
    unsigned i = in.next();
    if (i == 0) {
        // Each leading zero stands for one more digit after the first non-zero one, which the loop
        // leaves in i.
        int zeros = 0;
        do {
            zeros++;
            i = in.next();
        } while (i == 0 && !in.overrun && zeros < 8);
        if (i == 0)
            return -3;
        int64_t v = i;
        for (int k = 0; k < zeros; k++)
            v = v * 16 + in.next();
        // The large form goes on where the two-nybble form stops. With dyn_f 10 the latter ends at
        // nybbles 13, 15: (13 - 10 - 1) * 16 + 15 + 11 = 58; nybbles 0, 1, 0 give v = 16 and 16 -
        // 15 + 48 + 10 = 59.
        return v - 15 + (13 - dyn_f) * 16 + dyn_f;
    }
    if (i <= static_cast<unsigned>(dyn_f))
        return i;
    if (i < 14)
        return (static_cast<int64_t>(i) - dyn_f - 1) * 16 + in.next() + dyn_f + 1;
    return i == 14 ? -1 : -2;
}

// Expands runs of alternating colour into a single row buffer and appends it to bitmap when it is
// full, so bitmap must come in empty. On a fault the rows done so far stay in it.
std::string decode_packed(const uint8_t* raster, size_t length, int dyn_f, int black, int width,
                          int height, std::vector<uint8_t>& bitmap, std::vector<pk_entry>* entries)
{
    nybble_reader in{raster, length, 0, false};
    size_t row_bytes = static_cast<size_t>(width + 7) / 8;
    std::vector<uint8_t> row(row_bytes, 0);
    int rows_left = height;
    int column = 0;
    int64_t repeat = 0;
    bool repeat_pending = false;
    while (rows_left > 0) {
        int64_t count = packed_number(in, dyn_f);
        if (count == -3)
            return "packed number of more than eight digits";
        if (count < 0) {
            if (repeat_pending)
                return "second repeat count for one row";
            // Nybble 15 is a complete repeat count of 1; after 14 the number follows. Another 14
            // or 15 in its place comes back negative and is turned down.
            repeat = count == -2 ? 1 : packed_number(in, dyn_f);
            if (repeat < 0)
                return "repeat count of a repeat count";
            if (in.overrun)
                return "raster ends in a repeat count";
            if (entries)
                entries->push_back({1, static_cast<uint32_t>(repeat)});
            // Held until the row being built is full, which may take several more runs. The
            // continue skips the colour change, so the runs on both sides of a repeat count still
            // alternate.
            repeat_pending = true;
            continue;
        }
        // next() hands out zeros past the end, so the count may be partly made up; test before
        // using it.
        if (in.overrun)
            return "raster ends in the middle of a run";
        if (count == 0)
            return "run count of zero";
        if (entries)
            entries->push_back({0, static_cast<uint32_t>(count)});
        // Each pass fills at most the rest of a row. With width 8, a run of 20 from column 0 and a
        // repeat of 1 writes the first row twice, the next one once, and leaves column at 4.
        while (count > 0) {
            if (rows_left == 0)
                return "run goes past the last row";
            int64_t take = count < width - column ? count : width - column;
            if (black)
                for (int64_t x = column; x < column + take; x++)
                    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            column += static_cast<int>(take);
            count -= take;
            if (column == width) {
                // The row itself needs a place besides its copies: with 2 rows left a repeat of 1
                // fits, 2 does not.
                if (repeat >= rows_left)
                    return "repeat count goes past the last row";
                for (int64_t k = 0; k <= repeat; k++)
                    bitmap.insert(bitmap.end(), row.begin(), row.end());
                rows_left -= static_cast<int>(repeat + 1);
                repeat = 0;
                repeat_pending = false;
                column = 0;
                row.assign(row_bytes, 0);
            }
        }
        black = !black;
    }
    if (repeat_pending)
        return "repeat count after the last row";
    // After an odd number of nybbles half a byte is left over. Reading it also makes pos even for
    // the length test below: 5 nybbles become 6 and need 3 bytes.
    if (in.pos % 2 == 1 && in.next() != 0)
        return "non-zero pad nybble";
    if (in.pos != 2 * length)
        return "raster longer than its runs";
    return "";
}

// The raster is one unbroken string of bits, while rows of bitmap start on byte boundaries. With
// width 5, the first pixel of the second row is raster bit 5 (byte 0, mask 0x04) but goes to byte
// 1 of bitmap, mask 0x80.
std::string decode_raw(const uint8_t* raster, size_t length, int width, int height,
                       std::vector<uint8_t>& bitmap)
{
    uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (length != (bits + 7) / 8)
        return "raw raster of the wrong length";
    size_t row_bytes = static_cast<size_t>(width + 7) / 8;
    bitmap.assign(row_bytes * static_cast<size_t>(height), 0);
    uint64_t bit = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++, bit++)
            if (raster[bit / 8] & (0x80 >> (bit % 8)))
                bitmap[static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    for (; bit < 8 * static_cast<uint64_t>(length); bit++)
        if (raster[bit / 8] & (0x80 >> (bit % 8)))
            return "set bits after the last pixel";
    return "";
}

// Big-endian fields of a byte vector, with the end checked.
struct byte_reader {
    const std::vector<uint8_t>& data;
    size_t pos;
    bool overrun;

    // Takes 1 to 4 bytes. If the data ends partway the whole field reads as 0, and overrun stays
    // set for the caller to test after a group of fields.
    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            if (pos >= data.size()) {
                overrun = true;
                return 0;
            }
            v = (v << 8) | data[pos++];
        }
        return v;
    }
    int32_t get_signed(int n)
    {
        uint32_t v = get(n);
        // A single byte 0xFE is 254, and less 256 gives -2. Four bytes need only the cast, and a
        // shift by 32 would be undefined.
        if (n < 4 && (v & (1u << (8 * n - 1))))
            return static_cast<int32_t>(v) - (1 << (8 * n));
        return static_cast<int32_t>(v);
    }
};

// Expects the flag byte to be read already and leaves in at the next command. The low three bits
// choose the form; in the two short forms the lowest two also head the packet length. Flag 0x89
// means dyn_f 8, black first, short form, and a length of 256 plus the next byte.
std::string read_char(byte_reader& in, int flag, pk_char& c)
{
    c.flag = flag;
    c.dyn_f = flag >> 4;
    c.first_black = (flag & 8) ? 1 : 0;
    c.dy = 0;
    size_t end;
    if ((flag & 7) == 7) {
        c.form = 2;
        c.packet_length = in.get(4);
        c.cc = static_cast<int>(in.get(4));
        // The packet length counts from here, just after cc, so end must be worked out before the
        // tfm field is read.
        end = in.pos + c.packet_length;
        c.tfm = in.get(4);
        c.dx = in.get_signed(4);
        c.dy = in.get_signed(4);
        c.width = static_cast<int>(in.get(4));
        c.height = static_cast<int>(in.get(4));
        c.hoff = in.get_signed(4);
        c.voff = in.get_signed(4);
    } else if (flag & 4) {
        c.form = 1;
        c.packet_length = ((flag & 3) << 16) + in.get(2);
        c.cc = static_cast<int>(in.get(1));
        end = in.pos + c.packet_length;
        c.tfm = in.get(3);
        c.dx = static_cast<int32_t>(in.get(2));
        c.width = static_cast<int>(in.get(2));
        c.height = static_cast<int>(in.get(2));
        c.hoff = in.get_signed(2);
        c.voff = in.get_signed(2);
    } else {
        c.form = 0;
        c.packet_length = ((flag & 3) << 8) + in.get(1);
        c.cc = static_cast<int>(in.get(1));
        end = in.pos + c.packet_length;
        c.tfm = in.get(3);
        c.dx = static_cast<int32_t>(in.get(1));
        c.width = static_cast<int>(in.get(1));
        c.height = static_cast<int>(in.get(1));
        c.hoff = in.get_signed(1);
        c.voff = in.get_signed(1);
    }
    // end < in.pos means a length too small for the packet's own fields, which would turn the
    // raster range below backwards.
    if (in.overrun || end > in.data.size() || end < in.pos)
        return "character packet runs past the end of the file";
    if (c.dyn_f > 14)
        return "dyn_f 15";
    c.raster.assign(in.data.begin() + static_cast<std::ptrdiff_t>(in.pos),
                    in.data.begin() + static_cast<std::ptrdiff_t>(end));
    in.pos = end;
    std::string err = pk_decode_raster(c.raster.data(), c.raster.size(), c.dyn_f, c.first_black,
                                       c.width, c.height, &c.bitmap, &c.entries);
    if (!err.empty())
        return "character " + std::to_string(c.cc) + ": " + err;
    return "";
}

} // namespace

std::string pk_decode_raster(const uint8_t* raster, size_t length, int dyn_f, int first_black,
                             int width, int height, std::vector<uint8_t>* bitmap,
                             std::vector<pk_entry>* entries)
{
    bitmap->clear();
    if (entries)
        entries->clear();
    // A long packet's width or height of 2^31 or more has become negative in read_char's casts and
    // stops here.
    if (width < 0 || height < 0 || dyn_f < 0 || dyn_f > 14)
        return "invalid raster parameters";
    if (width == 0 || height == 0)
        return length == 0 ? "" : "raster bytes for an empty bitmap";
    if (dyn_f == 14)
        return decode_raw(raster, length, width, height, *bitmap);
    return decode_packed(raster, length, dyn_f, first_black != 0, width, height, *bitmap, entries);
}

std::string pk_read_bytes(const std::vector<uint8_t>& bytes, pk_file* out)
{
    *out = pk_file{};
    out->length = bytes.size();
    byte_reader in{bytes, 0, false};
    if (in.get(1) != 247)
        return "no pk_pre at the start";
    out->id = static_cast<int>(in.get(1));
    uint32_t k = in.get(1);
    for (uint32_t i = 0; i < k; i++)
        out->comment += static_cast<char>(in.get(1));
    out->ds = in.get(4);
    out->cs = in.get(4);
    out->hppp = in.get(4);
    out->vppp = in.get(4);
    if (in.overrun)
        return "preamble runs past the end of the file";
    for (;;) {
        if (in.pos >= bytes.size())
            return "no pk_post";
        int flag = static_cast<int>(in.get(1));
        // Below 240 the high nybble is at most 14, a usable dyn_f, so the byte opens a character;
        // from 240 on it is a command.
        if (flag < 240) {
            pk_char c{};
            std::string err = read_char(in, flag, c);
            if (!err.empty())
                return err;
            out->chars.push_back(std::move(c));
        } else if (flag <= 243) {
            // Flags 240 to 243 are followed by a length of 1 to 4 bytes (241 reads 2), then by
            // contents that are skipped.
            uint32_t n = in.get(flag - 239);
            in.pos += n;
            out->specials++;
        } else if (flag == 244) {
            in.get(4);
            out->specials++;
        } else if (flag == 245) {
            break;
        } else if (flag != 246) {
            return "unexpected command " + std::to_string(flag);
        }
        // Without this test a special that skips beyond the end would be reported as a missing
        // pk_post on the next pass.
        if (in.overrun || in.pos > bytes.size())
            return "command runs past the end of the file";
    }
    for (; in.pos < bytes.size(); in.pos++) {
        if (bytes[in.pos] != 246)
            return "byte other than pk_no_op after pk_post";
        out->no_ops_after_post++;
    }
    return "";
}

// If the file cannot be opened, out keeps its old contents; otherwise pk_read_bytes resets it
// first.
std::string pk_read_file(const std::string& path, pk_file* out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "cannot open " + path;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return pk_read_bytes(bytes, out);
}
