// font_file: the temporary name is the final one with ".<pid>-<n>.tmp" added,
// as the PK files have it, opened with O_CREAT | O_EXCL | O_NOFOLLOW, so that a
// planted file or link at that name is never written through; rename() then
// replaces the final name (a link there is replaced, not followed). A signal
// during the write removes the temporary file (signals_watch_temp).
#include "tfm/font_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/signals.h"

static constexpr int TEMP_TRIES = 100;  // temporary names tried before giving up

static std::string temporary_name(const std::string& path, int attempt)
{
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%ld-%d.tmp", static_cast<long>(getpid()), attempt);
    return path + tail;
}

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
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < TEMP_TRIES; attempt++) {
        temp = temporary_name(path, attempt);
        signals_watch_temp(temp.c_str());
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            int saved = errno;
            signals_forget_temp();
            if (saved != EEXIST)
                return std::strerror(saved);
        }
    }
    if (fd < 0)
        return std::strerror(EEXIST);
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
