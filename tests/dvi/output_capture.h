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
        attach_output(tmpfile());
        set_pass(1);
        allocate_work_area();
    }
    ~output_capture()
    {
        flush_output();
        if (dvi_io.out != nullptr)
            fclose(dvi_io.out);
        attach_output(nullptr);
        set_pass(0);
    }
    // Everything written so far; the output is emptied.
    std::vector<uint8_t> take()
    {
        flush_output();
        fflush(dvi_io.out);
        long n = ftell(dvi_io.out);
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        rewind(dvi_io.out);
        size_t got = fread(bytes.data(), 1, bytes.size(), dvi_io.out);
        bytes.resize(got);
        fclose(dvi_io.out);
        attach_output(tmpfile());
        return bytes;
    }
};
