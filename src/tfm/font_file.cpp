// font_file: temporary name ".<name>.<pid>.<n>" in the target's directory,
// opened with O_CREAT | O_EXCL | O_NOFOLLOW, so that a planted file or link at
// that name is never written through; rename() then replaces the final name
// (a link there is replaced, not followed).
#include "tfm/font_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static std::string temporary_name(const std::string& path, unsigned attempt)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%ld.%u", static_cast<long>(getpid()), attempt);
    return dir + "." + base + tail;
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
    std::string target(path);
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; attempt++) {
        temp = temporary_name(target, attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return std::strerror(errno);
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
    if (!ok) {
        unlink(temp.c_str());
        return std::strerror(saved);
    }
    return "";
}
