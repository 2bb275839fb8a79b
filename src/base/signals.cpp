// signals: the clean-up of a run that a signal ends. The watched names are
// copied into fixed buffers while no signal can look at them (their flag is
// clear), and a compiler fence keeps the copy before the flag is set.
#include "base/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>

#include "base/host.h"
#include "base/molveran.h"

static constexpr size_t NAME_CAP = 4096;   // native paths
static constexpr int CLEAN_UP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static const char* const FONT_FILE_EXTENSIONS[] = {".pk", ".tfm", ".pfb"};  // the files of one font

// What a signal cleans up. The flags are the only fields the handler trusts.
static struct {
    volatile sig_atomic_t output_on;  // output_fd / output_name hold the output DVI [0]
    int output_fd;                    // its descriptor
    char output_name[NAME_CAP];       // its native name
    volatile sig_atomic_t temp_on;    // temp_name is being written [0]
    char temp_name[NAME_CAP];         // the temporary PK file, native
    volatile sig_atomic_t names_on;   // the PK names below are watched [0]
    volatile sig_atomic_t first;      // first unfinished PK file
    int count;                        // PK files the output names
    char stem[NAME_CAP];              // name of PK file 0 without "000.pk", native
    size_t stem_length;               // its length
    char map_name[NAME_CAP];          // the map file beside them, native; "" none
    char vf_stem[NAME_CAP];           // the virtual font of PK file 0 without "000.vf", native
    size_t vf_stem_length;            // its length
    volatile sig_atomic_t part_typefaces;  // the typefaces' fonts "<stem>f<q>s<NN>" (.tfm, .pfb)
    volatile sig_atomic_t part_count;      // of q < part_typefaces, NN < part_count [0, 0]
    bool keep_known[2];               // keep_dev/keep_ino hold the input's, the output's
    dev_t keep_dev[2];                // device and inode of the input and the output,
    ino_t keep_ino[2];                // which a PK name must never remove
} watch;

static void fence()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

static void copy_name(char* out, const char* native)
{
    size_t n = strlen(native);
    if (n >= NAME_CAP)
        n = NAME_CAP - 1;
    memcpy(out, native, n);
    out[n] = '\0';
}

// Removes `name` when it is a regular file that is neither input nor output.
// Async-signal-safe.
static void remove_regular(const char* name)
{
    struct stat st;
    if (lstat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    for (int i = 0; i < 2; i++)
        if (watch.keep_known[i] && st.st_dev == watch.keep_dev[i] && st.st_ino == watch.keep_ino[i])
            return;
    unlink(name);
}

// Writes n in at least `least` digits at out + len; returns the new length.
// Async-signal-safe.
static size_t put_number(char* out, size_t len, int n, int least)
{
    char digits[16];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 || k < least);
    while (k > 0)
        out[len++] = digits[--k];
    return len;
}

// The name of font file n: `stem`, n in at least three digits, `ext` (".pk",
// ".tfm", ".pfb", ".vf"). Async-signal-safe.
static void font_name(const char* stem, size_t stem_length, int n, const char* ext, char* out)
{
    memcpy(out, stem, stem_length);
    size_t len = put_number(out, stem_length, n, 3);
    memcpy(out + len, ext, strlen(ext) + 1);
}

// The name of part `part` of typeface q's fonts: the stem, "f", q, "s", the
// part in at least two digits, `ext`. Async-signal-safe.
static void part_name(int q, int part, const char* ext, char* out)
{
    size_t len = watch.stem_length;
    memcpy(out, watch.stem, len);
    out[len++] = 'f';
    len = put_number(out, len, q, 1);
    out[len++] = 's';
    len = put_number(out, len, part, 2);
    memcpy(out + len, ext, strlen(ext) + 1);
}

static void on_signal(int sig)
{
    if (watch.output_on) {
        struct stat st;
        if (fstat(watch.output_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            int emptied = ftruncate(watch.output_fd, 0);
            (void)emptied;  // a file that cannot be emptied is still removed below
        }
        watch.keep_known[1] = false;  // the output itself is unfinished
        remove_regular(watch.output_name);
    }
    if (watch.temp_on)
        unlink(watch.temp_name);
    if (watch.names_on) {
        char name[NAME_CAP + 16];
        for (int n = watch.first; n < watch.count; n++) {
            for (const char* ext : FONT_FILE_EXTENSIONS) {
                font_name(watch.stem, watch.stem_length, n, ext, name);
                remove_regular(name);
            }
            if (watch.vf_stem_length > 0) {
                font_name(watch.vf_stem, watch.vf_stem_length, n, ".vf", name);
                remove_regular(name);
            }
        }
        for (int q = 0; q < watch.part_typefaces; q++)
            for (int part = 0; part < watch.part_count; part++)
                for (const char* ext : {".tfm", ".pfb"}) {
                    part_name(q, part, ext, name);
                    remove_regular(name);
                }
        if (watch.map_name[0] != '\0')
            remove_regular(watch.map_name);
    }
    // The default action of the signal ends the process once it is unblocked.
    signal(sig, SIG_DFL);
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void signals_install()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : CLEAN_UP_SIGNALS)
        sigaddset(&action.sa_mask, sig);  // one clean-up at a time
    for (int sig : CLEAN_UP_SIGNALS) {
        struct sigaction old;
        // A signal that the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

static sigset_t mask_before_block;  // the mask that signals_unblock_in_thread puts back

void signals_block_in_thread()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CLEAN_UP_SIGNALS)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &mask_before_block);
}

void signals_unblock_in_thread()
{
    pthread_sigmask(SIG_SETMASK, &mask_before_block, nullptr);
}

void signals_watch_output(int fd, const char* path)
{
    watch.output_on = 0;
    fence();
    char native[NAME_CAP];
    if (!host_native_path(path, native, sizeof native))
        return;
    copy_name(watch.output_name, native);
    watch.output_fd = fd;
    fence();
    watch.output_on = 1;
}

void signals_forget_output()
{
    watch.output_on = 0;
    fence();
}

void signals_watch_temp(const char* native)
{
    watch.temp_on = 0;
    fence();
    copy_name(watch.temp_name, native);
    fence();
    watch.temp_on = 1;
}

void signals_forget_temp()
{
    watch.temp_on = 0;
    fence();
}

int signals_create_temp(const char* native, char* temp, size_t cap)
{
    constexpr int TEMP_TRIES = 100;  // names tried before giving up
    for (int attempt = 0; attempt < TEMP_TRIES; attempt++) {
        int n = snprintf(temp, cap, "%s.%ld-%d.tmp", native, (long)getpid(), attempt);
        if (n < 0 || (size_t)n >= cap) {
            errno = ENAMETOOLONG;
            return -1;
        }
        signals_watch_temp(temp);
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        int error = errno;
        signals_forget_temp();
        errno = error;
        if (error != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Device and inode of `path` into slot i, when it exists.
static void note_kept(int i, const char* path, bool for_reading)
{
    char native[NAME_CAP];
    struct stat st;
    bool found = for_reading ? host_resolve_read(path, native, sizeof native)
                             : host_native_path(path, native, sizeof native);
    watch.keep_known[i] = found && stat(native, &st) == 0;
    if (watch.keep_known[i]) {
        watch.keep_dev[i] = st.st_dev;
        watch.keep_ino[i] = st.st_ino;
    }
}

void signals_watch_pk_names(const char* name_of_first, int first, int count, const char* map_name)
{
    watch.names_on = 0;
    fence();
    char native[NAME_CAP];
    size_t n = strlen(name_of_first);
    if (n < 6 || strcmp(name_of_first + n - 6, "000.pk") != 0
        || !host_native_path(name_of_first, native, sizeof native))
        return;
    n -= 6;
    memcpy(watch.stem, native, n);
    watch.stem[n] = '\0';
    watch.stem_length = n;
    // The virtual fonts: "vf/" between the directory and the name.
    size_t slash = n;
    while (slash > 0 && native[slash - 1] != '/')
        slash--;
    watch.vf_stem_length = 0;
    if (n + 3 < NAME_CAP) {
        memcpy(watch.vf_stem, native, slash);
        memcpy(watch.vf_stem + slash, "vf/", 3);
        memcpy(watch.vf_stem + slash + 3, native + slash, n - slash);
        watch.vf_stem_length = n + 3;
        watch.vf_stem[watch.vf_stem_length] = '\0';
    }
    watch.part_typefaces = 0;
    watch.part_count = 0;
    watch.map_name[0] = '\0';
    if (map_name != nullptr && map_name[0] != '\0' && host_native_path(map_name, native, sizeof native))
        copy_name(watch.map_name, native);
    watch.first = first;
    watch.count = count;
    note_kept(0, options.infile, true);
    note_kept(1, options.outfile, false);
    fence();
    watch.names_on = 1;
}

void signals_watch_parts(int typefaces, int parts)
{
    watch.part_count = parts;
    fence();
    watch.part_typefaces = typefaces;
    fence();
}

void signals_pk_finished(int first)
{
    watch.first = first;
    fence();
}

void signals_forget_pk_names()
{
    watch.names_on = 0;
    fence();
}
