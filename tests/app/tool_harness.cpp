// tool_harness: child processes, temporary directories and files for the tests.
#include "app/tool_harness.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Runs programs as child processes with their output captured, and builds the DVI checks on that.
// run_process is the base: run_molveran and convert_dvi add the program's path and a controlled
// environment, while test_tfm and dvitype_complaints use it for the TeX tools. judge_dvi combines
// the link check with dvitype, after making a metric file for each font the DVI file defines.
// run_process throws when it cannot start a child, but a child that fails is reported through its
// status.
extern char** environ;

temp_dir::temp_dir()
{
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/molveran-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable array with its own NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(strerror(errno)));
    path = buf.data();
}

static int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
    return remove(p);
}

temp_dir::~temp_dir()
{
    // FTW_DEPTH visits the contents before their directory, which could not be removed while full;
    // FTW_PHYS does not follow symbolic links, so a link is removed and its target is left alone.
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The environment for the child: ours, with opts applied.
static std::vector<std::string> child_environment(const process_options& opts)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const std::string& u : opts.unset)
            drop = drop || u == name;
        // An inherited value of a variable to be set is dropped as well, so that it cannot stand
        // beside the new one. The new values are added last, so a name in both unset and env ends
        // up set.
        for (const auto& kv : opts.env)
            drop = drop || kv.first == name;
        if (!drop)
            env.push_back(entry);
    }
    for (const auto& kv : opts.env)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

// The pointers lead into v, which must stay alive and unchanged while they are used; execve needs
// the null at the end.
static std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (std::string& s : v)
        out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

process_result run_process(const std::vector<std::string>& argv_in, const process_options& opts)
{
    std::vector<std::string> argv = argv_in;
    std::vector<std::string> env = child_environment(opts);
    std::vector<char*> c_argv = c_strings(argv);
    std::vector<char*> c_env = c_strings(env);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Closes the parent's ends too: if the child kept in[1], its own stdin would never reach
        // end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The directory changes before execve, so a relative program name is looked up from cwd.
        // Status 126 means that chdir failed, 127 below that execve did.
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0)
            _exit(126);
        execve(c_argv[0], c_argv.data(), c_env.data());
        _exit(127);
    }
    // The parent's copies of the write ends would keep the output pipes open, and the loop below
    // would never see them end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A write to a child that has already exited then returns an error instead of killing the test
    // program. The setting stays in force after the call.
    signal(SIGPIPE, SIG_IGN);
    process_result r;
    size_t written = 0;
    int in_fd = in[1];
    if (opts.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int open_outputs = 2;
    // Both outputs are served as they fill; if stdout were read to its end first, a child blocked
    // on a full stderr pipe would never finish. poll skips a descriptor of -1.
    while (open_outputs > 0 || in_fd >= 0) {
        struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                open_outputs--;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = write(in_fd, opts.input.data() + written, opts.input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // Closing tells the child that its input is complete; a failed write also ends the
            // input.
            if (n <= 0 || written == opts.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal becomes 128 plus its number, as in the shell: signal 11 gives 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string molveran_path()
{
    return MOLVERAN_EXE;
}

process_result run_molveran(const std::vector<std::string>& args, const process_options& opts)
{
    std::vector<std::string> argv{molveran_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    process_options o = opts;
    o.unset.push_back("CCPKPATH");
    o.unset.push_back("CCHZPATH");
    return run_process(argv, o);
}

dvi_bytes read_bytes(const std::string& path)
{
    // A file that cannot be opened yields no bytes and no error.
    std::ifstream f(path, std::ios::binary);
    return dvi_bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const dvi_bytes& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, dvi_bytes(text.begin(), text.end()));
}

bool file_exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The bytes of the test TFM, made once by pltotf.
static const dvi_bytes& test_tfm()
{
    static dvi_bytes tfm;
    if (!tfm.empty())
        return tfm;
    temp_dir dir;
    std::ostringstream pl;
    pl << "(DESIGNSIZE R 10.0)\n(CHECKSUM O 0)\n(FONTDIMEN (QUAD R 1.0))\n";
    // Covers all 256 one-byte codes, so that dvitype finds metrics for each of them; the zero
    // checksum keeps it from comparing checksums with the DVI file.
    for (int c = 0; c < 256; c++)
        pl << "(CHARACTER O " << std::oct << c << std::dec << " (CHARWD R 0.5) (CHARHT R 0.7))\n";
    write_text(dir / "t.pl", pl.str());
    process_result r = run_process({"/usr/bin/pltotf", dir / "t.pl", dir / "t.tfm"});
    if (r.status != 0)
        throw std::runtime_error("pltotf failed: " + r.out + r.err);
    tfm = read_bytes(dir / "t.tfm");
    return tfm;
}

void make_test_tfms(const std::string& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        write_bytes(dir + "/" + name + ".tfm", test_tfm());
}

std::string dvitype_complaints(const std::string& dvi_path, const std::string& tfm_dir)
{
    process_options o;
    o.env = {{"TFMFONTS", tfm_dir}, {"TEXFONTS", tfm_dir}};
    process_result r = run_process({"/usr/bin/dvitype", "-output-level=0", dvi_path}, o);
    std::string complaints;
    std::istringstream lines(r.out + r.err);
    std::string line;
    bool header = true;  // up to and with the preamble comment line
    while (std::getline(lines, line)) {
        if (header) {
            header = line.compare(0, 14, "magnification=") != 0;
            // The comment is free text and could itself contain a ! or the word warning, so it is
            // read past without being searched.
            if (!header)
                std::getline(lines, line);  // the comment itself
            continue;
        }
        if (line.find('!') != std::string::npos || line.find("warning") != std::string::npos ||
            line.find("beware") != std::string::npos)
            complaints += line + "\n";
    }
    // If the magnification line never came, nothing was searched and an empty result would look
    // like success; the whole output is returned instead.
    if (r.status != 0 || header)
        complaints = "dvitype status " + std::to_string(r.status) + "\n" + r.out + r.err;
    return complaints;
}

conversion convert_dvi(const std::string& dir, const dvi_bytes& input,
                       const std::vector<std::string>& args, process_options opts)
{
    write_bytes(dir + "/in.dvi", input);
    // The caller's own values take precedence; the defaults keep PK files and glyph fonts inside
    // dir.
    bool has_pk = false, has_hz = false;
    for (const auto& kv : opts.env) {
        has_pk = has_pk || kv.first == "CCPKPATH";
        has_hz = has_hz || kv.first == "CCHZPATH";
    }
    if (!has_pk)
        opts.env.emplace_back("CCPKPATH", dir + "/pk/dpi$d");
    if (!has_hz)
        opts.env.emplace_back("CCHZPATH", dir + "/hz");
    opts.cwd = dir;
    std::vector<std::string> argv{molveran_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("in.dvi");
    argv.push_back("out.dvi");
    conversion c;
    c.run = run_process(argv, opts);
    if (file_exists(dir + "/out.dvi"))
        c.out = read_bytes(dir + "/out.dvi");
    c.trace = dvi_trace(c.out);
    return c;
}

std::string judge_dvi(const std::string& dir, const std::string& dvi_path)
{
    dvi_bytes dvi = read_bytes(dvi_path);
    std::string links = dvi_check_links(dvi);
    if (!links.empty())
        return "links: " + links;
    std::vector<dvi_command> commands;
    dvi_parse(dvi, &commands);
    std::vector<std::string> names;
    // The seven-character prefix matches whatever follows it. A font defined more than once only
    // has the same file written again.
    for (const dvi_command& c : commands)
        if (c.name.compare(0, 7, "fnt_def") == 0)
            names.push_back(c.text);
    std::string tfm_dir = dir + "/tfm";
    mkdir(tfm_dir.c_str(), 0777);
    make_test_tfms(tfm_dir, names);
    // The empty element after the colon stands for the default search path, tried after the files
    // made here.
    return dvitype_complaints(dvi_path, tfm_dir + ":");
}
