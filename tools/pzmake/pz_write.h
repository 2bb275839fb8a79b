// pz_write: the bytes of a glyph font file from its characters' stored data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PZ_MAX_FILE_BYTES = 65536u * 512u;  // the driver's 16-bit block numbers reach 32 MB
constexpr int HOST_INDEX_ENTRIES = 3761;                // molveran's index area: files of 3760 characters

struct pz_stored_char {
    std::vector<uint8_t> bytes;  // the data as stored (scrambled, coded or packed)
    int dyn_f = 0;               // version 0: 0..13 packed, 14 raw
    bool first_black = false;    // version 0: first run black
};

struct pz_layout {
    int version = 1;                  // 0..3
    int first_char = 0;               // number of character 0 (its GB 2312 index)
    int design_width = 256;
    int design_height = 256;
    std::vector<uint8_t> code_table;  // version 3: the table area (header and nodes)
    std::vector<pz_stored_char> chars;
};

// The whole file. Versions 0, 1, 3: header, index (one entry per character and a
// closing one), version 3's table, then the characters' data in order. Version 2:
// header with the record size (the largest character), then one record per
// character. False with a message when a limit of the format is exceeded.
bool pz_file_bytes(const pz_layout& layout, std::vector<uint8_t>& out, int& record_size, std::string& error);

// Writes bytes to path; false with a message.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
