// file_io: the driver's own small POSIX file layer (read-only files).
#pragma once
#include <cstddef>
#include <cstdint>

// Opens a native path for reading only; the descriptor, or -1.
int fio_open(const char* path);
// Positions the file at an absolute offset; false when the system refuses.
bool fio_seek(int fd, uint32_t offset);
// Reads up to n bytes (fewer only at the end of the file); the count, or -1.
long fio_read(int fd, uint8_t* dest, size_t n);
// Closes the file; the system's answer is not looked at.
void fio_close(int fd);
