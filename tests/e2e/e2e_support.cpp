/*
 * Runs a program as a child process with its output captured, and provides the temporary
 * directories, file access and PNG reading used to examine results. run_program sends the child's
 * output to files in a temp_dir of its own and reads them back before that directory is removed.
 * Failures surface differently: temp_dir, read_file and write_file throw, read_png returns a
 * message, and file_exists and list_dir treat errors as absence.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// The status is the exit code, or 128 plus the signal number: death by signal 11 gives 139. -1
// means that fork failed, 126 that the child's setup failed and 127 that execvp did. argv must not
// be empty.
run_result run_program(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::string& dir, const std::function<void(pid_t)>& meanwhile)
{
    temp_dir capture;
    const std::string out_path = capture / "out";
    const std::string err_path = capture / "err";
    pid_t pid = fork();
    if (pid < 0)
        return {-1, "", "fork failed"};
    if (pid == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The files are opened before chdir because a relative TMPDIR makes their paths relative.
        // _exit keeps the child from flushing stdio buffers inherited from the parent.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (meanwhile)
        meanwhile(pid);
    int wstatus = 0;
    // Retries when a signal interrupts the wait. The callback must not reap the child itself, or
    // this loop would never end.
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    run_result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

temp_dir::temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/molveran-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
}

temp_dir::~temp_dir()
{
    if (keep_) {
        std::cerr << "kept " << path_ << "\n";
        return;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::vector<std::string> list_dir(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string read_png(const std::string& path, page_image* out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return path + ": " + image.message;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> gray(PNG_IMAGE_SIZE(image));
    // Transparent pixels are blended onto white and so do not count as dark.
    png_color white = {255, 255, 255};
    if (!png_image_finish_read(&image, &white, gray.data(), 0, nullptr))
        return path + ": " + image.message;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->dark.resize(gray.size());
    // Gray 127 is dark, 128 is not. Rows are packed, so pixel (x, y) is at y * width + x.
    for (size_t i = 0; i < gray.size(); i++)
        out->dark[i] = gray[i] < 128;
    return "";
}
