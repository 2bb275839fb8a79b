// pz_file: the ".pz" container: open and check a file, close it, and find the
// data of one character.
#pragma once
#include <cstdint>

#include "driver_state.h"

// Offsets at or beyond this (65536 blocks of 512 bytes) are refused.
constexpr uint32_t PZ_MAX_OFFSET = 65536u * 512u;

// Where one character's data lies.
struct char_location {
    uint32_t offset;    // from the start of the file
    uint32_t length;    // bytes of data (version 2: the record size)
    int dyn_f;          // version 0: packing of the run counts, 0..15
    bool black_first;   // version 0: the first run is black
};

// Service 0: opens and checks the file, reads header, index and code table.
void pz_open(driver_state& d, const char* file_name, uint16_t work_size,
             uint8_t* index_area, uint16_t index_entries);
// Service 2: closes the open file.
void pz_close(driver_state& d);
// Finds character i of the open file and positions the reader at its data.
bool locate_char(driver_state& d, int i, char_location& loc);
