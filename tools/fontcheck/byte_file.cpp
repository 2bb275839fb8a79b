// byte_file: whole files and checked big-endian reads.
#include "byte_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool load_file(const std::string& path, byte_file& file, std::string* error)
{
    file.bytes.clear();
    file.pos = 0;
    file.overrun = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        file.bytes.insert(file.bytes.end(), buffer, buffer + n);
    bool failed = std::ferror(f) != 0;
    // fclose may change errno, so the reason for a failed read is kept before it.
    int saved = errno;
    std::fclose(f);
    if (failed) {
        *error = std::strerror(saved);
        return false;
    }
    return true;
}

uint32_t read_be(byte_file& file, int n)
{
    // pos never exceeds the size, so the subtraction cannot wrap. Once overrun is set, later reads
    // return 0 too, which lets callers read several fields and test it once.
    if (file.overrun || file.bytes.size() - file.pos < static_cast<size_t>(n)) {
        file.overrun = true;
        return 0;
    }
    uint32_t value = 0;
    // The bytes 01 02 give 1, then 1 << 8 | 2 = 258.
    for (int i = 0; i < n; i++)
        value = value << 8 | file.bytes[file.pos++];
    return value;
}

void seek_to(byte_file& file, size_t pos)
{
    // POS equal to the size is accepted, and the next read overruns; beyond it, pos stays where it
    // was.
    if (pos > file.bytes.size())
        file.overrun = true;
    else
        file.pos = pos;
}
