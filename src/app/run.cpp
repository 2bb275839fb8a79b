// run: the whole program. It sits above every module: it alone knows what a
// failure leaves behind. fatal and usage (and the run itself) throw
// run_failure; run_program catches it, removes the unfinished files and turns
// it into the exit status.
#include "app/run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/host.h"
#include "app/command_line.h"
#include "base/molveran.h"
#include "base/reports.h"
#include "dvi/chars.h"
#include "dvi/dvi_commands.h"
#include "dvi/dvi_io.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "pk/catalogue.h"
#include "pk/pk_run.h"
#include "pk/pk_write.h"
#include "tfm/tfm_run.h"
#include "type1/type1_run.h"

// An output file counts as existing when it can be opened for reading. Only the first non-blank
// character of the answer decides: "  Yes" goes on, while an empty line or any other character
// ends the run through fatal.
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
    attach_input(host_open_read(options.infile, "rb"));
    if (dvi_io.in == nullptr) {
        fprintf(stderr, "Can't open input file \"%s\"! %s\n", options.infile, strerror(errno));
        usage();
    }
    host_set_buffer(dvi_io.in);
}

// Reads, checks and keeps the preamble; returns its length.
static long read_preamble()
{
    uint8_t* pre = dvi_io.buffer;
    // The fixed part of a DVI preamble is 15 bytes: opcode, format id, numerator at 2, denominator
    // at 6, magnification at 10 and comment length at 14.
    if (fread(pre, 1, 15, dvi_io.in) != 15 || pre[0] != OP_PRE || pre[1] != DVI_ID)
        fatal_about("Invalid input file!", options.infile, "does not begin with a DVI preamble");
    // The length is one byte, so the preamble takes at most 15 + 255 = 270 bytes, and the
    // terminator below needs one more.
    int k = pre[14];
    read_input(pre + 15, (uint32_t)k);
    pre[15 + k] = '\0';
    if (!options.quiet)
        fprintf(stderr, "'%s'\n", (const char*)(pre + 15));
    // The length test keeps memcmp inside the comment. The boundaries must move before the first
    // pass, because they decide the kind under which each character is collected.
    if (k >= 7 && memcmp(pre + 15, "Vorsteg", 7) == 0) {
        note_vorsteg_input();
        set_vorsteg_boundaries();
    }
    set_dvi_units(from_big_endian(pre + 2, 4), from_big_endian(pre + 6, 4));
    // Zero means no magnification was requested, so the file's own is taken. Otherwise the new
    // value is patched into the buffer, from which create_output copies the preamble.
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
        throw run_failure{1};
    }
    host_set_buffer(dvi_io.out);
    set_pass(1);
    write_bytes(dvi_io.buffer, (uint32_t)preamble_length);
    set_pass(0);
}

static void write_trailer()
{
    set_pass(1);
    long len = output_position();
    // Adds 4 to 7 bytes so that the length becomes a multiple of 4: 100 gets 4 (104), 101 gets 7
    // (108), 103 gets 5 (108).
    int n = len % 4 == 0 ? 4 : 8 - (int)(len % 4);
    for (int i = 0; i < n; i++)
        write_byte(TRAILER_BYTE);
}

void reset_run()
{
    reset_reports();
    reset_pk_run();
    reset_type1_run();
    pk_reset_writer();
    reset_catalogue();
    reset_fonts();
    reset_chars();
    reset_dvi_pass();
    reset_dvi_io();
}

void convert_dvi_file()
{
    reset_run();
    if (!allocate_work_area()) {
        fputs("Insufficient memory!", stderr);
        throw run_failure{1};
    }
    open_input();
    if (!options.quiet)
        fprintf(stderr, "\n%s\n", banner);
    set_preamble_end(read_preamble());
    if (host_same_file(options.infile, options.outfile))
        fatal("Input and output file can't be the same!");
    if (!options.yes_to_all)
        ask_overwrite();
    // The comment and the magnification of the preamble are still in dvi_io.buffer.
    create_output(dvi_pass.preamble_end);
    run_pass(0);
    build_used_chars();
    run_pass(1);
    write_trailer();
    flush_output();
    if (fflush(dvi_io.out) != 0 || ferror(dvi_io.out))
        fatal_about("Error writing the output file!", options.outfile, strerror(errno));
    // From the moment the output is complete (while a signal still removes it,
    // so that no moment is left between the two), a failure or a signal removes
    // the font files under its names that this run has not made.
    if (options.make_pk)
        begin_pk_files(font_map_name().c_str());
    close_dvi_files();
    if (!options.quiet)
        fprintf(stderr, "Number of Chinese characters=%ld\n", (long)dvi_chars.used_count);
    if (options.make_pk) {
        remove_stale_font_files();
        make_pk_fonts();
        make_tfm_files();
        make_type1_fonts();
        if (!options.quiet)
            fprintf(stderr, "Number of PK fonts generated=%d\n", dvi_chars.pk_font_count);
    }
    report_summary();
}

void abandon_run()
{
    abandon_pk_files();
    abandon_output();
}

int run_program(int argc, char** argv)
{
    try {
        parse_command_line(argc, argv);
        convert_dvi_file();
        return 0;
    } catch (const run_failure& failure) {
        abandon_run();
        return failure.status;
    } catch (const std::bad_alloc&) {  // a growing table of the standard library
        fputs("Insufficient memory!\n", stderr);
        abandon_run();
        return 1;
    }
}
