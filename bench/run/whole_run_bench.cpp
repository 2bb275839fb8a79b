// whole_run_bench: molveran on a 20-page document with 3000 distinct Chinese
// characters (24 PK files), with the run split into the DVI passes (molveran
// -f) and the PK generation (the whole run minus the -f run), on one thread,
// on two and on one per processor (-j), and the PK generation compared with
// TeX Live's ttf2pk making PK fonts of the same characters from the same
// TrueType font at the same size (10 points), one ttf2pk run per subfont of
// 128 characters, one after another, as mktexpk calls it.
//
//   whole_run_bench [--reps N] [--dpi 300,600,1200] [--chars N] [--keep]
//
// Every figure is the fastest of N runs (default 9) of wall-clock time, the
// least disturbed by other work on the machine; the runs of the different
// thread counts and of ttf2pk take turns, so that the load falls on all alike.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dvi_document.h"
#include "gb_map.h"

namespace fs = std::filesystem;

namespace {

const int PAGES = 20;
int DISTINCT = 3000;              // level-1 characters from row 16 on (--chars)
const int FIRST_INDEX = 15 * 94;  // row 16, cell 1
const int SUBFONT = 128;          // characters per PK font, for both programs

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "whole_run_bench: %s\n", message.c_str());
    std::exit(1);
}

using environment = std::vector<std::pair<std::string, std::string>>;

// Processor seconds (user and system) of the last timed_run.
double last_cpu = 0;

// Runs a program with its output sent to `log`; returns the wall-clock seconds, or fails.
double timed_run(const std::vector<std::string>& argv, const environment& env, const std::string& dir,
                 const std::string& log)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    last_cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        fail(argv[0] + " failed (status " + std::to_string(status) + "):\n" + text.str());
    }
    return seconds;
}

double fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

uint32_t unicode_of(int index)
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t;
        std::string error;
        if (!gb_unicode_table(t, error))
            fail(error);
        return t;
    }();
    if (index < 0 || size_t(index) >= table.size() || table[size_t(index)] == 0)
        fail("GB 2312 index " + std::to_string(index) + " has no Unicode character");
    return table[size_t(index)];
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        fail("cannot write " + path);
}

// Number and total size of the files in `dir` named prefix...suffix.
size_t pk_files(const std::string& dir, const std::string& prefix, const std::string& suffix, uintmax_t* bytes)
{
    size_t n = 0;
    *bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            n++;
            *bytes += e.file_size();
        }
    }
    return n;
}

struct options {
    int reps = 9;
    int chars = 3000;
    std::vector<int> dpis = {300, 600, 1200};
    bool keep = false;
};

options parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) {
            o.reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dpi" && i + 1 < argc) {
            o.dpis.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                o.dpis.push_back(std::atoi(item.c_str()));
        } else if (a == "--chars" && i + 1 < argc) {
            o.chars = std::max(1, std::min(3755, std::atoi(argv[++i])));
        } else if (a == "--keep") {
            o.keep = true;
        } else {
            fail("usage: whole_run_bench [--reps N] [--dpi 300,600,1200] [--chars N] [--keep]");
        }
    }
    return o;
}

// The characters of the document: 1000 level-1 indices from row 16 on.
std::vector<int> document_chars()
{
    std::vector<int> chars;
    for (int i = 0; i < DISTINCT; i++)
        chars.push_back(FIRST_INDEX + i);
    return chars;
}

// ttf2pk's subfont definition: subfont NN holds characters 128 NN .. 128 NN + 127;
// subfont 99 holds the first character alone (its run is ttf2pk's fixed cost).
std::string subfont_definition(const std::vector<int>& chars)
{
    std::ostringstream sfd;
    for (size_t i = 0; i < chars.size(); i++) {
        if (i % SUBFONT == 0)
            sfd << (i ? "\n" : "") << (i / SUBFONT < 10 ? "0" : "") << i / SUBFONT << " 0:";
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%04X", unicode_of(chars[i]));
        sfd << hex;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", unicode_of(chars[0]));
    sfd << "\n99 0: " << hex << "\n";
    return sfd.str();
}

}  // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    DISTINCT = o.chars;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const std::string ttf = MOLVERAN_UMING;
    if (ttf.empty() || !fs::exists(ttf))
        fail("the TrueType font uming.ttc is missing (fonts-arphic-uming)");
    char pattern[] = "/tmp/molveran-bench-XXXXXX";
    if (!mkdtemp(pattern))
        fail("mkdtemp failed");
    const std::string work = pattern;
    const std::string log = work + "/log";
    const std::vector<int> chars = document_chars();

    // The document and the glyph font (rows 16 to 55 of uming, version 1).
    write_text(work + "/in.dvi", chinese_document(chars, PAGES));
    fs::create_directories(work + "/fonts");
    timed_run({MOLVERAN_PZMAKE, "-q", "-v", "1", "-r", "16-55", ttf, work + "/fonts/ming.pz"}, {}, work, log);
    write_text(work + "/fonts/ccfonts.def", "ming.pz 1.0\nming.pz 1.0\nming.pz 1.0\n");

    // ttf2pk's subfonts: TFMs from ttf2tfm, and the map line.
    const std::string t2p = work + "/ttf2pk";
    fs::create_directories(t2p);
    write_text(t2p + "/bench.sfd", subfont_definition(chars));
    const std::string ttf_dir = fs::path(ttf).parent_path().string();
    const std::string ttf_name = fs::path(ttf).filename().string();
    const environment t2p_env = {{"TTFONTS", ttf_dir + ":"},      {"TFMFONTS", ".:"},
                                 {"SFDFONTS", ".:"},              {"TTF2PKINPUTS", ".:"},
                                 {"TEXFONTMAPS", ".:"},           {"MKTEXPK", "0"}};
    timed_run({"ttf2tfm", ttf_name, "-q", "-P", "3", "-E", "1", "umg@bench@"}, t2p_env, t2p, log);
    write_text(t2p + "/ttfonts.map", "umg@bench@ " + ttf_name + " Pid=3 Eid=1\n");
    const int subfonts = (DISTINCT + SUBFONT - 1) / SUBFONT;

    const environment mv_env = {{"CCHZPATH", work + "/fonts"}, {"CCPKPATH", work + "/pk/dpi$d"}};
    const std::vector<int> jobs = {1, 2, cores};
    std::printf("molveran whole run: %d pages, %d Chinese characters set, %d distinct, %d PK fonts; "
                "%d processors; fastest of %d runs\n\n",
                PAGES, PAGES * DOC_LINES * DOC_LINE_CHARS, DISTINCT, subfonts, cores, o.reps);
    std::printf("      | molveran: DVI passes, PK generation with -j1, -j2, -j%-3d  | ttf2pk, %d runs  | "
                "-j%d / ttf2pk   | -j2 / -j1\n",
                cores, subfonts, cores);
    std::printf("  dpi |  DVI s   PK s -j1  PK s -j2  PK s -j%-3d glyphs/s -j%-3d|  PK s  glyphs/s | "
                "ratio less start |\n",
                cores, cores);
    for (int dpi : o.dpis) {
        const std::string r = "-r" + std::to_string(dpi);
        std::vector<double> passes, reference, start_up;
        std::vector<std::vector<double>> whole(jobs.size()), cpu(jobs.size());
        std::vector<double> passes_cpu;
        std::vector<uintmax_t> bytes_of_jobs(jobs.size());
        for (int k = 0; k < o.reps; k++) {
            passes.push_back(timed_run({MOLVERAN_EXE, "-q", "-y", "-f", r, "in.dvi", "out.dvi"}, mv_env, work, log));
            passes_cpu.push_back(last_cpu);
            for (size_t i = 0; i < jobs.size(); i++) {
                const std::string j = "-j" + std::to_string(jobs[i]);
                whole[i].push_back(timed_run({MOLVERAN_EXE, "-q", "-y", j, r, "in.dvi", "out.dvi"}, mv_env, work, log));
                cpu[i].push_back(last_cpu);
                pk_files(work + "/pk/dpi888", "tmp", ".pk", &bytes_of_jobs[i]);
            }
            double t = 0;
            for (int s = 0; s < subfonts; s++) {
                char name[16];
                std::snprintf(name, sizeof name, "umg%02d", s);
                t += timed_run({"ttf2pk", "-q", name, std::to_string(dpi)}, t2p_env, t2p, log);
            }
            reference.push_back(t);
            start_up.push_back(timed_run({"ttf2pk", "-q", "umg99", std::to_string(dpi)}, t2p_env, t2p, log));
        }
        uintmax_t pk_bytes = 0, ref_bytes = 0;
        const size_t ours_files = pk_files(work + "/pk/dpi888", "tmp", ".pk", &pk_bytes);
        const size_t ref_files = pk_files(t2p, "umg", "." + std::to_string(dpi) + "pk", &ref_bytes);
        if (ours_files != static_cast<size_t>(subfonts) || ref_files < static_cast<size_t>(subfonts))
            fail("expected " + std::to_string(subfonts) + " PK files from each program, got " +
                 std::to_string(ours_files) + " and " + std::to_string(ref_files));
        for (uintmax_t b : bytes_of_jobs)
            if (b != pk_bytes)
                fail("the PK files differ in size between thread counts");
        const double t_passes = fastest(passes), t_ref = fastest(reference), t_start = fastest(start_up);
        std::vector<double> t_pk;
        for (const std::vector<double>& w : whole)
            t_pk.push_back(fastest(w) - t_passes);
        const double ours = DISTINCT / t_pk.back(), theirs = DISTINCT / t_ref;
        const double theirs_drawing = DISTINCT / (t_ref - subfonts * t_start);
        std::printf("%5d | %6.4f %9.4f %9.4f %9.4f %9.0f      | %6.3f %8.0f | %5.1fx %7.1fx | %5.2fx\n", dpi,
                    t_passes, t_pk[0], t_pk[1], t_pk[2], ours, t_ref, theirs, ours / theirs, ours / theirs_drawing,
                    t_pk[0] / t_pk[1]);
        // Processors the PK generation kept busy, on average: its processor time
        // over its wall-clock time (fastest runs); a loaded machine gives less.
        std::printf("      | processors busy:  -j1 %.2f  -j2 %.2f  -j%d %.2f%*s| PK bytes %ju\n",
                    (fastest(cpu[0]) - fastest(passes_cpu)) / t_pk[0], (fastest(cpu[1]) - fastest(passes_cpu)) / t_pk[1],
                    cores, (fastest(cpu[2]) - fastest(passes_cpu)) / t_pk[2], 16, "", ref_bytes);
        std::printf("      | PK bytes %-50ju |\n", pk_bytes);
    }
    if (o.keep) {
        std::printf("\nkept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
    return 0;
}
