// file_io: open, lseek, read and close, with EINTR and short reads handled here
// so that the block reader sees a short count only at the end of the file.
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

int fio_open(const char* path)
{
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool fio_seek(int fd, uint32_t offset)
{
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

long fio_read(int fd, uint8_t* dest, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t k = read(fd, dest + got, n - got);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        got += static_cast<size_t>(k);
    }
    return static_cast<long>(got);
}

void fio_close(int fd)
{
    if (fd >= 0)
        close(fd);
}
