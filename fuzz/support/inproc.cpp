// inproc: the in-process end of a run, the scratch directory and file helpers.
#include "inproc.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/molveran.h"
#include "app/run.h"

// Ends in "/" once set, so file names can be appended directly.
static std::string scratch;   // the scratch directory, "" before the first call
static int status_of_last_run = -1;  // set by run_molveran

static void remove_scratch()
{
    if (!scratch.empty())
        remove_tree(scratch);
}

// The first call does the work: it makes the directory, moves the process into it and registers
// its removal at exit. Later calls return the same string.
const std::string& scratch_dir()
{
    if (!scratch.empty())
        return scratch;
    // An empty TMPDIR is treated like an unset one.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/molveran_fuzz_XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own terminating
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
        perror("molveran fuzz: scratch directory");
        abort();
    }
    scratch = std::string(name.data()) + "/";
    atexit(remove_scratch);
    // Anything that reads standard input now meets end of file at once instead of waiting for a
    // terminal.
    if (freopen("/dev/null", "r", stdin) == nullptr)
        abort();
    return scratch;
}

// Gives -1 when body returns normally and the failure's status when it throws run_failure; other
// exceptions pass through.
int catch_end(void (*body)(void* context), void* context)
{
    try {
        body(context);
    } catch (const run_failure& e) {
        abandon_run();
        return e.status;
    }
    return -1;
}

int run_molveran(const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"molveran"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not be changed or resized until the
    // run is over.
    for (std::string& w : words)
        argv.push_back(&w[0]);
    // argv ends in a null pointer that argc does not count: one argument gives argc 2 and three
    // entries.
    argv.push_back(nullptr);
    // Options are reset on both sides of the run, so neither earlier callers nor this run leave
    // settings behind.
    reset_options();
    int status = run_program(static_cast<int>(words.size()), argv.data());
    reset_run();
    reset_options();
    status_of_last_run = status;
    return status;
}

int last_status()
{
    return status_of_last_run;
}

void reset_last_status()
{
    status_of_last_run = -1;
}

void write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    // A size of 0 skips fwrite and leaves an empty file. fclose is tested as well, since buffered
    // bytes may fail to reach the disk only then.
    if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(path.c_str());
        abort();
    }
}

void write_file(const std::string& path, const std::string& text)
{
    write_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened looks the same as an empty one; callers that must tell them
    // apart ask file_exists first.
    if (f == nullptr)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    // A symbolic link to a directory is not a directory to lstat, so the link itself is unlinked
    // and its target left alone. Real directories are emptied first, because rmdir refuses one
    // with entries.
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (struct dirent* e = readdir(dir))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    remove_tree(path + "/" + e->d_name);
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::vector<std::string> list_files(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            struct stat st;
            if (lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool names_system_files(const uint8_t* data, size_t size)
{
    static const char* const words[] = {"dev/", "proc/", "sys/"};
    for (const char* w : words) {
        size_t n = strlen(w);
        // Written as i + n <= size because size - n would wrap around for input shorter than the
        // word.
        for (size_t i = 0; i + n <= size; i++) {
            size_t k = 0;
            // Letter case is ignored and a backslash stands for a slash, so "DEV\" matches. No
            // leading slash is needed: "mydev/" matches too.
            while (k < n && (tolower(data[i + k]) == w[k] || (w[k] == '/' && data[i + k] == '\\')))
                k++;
            if (k == n)
                return true;
        }
    }
    return false;
}

void fuzz_fail(const char* file, int line, const std::string& what)
{
    fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what.c_str());
    fflush(stderr);
    abort();
}
