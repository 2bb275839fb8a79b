// font_file: the temporary file is made as the PK files' is (signals_create_temp:
// exclusively, never through a planted file or link, watched for signals);
// rename() then replaces the final name (a link there is replaced, not followed).
#include "tfm/font_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/signals.h"

static bool write_all(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string write_font_file(const char* path, const std::vector<uint8_t>& bytes)
{
    std::string temp(std::strlen(path) + 48, '\0');
    int fd = signals_create_temp(path, &temp[0], temp.size());
    if (fd < 0)
        return std::strerror(errno);
    temp.resize(std::strlen(temp.c_str()));
    bool ok = write_all(fd, bytes);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok)
        unlink(temp.c_str());
    signals_forget_temp();
    return ok ? "" : std::strerror(saved);
}
