// signals: SIGINT, SIGTERM and SIGHUP end a run as a failure does, then the
// process ends with the usual status of the signal.
//
// A handler may only make async-signal-safe calls, so everything it removes is
// kept ready here in fixed buffers by the code that creates the files: the
// output DVI file while it is written, the temporary PK file while it is
// written, and the PK names that the output names and the run has not finished
// (with the TFM files, Type 1 fonts, virtual fonts, parts of the typefaces'
// fonts and map file beside them). The handler
// empties and removes the first (as a failure does), unlinks the second and
// removes the third when they are regular files other than the input and the
// output. Threads other than the main one keep these signals
// blocked (signals_block_in_thread), so the handler always runs on the main
// thread, between two of its steps.
#pragma once
#include <cstddef>

// Installs the handlers (the program's main calls it; in-process runners do
// not), and ignores SIGXFSZ, so that a write past RLIMIT_FSIZE fails with EFBIG
// and is reported like any other write error.
void signals_install();
// Blocks the three signals in the calling thread, and puts its mask back as
// it was (threads started in between inherit the blocked set).
void signals_block_in_thread();
void signals_unblock_in_thread();

// The output DVI file, open as descriptor fd under `path`, is being written.
void signals_watch_output(int fd, const char* path);
void signals_forget_output();
// The temporary file `native` (a native path) is being written.
void signals_watch_temp(const char* native);
void signals_forget_temp();
// Creates and opens for writing the temporary file of the final name `native`:
// `native` with ".<pid>-<n>.tmp" added, made exclusively (O_EXCL, O_NOFOLLOW:
// never a planted file or a link), mode that of a new file under the umask, and
// watched (signals_watch_temp) from before it exists. The descriptor, with its
// name in temp; -1 with errno set (and nothing watched) when it cannot be made.
int signals_create_temp(const char* native, char* temp, size_t cap);
// PK files first .. count - 1 are unfinished; `name_of_first` is the name of PK
// file 0 (ending in "000.pk"; later numbers follow the same pattern). A signal
// removes each unfinished font's PK file, TFM file (".tfm" in place of ".pk"),
// Type 1 font (".pfb") and virtual font (".vf" in the directory "vf" beside
// them), and `map_name` (the map file beside them; nullptr or "" none).
void signals_watch_pk_names(const char* name_of_first, int first, int count, const char* map_name = nullptr);
// While the PK names are watched: a signal also removes the parts of the
// typefaces' fonts beside the PK files, "<stem>f<q>s<NN>.tfm" and ".pfb" for
// q < typefaces and NN < parts (stem: the name of PK file 0 without "000.pk").
void signals_watch_parts(int typefaces, int parts);
// PK files before `first` are finished.
void signals_pk_finished(int first);
void signals_forget_pk_names();
