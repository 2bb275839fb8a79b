// host: the small layer that maps the DOS conventions of the program onto POSIX
// (separators, letter case, the program's directory, the same-file test, stream
// buffers and the console question).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Size of the buffer given to every DVI, PK and picture stream.
constexpr size_t STREAM_BUFFER_SIZE = 30720;

// Copies `path` into `out` with every '\\' turned into '/'. False if it does not fit.
bool host_native_path(const char* path, char* out, size_t cap);
// The name of an existing file to read: `path` with native separators, or, when
// that does not exist, the first match found component by component without
// regard to letter case. False (out = native path) when nothing matches.
bool host_resolve_read(const char* path, char* out, size_t cap);
// fopen for reading, through host_resolve_read.
FILE* host_open_read(const char* path, const char* mode);
// host_open_read for a file that the input names (a picture): only a regular
// file or a directory is opened; a FIFO, a socket or a device, which could make
// the run wait for ever, counts as a file that does not open.
FILE* host_open_named(const char* path, const char* mode);
// fopen for creating or truncating: native separators, letter case kept.
FILE* host_open_create(const char* path, const char* mode);
// Gives the stream its STREAM_BUFFER_SIZE buffer.
void host_set_buffer(FILE* f);
// Removes `path` (native separators) when it is a regular file; links, devices
// and directories are left alone. The result is not reported.
void host_remove_file(const char* path);
// Closes `f`, which holds the unfinished file created as `path`: a regular file
// is emptied first, then `path` is removed as host_remove_file does.
void host_discard_file(FILE* f, const char* path);
// The names in directory `path` (native separators; "" the current one),
// without "." and ".."; empty when it cannot be read.
std::vector<std::string> host_directory_names(const char* path);
// Makes one directory (native separators); the result is not reported.
void host_mkdir(const char* path);
// True when the two names are the same file: equal names, or the same device and
// inode once resolved.
bool host_same_file(const char* a, const char* b);
// The absolute name of the existing file or directory `native` with no
// symbolic links, or "" when it cannot be had.
std::string host_absolute_path(const char* native);
// The directory of the running program with a trailing '/', or "" when unknown.
void host_program_dir(const char* argv0, char* out, size_t cap);
// Reads one line from stdin into `out` (at most cap - 1 characters are kept).
// False at the end of input.
bool host_read_line(char* out, size_t cap);
