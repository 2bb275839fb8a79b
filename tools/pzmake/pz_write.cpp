// pz_write: little-endian fields, limits checked before anything is laid out.
#include "pz_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fontdrv/pz_format.h"

namespace {

// Keeps the low 16 bits only, low byte first: 0x1234 becomes 34 12. Callers must pass values that
// fit, which check_layout ensures for character numbers and record sizes.
void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string too_big(size_t bytes) {
    return "the file would take " + std::to_string(bytes) + " bytes; glyph font files must stay below " +
           std::to_string(PZ_MAX_FILE_BYTES) + " (32 MB)";
}

bool check_layout(const pz_layout& l, std::string& error) {
    const size_t count = l.chars.size();
    // The empty case must be tested first, because count is unsigned and count - 1 would wrap.
    // Number 32767 may still be used: one character starting there passes, two do not.
    if (count == 0 || l.first_char < 0 || l.first_char + count - 1 > 32767) {
        error = "character numbers must lie in 0..32767";
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        if (l.chars[i].bytes.size() > 65535) {
            error = "character " + std::to_string(l.first_char + i) + " takes " +
                    std::to_string(l.chars[i].bytes.size()) + " bytes; a character must stay below 64 KB";
            return false;
        }
    }
    return true;
}

// Version 0 has neither magic nor version number and starts directly with the character range. The
// bytes written here must agree with the header sizes used for the offsets.
void put_header(const pz_layout& l, std::vector<uint8_t>& out) {
    const int last = l.first_char + static_cast<int>(l.chars.size()) - 1;
    if (l.version != 0) {
        put16(out, pz::FONT_MAGIC);
        put16(out, l.version);
    }
    put16(out, l.first_char);
    put16(out, last);
    put16(out, l.design_width);
    put16(out, l.design_height);
}

bool indexed_file(const pz_layout& l, std::vector<uint8_t>& out, std::string& error) {
    const size_t header = l.version == 0 ? pz::HEADER_V0 : pz::HEADER_V13;
    // Offsets count from the start of the file. The index has one entry more than there are
    // characters, so three characters take 16 bytes of index before the code table and the data.
    size_t offset = header + 4 * (l.chars.size() + 1) + l.code_table.size();
    size_t total = offset;
    for (const pz_stored_char& c : l.chars) total += c.bytes.size();
    if (total > PZ_MAX_FILE_BYTES) {
        error = too_big(total);
        return false;
    }
    out.reserve(total);
    put_header(l, out);
    for (const pz_stored_char& c : l.chars) {
        uint32_t entry = static_cast<uint32_t>(offset);
        if (l.version == 0) {
            // Version 0 keeps the packing parameter and the colour of the first run in the same 32
            // bits as the offset, so both must stay clear of the offset's bits.
            entry |= static_cast<uint32_t>(c.dyn_f) << pz::V0_DYNF_SHIFT;
            if (c.first_black) entry |= pz::V0_BLACK_FIRST;
        }
        put32(out, entry);
        offset += c.bytes.size();
    }
    put32(out, static_cast<uint32_t>(offset));
    out.insert(out.end(), l.code_table.begin(), l.code_table.end());
    for (const pz_stored_char& c : l.chars) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return true;
}

bool record_file(const pz_layout& l, std::vector<uint8_t>& out, int& record_size, std::string& error) {
    // Starting at 1 keeps the record size above zero even if every character's data is empty.
    size_t largest = 1;  // below 64 KB, so it fits the 16-bit record size
    for (const pz_stored_char& c : l.chars) largest = std::max(largest, c.bytes.size());
    const size_t total = pz::HEADER_V2 + largest * l.chars.size();
    if (total > PZ_MAX_FILE_BYTES) {
        error = too_big(total) + " (" + std::to_string(l.chars.size()) + " records of " +
                std::to_string(largest) + " bytes)";
        return false;
    }
    record_size = static_cast<int>(largest);
    out.reserve(total);
    put_header(l, out);
    put16(out, record_size);
    put16(out, 0);
    for (const pz_stored_char& c : l.chars) {
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
        // Zero padding brings each record to the same length, so a record's place follows from its
        // number: with a largest character of 300 bytes, record 2 starts 600 bytes after the
        // header.
        out.insert(out.end(), largest - c.bytes.size(), 0);
    }
    return true;
}

}  // namespace

// Both layouts check the total size before they append anything, so out is empty after a failure.
// The record size stays 0 except for version 2.
bool pz_file_bytes(const pz_layout& layout, std::vector<uint8_t>& out, int& record_size, std::string& error) {
    out.clear();
    record_size = 0;
    if (!check_layout(layout, error)) return false;
    return layout.version == 2 ? record_file(layout, out, record_size, error) : indexed_file(layout, out, error);
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disk only then. A partial file is
    // removed, after the message has used errno.
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}
