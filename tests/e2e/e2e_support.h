// e2e_support: processes, files, temporary directories and PNG pages for the
// end-to-end tests.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a finished process left behind.
struct run_result {
    int status;       // exit status; 128 + n when killed by signal n; -1 when it could not start
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv[0] (looked up on PATH) with extra environment variables, stdin
// from /dev/null, and its output captured; the working directory is `dir`.
// With `meanwhile`, it is called with the process id once the process has
// started, and the process is waited for when it returns.
run_result run_program(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::string& dir, const std::function<void(pid_t)>& meanwhile = {});

// A fresh directory under $TMPDIR (or /tmp), removed on destruction unless keep() was called.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

std::string read_file(const std::string& path);          // whole file; throws when missing
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& dir);  // sorted names; empty when missing
std::vector<std::string> lines_of(const std::string& text);

// One page read from a PNG file: true where the pixel is dark (gray below 128).
struct page_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dark;  // width * height, row by row
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && dark[static_cast<size_t>(y) * width + x];
    }
};
// Reads a PNG of any colour type; "" on success, else the reason.
std::string read_png(const std::string& path, page_image* out);
