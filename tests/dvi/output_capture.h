// output_capture: points the program's output handle at a temporary file for
// in-process tests of the writers, and gives back what was written.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dvi/dvi_io.h"

struct output_capture {
    output_capture()
    {
        out_file = tmpfile();
        pass = 1;
        if (dvi_buffer == nullptr)
            dvi_buffer = static_cast<uint8_t*>(malloc(DVI_BUFFER_SIZE));
    }
    ~output_capture()
    {
        flush_output();
        if (out_file != nullptr)
            fclose(out_file);
        out_file = nullptr;
        pass = 0;
    }
    // Everything written so far; the output is emptied.
    std::vector<uint8_t> take()
    {
        flush_output();
        fflush(out_file);
        long n = ftell(out_file);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        rewind(out_file);
        size_t got = fread(bytes.data(), 1, bytes.size(), out_file);
        bytes.resize(got);
        fclose(out_file);
        out_file = tmpfile();
        return bytes;
    }
};
