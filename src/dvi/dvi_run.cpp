// dvi_run: one conversion: the files, the preamble, both passes, the trailer,
// the statistics and the PK generation.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/host.h"
#include "app/molveran.h"
#include "app/reports.h"
#include "dvi/chars.h"
#include "dvi/dvi_io.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "pk/catalogue.h"
#include "pk/pk_run.h"
#include "pk/pk_write.h"

// Existence is tested by opening the file for reading, so an output that can't be read is not
// asked about. Only an answer whose first non-blank character is y or Y goes on; an empty line
// aborts.
static void ask_overwrite()
{
    FILE* f = host_open_read(options.outfile, "rb");
    if (f == nullptr)
        return;
    fclose(f);
    fprintf(stderr, "Overwrite file \"%s\" (y/n) ? ", options.outfile);
    char answer[256];
    host_read_line(answer, sizeof answer);
    const char* p = answer;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        p++;
    if (*p != 'y' && *p != 'Y')
        fatal("Abort!");
}

static void open_input()
{
    dvi_in = host_open_read(options.infile, "rb");
    if (dvi_in == nullptr) {
        fprintf(stderr, "Can't open input file \"%s\"! %s\n", options.infile, strerror(errno));
        usage();
    }
    host_set_buffer(dvi_in);
}

// Reads, checks and keeps the preamble; returns its length.
static long read_preamble()
{
    uint8_t* pre = dvi_buffer;
    // The fixed part is 15 bytes: pre (247), the format id 2, num, den and mag in 4 bytes each,
    // and the comment length k.
    if (fread(pre, 1, 15, dvi_in) != 15 || pre[0] != 247 || pre[1] != 2)
        fatal_about("Invalid input file!", options.infile, "does not begin with a DVI preamble");
    // k is one byte, so the comment and its added terminator reach at most pre[270].
    int k = pre[14];
    read_input(pre + 15, (uint32_t)k);
    pre[15 + k] = '\0';
    if (!options.quiet)
        fprintf(stderr, "'%s'\n", (const char*)(pre + 15));
    if (k >= 7 && memcmp(pre + 15, "Vorsteg", 7) == 0) {
        vorsteg_input = 1;
        set_vorsteg_boundaries();
    }
    dvi_num = from_big_endian(pre + 2, 4);
    dvi_den = from_big_endian(pre + 6, 4);
    // A magnification of 0 in the options means none was given, so the file's is taken. A given
    // one is patched into the buffer instead, because create_output writes the preamble from
    // there.
    if (options.mag == 0)
        options.mag = (uint32_t)from_big_endian(pre + 10, 4);
    else
        memcpy(pre + 10, to_big_endian(options.mag, 4), 4);
    return 15 + k;
}

static void create_output(long preamble_length)
{
    if (!create_output_file(options.outfile)) {
        fprintf(stderr, "Can't open output file \"%s\"! %s\n", options.outfile, strerror(errno));
        close_dvi_files();
        end_run(1);
    }
    host_set_buffer(out_file);
    pass = 1;
    write_bytes(dvi_buffer, (uint32_t)preamble_length);
    pass = 0;
}

static void write_trailer()
{
    pass = 1;
    long len = output_position();
    // DVI asks for at least four 223 bytes and a length divisible by 4. For len = 102, len % 4 is
    // 2, so n = 6 and the file ends at 108.
    int n = len % 4 == 0 ? 4 : 8 - (int)(len % 4);
    for (int i = 0; i < n; i++)
        write_byte(223);
}

void reset_run()
{
    reset_reports();
    reset_pk_run();
    pk_reset_writer();
    reset_catalogue();
    reset_fonts();
    reset_chars();
    reset_dvi_pass();
    reset_dvi_io();
}

int convert_dvi_file()
{
    reset_run();
    dvi_buffer = (uint8_t*)malloc(DVI_BUFFER_SIZE);
    // The steps below use dvi_buffer unchecked, so they rely on end_run not returning.
    if (dvi_buffer == nullptr) {
        fputs("Insufficient memory!", stderr);
        end_run(1);
    }
    open_input();
    if (!options.quiet)
        fprintf(stderr, "\n%s\n", banner);
    preamble_end = read_preamble();
    // This has to come before create_output, as both passes still read the input.
    if (host_same_file(options.infile, options.outfile))
        fatal("Input and output file can't be the same!");
    if (!options.yes_to_all)
        ask_overwrite();
    // The comment and the magnification of the preamble are still in dvi_buffer.
    create_output(preamble_end);
    // Pass 0 collects the font definitions without writing any, and build_used_chars works from
    // what it gathered; pass 1 then writes the converted pages.
    run_pass(0);
    build_used_chars();
    run_pass(1);
    write_trailer();
    // Flushing brings out errors of data still buffered, and ferror catches those of earlier
    // writes.
    if (fflush(out_file) != 0 || ferror(out_file))
        fatal_about("Error writing the output file!", options.outfile, strerror(errno));
    close_dvi_files();
    if (!options.quiet)
        fprintf(stderr, "Number of Chinese characters=%ld\n", (long)used_count);
    if (options.make_pk) {
        make_pk_fonts();
        if (!options.quiet)
            fprintf(stderr, "Number of PK fonts generated=%d\n", pk_font_count);
    }
    report_summary();
    return 0;
}
