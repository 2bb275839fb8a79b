// pk_run_support: documents, the run fixture and the controlled child process.
#include "pk_run_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/pk_reader.h"

// Builds DVI documents that fill many PK files, runs molveran on them in a forked child and
// gathers what the run leaves in the PK directory. run() writes in.dvi, starts the child and hands
// it to finish(); a test that must interrupt a run calls start_molveran(), read_until() and
// finish() itself. These share one child_run, whose err grows with each read.
extern char** environ;

constexpr uint32_t PT = 65536;

dvi_builder chinese_document(int fonts, const std::string& typeface, const std::vector<int>& extra)
{
    std::vector<int> indices;
    for (int i = 0; i < 188; i++)
        indices.push_back(i);  // symbols, rows 1 and 2
    for (int i = 15 * 94; i < 16 * 94; i++)
        indices.push_back(i);  // row 16
    indices.insert(indices.end(), extra.begin(), extra.end());
    dvi_builder b;
    b.pre("pk runs");
    b.bop();
    b.xxx("ZiTi=" + typeface);
    for (int k = 0; k < fonts; k++) {
        const uint32_t points = 10 + static_cast<uint32_t>(k);
        b.fnt_def(k, "ccfnt" + std::to_string(points), points << 20, points * PT, points * PT);
        b.fnt(k);
        // Index 1410 = 15 * 94 gives the pair 0x30 0x21, which is row 16, cell 1.
        for (int index : indices)
            b.pair(0x21 + index / 94, 0x21 + index % 94);
    }
    b.eop();
    b.post();
    b.post_post();
    return b;
}

child_run start_molveran(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const child_limits& limits)
{
    std::vector<std::string> argv{molveran_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"in.dvi", "out.dvi"});
    std::vector<char*> c_argv;
    for (std::string& a : argv)
        c_argv.push_back(&a[0]);
    c_argv.push_back(nullptr);
    int err[2];
    if (pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    // A small pipe fills soon after the test stops reading, and the child then blocks in its next
    // write to standard error.
    if (limits.pipe_size > 0 && fcntl(err[1], F_SETPIPE_SZ, limits.pipe_size) < 0)
        throw std::runtime_error("F_SETPIPE_SZ failed");
    signal(SIGPIPE, SIG_IGN);
    child_run c;
    c.pid = fork();
    if (c.pid < 0)
        throw std::runtime_error("fork failed");
    if (c.pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // The limit survives execv. A write past it raises SIGXFSZ, and fails with EFBIG where
        // that signal is ignored.
        if (limits.file_size >= 0) {
            struct rlimit rl = {static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(125);
        }
        // The group goes first, because after setuid the process may no longer change it.
        if (limits.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(124);
        // in.dvi and out.dvi are relative names, so this must precede execv. Codes 124 to 127
        // reach finish() and show which setup step failed.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execv(c_argv[0], c_argv.data());
        _exit(127);
    }
    // If the parent kept this write end, the reads in finish() would never see the end of the pipe
    // and would hang.
    close(err[1]);
    c.err_fd = err[0];
    return c;
}

// Searches all of c.err after each read, so a text split over two reads is found, and one that was
// read earlier returns at once. A read error also gives false.
bool read_until(child_run& c, const std::string& text)
{
    while (c.err.find(text) == std::string::npos) {
        char buf[256];  // small reads: the child is paused soon after the text
        ssize_t n = read(c.err_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        c.err.append(buf, static_cast<size_t>(n));
    }
    return true;
}

int finish(child_run& c)
{
    // Empties the pipe before waitpid, since a child blocked on a full pipe would never exit.
    for (;;) {
        char buf[65536];
        ssize_t n = read(c.err_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        c.err.append(buf, static_cast<size_t>(n));
    }
    close(c.err_fd);
    c.err_fd = -1;
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void pk_run_fixture::SetUp()
{
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // a run as nobody reaches work/
    // mkdir applies the umask, so chmod is needed to give work the full 0777.
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
}

std::vector<std::pair<std::string, std::string>> pk_run_fixture::environment() const
{
    return {{"CCHZPATH", fonts}, {"CCPKPATH", work + "/pk/dpi$d"}};
}

process_result pk_run_fixture::run(const dvi_builder& in, const std::vector<std::string>& args,
                                   const child_limits& limits)
{
    write_bytes(work + "/in.dvi", in.bytes);
    child_run c = start_molveran(work, args, environment(), limits);
    process_result r;
    r.status = finish(c);
    r.err = c.err;
    return r;
}

std::vector<std::string> pk_run_fixture::pk_names() const
{
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a missing directory gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(pk, ec)) {
        std::string name = e.path().filename().string();
        // Links and directories are listed too, which lets pk_faults() report them.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tfm") != 0)  // TFMs: tests/e2e
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, dvi_bytes> pk_run_fixture::pk_contents() const
{
    std::map<std::string, dvi_bytes> files;
    for (const std::string& name : pk_names())
        files[name] = read_bytes(pk + "/" + name);
    return files;
}

std::string pk_run_fixture::pk_faults() const
{
    std::string faults;
    for (const std::string& name : pk_names()) {
        struct stat st;
        const std::string path = pk + "/" + name;
        pk_file f;
        const bool pk_name = name.size() == 9 && name.compare(0, 3, "tmp") == 0 && name.compare(6, 3, ".pk") == 0;
        // Each entry gets at most one fault. lstat does not follow a link, so even a link to a
        // good PK file is reported.
        if (!pk_name)
            faults += name + ": not a PK name\n";
        else if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            faults += name + ": not a regular file\n";
        else if (std::string fault = pk_read_file(path, &f); !fault.empty())
            faults += name + ": " + fault + "\n";
    }
    return faults;
}
