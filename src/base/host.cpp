// host: DOS conventions on a POSIX system. Paths from outside may use '\\' as a
// separator; names of existing files are found without regard to letter case,
// component by component, as a DOS file system would; files are created with
// the name as built.
#include "base/host.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool host_native_path(const char* path, char* out, size_t cap)
{
    size_t n = strlen(path);
    if (n >= cap) {
        if (cap > 0)
            out[0] = '\0';
        return false;
    }
    for (size_t i = 0; i < n; i++)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[n] = '\0';
    return true;
}

static bool exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// Replaces the component out[start..] (already copied) by the entry of `dir`
// whose name equals it without regard to case. False when none does.
static bool match_component(char* out, size_t start)
{
    char saved = start > 0 ? out[start - 1] : '\0';
    const char* dir_name = ".";
    if (start == 1 && saved == '/')
        dir_name = "/";
    else if (start > 0) {
        out[start - 1] = '\0';  // the directory is the text before the separator
        dir_name = out;
    }
    DIR* dir = opendir(dir_name);
    if (start > 0)
        out[start - 1] = saved;
    if (dir == nullptr)
        return false;
    bool found = false;
    size_t n = strlen(out + start);
    while (struct dirent* entry = readdir(dir)) {
        if (strlen(entry->d_name) == n && strcasecmp(entry->d_name, out + start) == 0) {
            memcpy(out + start, entry->d_name, n);
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool host_resolve_read(const char* path, char* out, size_t cap)
{
    if (!host_native_path(path, out, cap))
        return false;
    if (exists(out))
        return true;
    // Walk the components; each one that does not exist as spelt is looked up.
    size_t i = 0;
    size_t n = strlen(out);
    while (i < n) {
        while (i < n && out[i] == '/')
            i++;
        size_t end = i;
        while (end < n && out[end] != '/')
            end++;
        if (end == i)
            break;
        char saved = out[end];
        out[end] = '\0';
        bool ok = exists(out) || match_component(out, i);
        out[end] = saved;
        if (!ok)
            return false;
        i = end;
    }
    return exists(out);
}

FILE* host_open_read(const char* path, const char* mode)
{
    char native[4096];
    if (!host_resolve_read(path, native, sizeof native))
        return nullptr;
    return fopen(native, mode);
}

FILE* host_open_named(const char* path, const char* mode)
{
    char native[4096];
    struct stat st;
    if (!host_resolve_read(path, native, sizeof native) || stat(native, &st) != 0
        || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return nullptr;
    return fopen(native, mode);
}

FILE* host_open_create(const char* path, const char* mode)
{
    char native[4096];
    if (!host_native_path(path, native, sizeof native))
        return nullptr;
    return fopen(native, mode);
}

void host_set_buffer(FILE* f)
{
    setvbuf(f, nullptr, _IOFBF, STREAM_BUFFER_SIZE);
}

void host_remove_file(const char* path)
{
    char native[4096];
    struct stat st;
    if (path[0] != '\0' && host_native_path(path, native, sizeof native) && lstat(native, &st) == 0
        && S_ISREG(st.st_mode))
        unlink(native);
}

void host_discard_file(FILE* f, const char* path)
{
    struct stat st;
    fflush(f);  // what is still buffered goes out now, so that nothing follows the truncation
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    bool emptied = regular && ftruncate(fileno(f), 0) == 0;
    (void)emptied;  // a file that cannot be emptied is still removed below
    fclose(f);
    host_remove_file(path);
}

std::vector<std::string> host_directory_names(const char* path)
{
    std::vector<std::string> names;
    char native[4096];
    if (!host_native_path(path[0] != '\0' ? path : ".", native, sizeof native))
        return names;
    DIR* dir = opendir(native);
    if (dir == nullptr)
        return names;
    while (const struct dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    return names;
}

void host_mkdir(const char* path)
{
    char native[4096];
    if (host_native_path(path, native, sizeof native))
        mkdir(native, 0777);
}

bool host_same_file(const char* a, const char* b)
{
    if (strcmp(a, b) == 0)
        return true;
    char na[4096], nb[4096];
    struct stat sa, sb;
    if (!host_resolve_read(a, na, sizeof na) || !host_native_path(b, nb, sizeof nb))
        return false;
    if (strcmp(na, nb) == 0)
        return true;
    if (stat(na, &sa) != 0 || stat(nb, &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Keeps the text of `path` up to and including its last '/'.
static void directory_part(const char* path, char* out, size_t cap)
{
    const char* slash = strrchr(path, '/');
    size_t n = slash != nullptr ? (size_t)(slash - path) + 1 : 0;
    if (n >= cap)
        n = 0;
    memcpy(out, path, n);
    out[n] = '\0';
}

void host_program_dir(const char* argv0, char* out, size_t cap)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        directory_part(exe, out, cap);
        if (out[0] != '\0')
            return;
    }
    char native[4096];
    if (argv0 != nullptr && host_native_path(argv0, native, sizeof native))
        directory_part(native, out, cap);
    else if (cap > 0)
        out[0] = '\0';
}

bool host_read_line(char* out, size_t cap)
{
    if (fgets(out, (int)cap, stdin) == nullptr) {
        out[0] = '\0';
        return false;
    }
    size_t n = strlen(out);
    if (n > 0 && out[n - 1] != '\n') {
        int c;
        while ((c = getchar()) != EOF && c != '\n')
            ;
    }
    return true;
}

std::string host_absolute_path(const char* native)
{
    char* full = realpath(native, nullptr);
    if (full == nullptr)
        return "";
    std::string out = full;
    free(full);
    return out;
}
