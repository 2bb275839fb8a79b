// byte_file: a whole file in memory and one checked reader of big-endian
// fields over it, which fails (rather than returning 0) at the end of input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct byte_file {
    std::vector<uint8_t> bytes;  // the file's contents
    size_t pos;                  // the next byte read_be reads; 0 after load_file
    bool overrun;                // a read went past the end; false after load_file
};

// Reads PATH into FILE; false with the system's reason in *ERROR.
bool load_file(const std::string& path, byte_file& file, std::string* error);
// The next N (1..4) bytes at file.pos as a big-endian number; sets overrun
// (and returns 0) when fewer than N are left.
uint32_t read_be(byte_file& file, int n);
// Moves file.pos to POS; sets overrun when POS is past the end.
void seek_to(byte_file& file, size_t pos);
