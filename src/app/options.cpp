// options: the command line. Options are a '-' and a letter (any case) with the
// value glued to it; the first two other arguments are the input and output.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "base/molveran.h"
#include "base/paths.h"

// Turns the argument vector into the global options: a scan for the two long requests comes first,
// then a loop hands each dash argument to its handler and copies the others into the file names.
// The handlers write straight into options, and a bad value ends in usage, which throws, so the
// code after such a check runs only with accepted values. Defaults and derived paths wait until
// the loop ends, because options may also follow the file names.
static int read_decimal_int(const char* text, long* value)
{
    errno = 0;
    *value = strtol(text, nullptr, 10);
    return errno != ERANGE;
}

static double read_number(const char* text)
{
    return strtod(text, nullptr);
}

// NaN fails both comparisons, so it is refused like 0 or 5000.
static int resolution_valid(double dpi)
{
    return dpi > 0.0 && dpi <= 4096.0;
}

// -r<dpix>[x<dpiy>]: lower-cased, split at the first 'x'.
static void resolution_option(const char* value)
{
    char text[PATH_CAP];
    size_t n = strlen(value);
    if (n >= sizeof text)
        n = sizeof text - 1;
    // Lower-casing lets "600X300" split like "600x300".
    for (size_t i = 0; i < n; i++)
        text[i] = (char)tolower((unsigned char)value[i]);
    text[n] = '\0';
    char* x = strchr(text, 'x');
    if (x != nullptr) {
        *x = '\0';
        options.dpix = read_number(text);
        options.dpiy = read_number(x + 1);
    } else {
        options.dpix = options.dpiy = read_number(text);
    }
    // A missing half reads as 0 and is refused here: "600x" gives 600 and 0.
    if (!resolution_valid(options.dpix) || !resolution_valid(options.dpiy)) {
        fputs("Invalid resolution!\n", stderr);
        usage();
    }
}

static void magnification_option(const char* value)
{
    long mag;
    // 0 passes and leaves the DVI file's own magnification in force.
    if (!read_decimal_int(value, &mag) || mag < 0 || mag > INT32_MAX) {
        fputs("Invalid magnification!\n", stderr);
        usage();
    }
    options.mag = (uint32_t)mag;
}

// -j<n> or -j <n>: threads of the PK generation, 1 to MAX_THREADS.
static constexpr long MAX_THREADS = 256;

static void threads_option(const char* value)
{
    char* end = nullptr;
    errno = 0;
    long n = strtol(value, &end, 10);
    if (value[0] == '\0' || *end != '\0' || errno == ERANGE || n < 1 || n > MAX_THREADS) {
        fprintf(stderr, "Invalid number of threads \"%s\" (1 to %ld)!\n", value, MAX_THREADS);
        usage();
    }
    options.threads = (int)n;
}

static void option(const char* arg)
{
    // For a lone "-" this points just past the terminator, but the default case never reads it.
    const char* value = arg + 2;
    switch (tolower((unsigned char)arg[1])) {
    case 'y':
        options.yes_to_all = 1;
        return;
    case 'q':
        options.quiet = 1;
        return;
    case 'f':
        options.make_pk = 0;
        return;
    case 't':
        options.type1 = 1;
        return;
    case 'b': {
        long mode;
        // The bounds keep mode + 1 within int. Plain -b reads as 0 and stores 1; -b1 stores 2.
        if (!read_decimal_int(value, &mode) || mode < INT_MIN + 1 || mode >= INT_MAX)
            mode = 0;
        options.bmf_mode = (int)mode + 1;
        return;
    }
    case 'p':
        // Cuts a long prefix to PREFIX_MAX characters: "-pabcdefg" stores "abcde".
        snprintf(options.pk_prefix, sizeof options.pk_prefix, "%s", value);
        return;
    case 'm':
        magnification_option(value);
        return;
    case 'r':
        resolution_option(value);
        return;
    case 'j':
        threads_option(value);
        return;
    default:
        fprintf(stderr, "Invalid option \"%s\"!\n", arg);
        usage();
    }
}

static void file_argument(const char* arg, char* dest)
{
    // Leaves room for the terminator, which the unbounded strcpy relies on.
    if (strlen(arg) >= PATH_CAP)
        fatal("File name too long!");
    strcpy(dest, arg);
}

void parse_command_line(int argc, char** argv)
{
    // The two requests of every GNU program, wherever they stand.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0)
            print_help();
        if (strcmp(argv[i], "--version") == 0)
            print_version();
    }
    // Comes after the scan, since "--help" alone gives an argc of 2.
    if (argc < 3)
        usage();
    int files = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '-') {
            if ((arg[1] == 'j' || arg[1] == 'J') && arg[2] == '\0')
                threads_option(i + 1 < argc ? argv[++i] : "");  // "-j 4": the next argument
            else
                option(arg);
            continue;
        }
        if (files == 0)
            file_argument(arg, options.infile);
        else if (files == 1)
            file_argument(arg, options.outfile);
        else
            usage();
        files++;
    }
    // An explicit -r0 was already refused, so 0 here means no -r.
    if (options.dpix == 0.0)
        options.dpix = options.dpiy = 300.0;
    // Must precede add_dvi_ext, which would turn an empty name into ".dvi".
    if (options.infile[0] == '\0' || options.outfile[0] == '\0')
        usage();
    add_dvi_ext(options.infile);
    add_dvi_ext(options.outfile);
    // Needs the final pk_prefix, which it joins into pk_path.
    set_up_paths(argv[0]);
}
