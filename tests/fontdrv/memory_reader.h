// memory_reader: a driver state whose reader holds a whole test stream in one
// block, for the decoders' own tests. Reading past the stream is the file's end.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver_state.h"

struct memory_reader {
    std::vector<uint8_t> data;  // the stream, plus one byte of slack
    driver_state d;             // reader positioned at data[0]

    explicit memory_reader(const std::vector<uint8_t>& stream)
        : data(stream.size() + 1, 0)
    {
        std::copy(stream.begin(), stream.end(), data.begin());
        driver_init(d);
        reader_reset(d.reader, -1, data.data(), uint16_t(data.size()), READER_MAX_BLOCKS);
        d.reader.block = 0;
        d.reader.pos = 0;
        d.reader.valid = uint16_t(stream.size());
        d.reader.eof_bit = 0x0100;  // ST_BAD_DATA
    }
};
