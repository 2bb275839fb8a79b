// pk_run: the PK generation run.
//
// used_chars is sorted by kind first, so each glyph font file is opened once
// per glyph maker. Record j becomes character j % 128 of PK file j / 128,
// exactly as the second pass wrote it into the DVI file.
//
// The PK files are independent of each other: glyph makers (pk_glyphs), each
// with its own driver and buffers, make the packets of whole files, on as many
// threads as -j asks. The main thread alone prints and writes: it takes the
// files in order, and for each record prints the counter, begins the file,
// reports the slice's failure at the record where it happened, and writes the
// packet, in the order a single thread does all this. So every byte written and
// every message is the same whatever the number of threads, and the first
// failure in the order of the records is the one reported. With one thread the
// main thread makes each file itself just before writing it.
//
// Threads take the next file to make under a lock and mark the slice made
// under it; between, in the glyph loop, there is none. The files in the making
// or made and not yet written stay within a window of two per thread, so that
// at most that many slices are held in memory; a thread waits only when the
// window is full, and the main thread only when the next file is not made.
#include "pk/pk_run.h"

#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/host.h"
#include "base/molveran.h"
#include "base/reports.h"
#include "base/signals.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "pk/catalogue.h"
#include "pk/glyph_sources.h"
#include "pk/pk_glyphs.h"
#include "pk/pk_write.h"

// One thread and its glyph maker.
struct pk_worker {
    glyph_maker maker;      // its driver and buffers
    std::thread thread;     // the thread, not joinable with one thread
};

// Slices in the making or made and not yet written, per thread.
constexpr int SLICES_PER_THREAD = 2;

// Generation state, kept here so that a failure can clean up after the run.
static struct {
    int started;                    // begin_pk_files has begun on a file with Chinese [0]
    std::string map_name;           // the map file beside the PK files, "" none [""]
    int files_done;                 // PK files 0 .. files_done - 1 are complete [0]
    std::vector<pk_metrics> fonts;  // per generated font, what its PK file holds (without
                                    // rasters); filled when the file is complete [empty]
    glyph_scales scales;            // the factors of the run
    std::vector<pk_worker>* workers;// the glyph makers, or nullptr [nullptr]
    std::vector<pk_slice>* slices;  // the window: file n in slot n % its size, or nullptr
    std::vector<char>* ready;       // slot made and not yet written (under the lock)
    int next_file;                  // the next file a thread takes (under the lock)
    int written;                    // files written so far (under the lock)
    std::atomic<bool> stop;         // the run ends: threads give up [false]
    std::mutex lock;                // guards next_file, written, ready
    std::condition_variable made;   // the main thread waits here for the next file
    std::condition_variable room;   // threads wait here for a free slot
    glyph_maker own;                // the main thread's maker for slices made again
    bool own_started;               // own is started [false]
    fontdrv_carry carry;            // what the last glyph written left in its driver
} gen;

// The processors this process may run on.
int pk_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// -j, or the processors; never more threads than files.
static int thread_count()
{
    int n = options.threads > 0 ? options.threads : pk_processors();
    return n < dvi_chars.pk_font_count ? n : dvi_chars.pk_font_count;
}

static size_t slot_of(int file_no)
{
    return static_cast<size_t>(file_no) % gen.slices->size();
}

// A thread: takes the next file while the window has room for it, makes it
// and marks it made, until there are no more files or the run stops. It waits
// only for room, not for its file to be written.
static void worker_loop(pk_worker* w)
{
    const int window = static_cast<int>(gen.slices->size());
    for (;;) {
        int file_no;
        {
            std::unique_lock<std::mutex> hold(gen.lock);
            gen.room.wait(hold, [window] { return gen.stop.load() || gen.next_file < gen.written + window; });
            if (gen.stop.load() || gen.next_file >= dvi_chars.pk_font_count)
                return;
            file_no = gen.next_file++;
        }
        pk_slice& s = (*gen.slices)[slot_of(file_no)];
        s.file_no = file_no;
        make_slice(w->maker, gen.scales, s, gen.stop);
        bool wanted;
        {
            std::lock_guard<std::mutex> hold(gen.lock);
            (*gen.ready)[slot_of(file_no)] = 1;
            wanted = file_no == gen.written;
        }
        if (wanted)
            gen.made.notify_one();
    }
}

// Ends the threads and releases the makers and the window.
static void stop_workers()
{
    if (gen.workers == nullptr)
        return;
    {
        std::lock_guard<std::mutex> hold(gen.lock);
        gen.stop = true;
    }
    gen.room.notify_all();
    for (pk_worker& w : *gen.workers) {
        if (w.thread.joinable())
            w.thread.join();
        glyph_maker_stop(w.maker);
    }
    delete gen.workers;
    delete gen.slices;
    delete gen.ready;
    gen.workers = nullptr;
    gen.slices = nullptr;
    gen.ready = nullptr;
    gen.stop = false;
    if (gen.own_started)
        glyph_maker_stop(gen.own);
    gen.own_started = false;
}

// Makers for n threads and a window of slices, started; with n > 1 their
// threads run, created with the clean-up signals blocked so that they never
// take one.
static void start_workers(int n)
{
    const size_t window = n == 1 ? 1 : static_cast<size_t>(SLICES_PER_THREAD * n);
    gen.workers = new (std::nothrow) std::vector<pk_worker>();
    gen.slices = new (std::nothrow) std::vector<pk_slice>();
    gen.ready = new (std::nothrow) std::vector<char>();
    bool ok = gen.workers != nullptr && gen.slices != nullptr && gen.ready != nullptr;
    try {
        if (ok) {
            gen.workers->resize(static_cast<size_t>(n));
            gen.slices->resize(window);
            gen.ready->assign(window, 0);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    for (size_t i = 0; ok && i < gen.workers->size(); i++)
        ok = glyph_maker_start((*gen.workers)[i].maker);
    if (!ok)
        fatal("Insufficient memory!");
    gen.next_file = 0;
    gen.written = 0;
    if (n == 1)
        return;
    signals_block_in_thread();  // the threads start with them blocked
    try {
        for (pk_worker& w : *gen.workers)
            w.thread = std::thread(worker_loop, &w);
    } catch (const std::system_error&) {
        ok = false;
    }
    signals_unblock_in_thread();
    if (!ok)
        fatal("Cannot start the threads of the PK generation!");
}

// The slice of file n: made here with one thread; otherwise the one a thread
// has made, once it is ready.
static pk_slice& slice_of(int n)
{
    pk_slice& s = (*gen.slices)[slot_of(n)];
    if (gen.workers->size() == 1) {
        s.file_no = n;
        make_slice((*gen.workers)[0].maker, gen.scales, s, gen.stop);
        return s;
    }
    std::unique_lock<std::mutex> hold(gen.lock);
    gen.made.wait(hold, [n] { return (*gen.ready)[slot_of(n)] != 0; });
    return s;
}

// Makes a slice again in the main thread, from what the glyph before its
// first left, when its first glyph turned out to depend on it.
static void make_again(pk_slice& s)
{
    if (!gen.own_started) {
        gen.own_started = true;
        if (!glyph_maker_start(gen.own))
            fatal("Insufficient memory!");
    }
    fontdrv_set_carry(*gen.own.driver, gen.carry);
    gen.own.carry_for = s.file_no * PK_FILE_RECORDS;
    make_slice(gen.own, gen.scales, s, gen.stop);
}

// Frees the slot of file n for a thread.
static void slice_written(int n)
{
    if (gen.workers->size() == 1)
        return;
    {
        std::lock_guard<std::mutex> hold(gen.lock);
        (*gen.ready)[slot_of(n)] = 0;
        gen.written = n + 1;
    }
    gen.room.notify_one();
}

// Prints, begins, fails and writes record by record, as one thread would.
static void write_slice(const pk_slice& s)
{
    pk_metrics& record = gen.fonts[static_cast<size_t>(s.file_no)];
    size_t next_empty = 0;
    for (int32_t j = s.first; j < s.end; j++) {
        if (!options.quiet)
            fprintf(stderr, "%-6ld\b\b\b\b\b\b", (long)j);
        if (j == s.failed_at && s.failed_early)
            fatal(s.message);
        if (j == s.first)
            pk_begin(s.file_no, &record);
        if (j == s.failed_at)
            fatal(s.message);
        size_t from = j == s.first ? 0 : s.ends[static_cast<size_t>(j - s.first - 1)];
        pk_write_packets(s.packets.data() + from, s.ends[static_cast<size_t>(j - s.first)] - from);
        if (next_empty < s.empty.size() && s.empty[next_empty] == j) {
            next_empty++;
            const used_char& r = dvi_chars.used_chars[j];
            report_empty_glyph(r.kind, r.code, glyph_source_name(glyph_source(r)));
        }
    }
    // The counter's line ends after the last record; a file of 128 was ended
    // before that, a shorter last one after it.
    bool full = s.end - s.first == PK_FILE_RECORDS;
    if (s.end == dvi_chars.used_count && !full && !options.quiet)
        fputs("\n", stderr);
    pk_end();
    record.chars.assign(s.sizes.begin(), s.sizes.end());
    gen.files_done++;
    signals_pk_finished(gen.files_done);
}

void reset_pk_run()
{
    stop_workers();
    gen.started = 0;
    gen.map_name.clear();
    gen.files_done = 0;
    std::vector<pk_metrics>().swap(gen.fonts);
    gen.carry = fontdrv_carry{};
}

// Removes `name` unless it is the input or the output file.
static void remove_unless_kept(const std::string& name)
{
    if (!name.empty() && !host_same_file(name.c_str(), options.infile)
        && !host_same_file(name.c_str(), options.outfile))
        host_remove_file(name.c_str());
}

void abandon_pk_files()
{
    stop_workers();
    pk_discard_file();
    signals_forget_pk_names();
    if (!gen.started)
        return;
    char name[256];
    for (int i = gen.files_done; i < dvi_chars.pk_font_count; i++) {
        if (!pk_file_name(i, name, sizeof name))
            continue;
        std::string pk = name;
        remove_unless_kept(pk);
        std::string stem = pk.substr(0, pk.size() - 3);  // without ".pk"
        remove_unless_kept(stem + ".tfm");
        remove_unless_kept(stem + ".pfb");
        size_t slash = stem.find_last_of("/\\");
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        remove_unless_kept(stem.substr(0, base) + "vf/" + stem.substr(base) + ".vf");
    }
    if (gen.files_done < dvi_chars.pk_font_count)
        remove_unless_kept(gen.map_name);
}

const pk_metrics* generated_pk_font(int font_no)
{
    if (font_no < 0 || font_no >= gen.files_done || static_cast<size_t>(font_no) >= gen.fonts.size())
        return nullptr;
    return &gen.fonts[static_cast<size_t>(font_no)];
}

void begin_pk_files(const char* map_name)
{
    if (dvi_chars.pk_font_count == 0)
        return;
    gen.started = 1;
    gen.map_name = map_name;
    char first_name[256];
    if (pk_file_name(0, first_name, sizeof first_name))
        signals_watch_pk_names(first_name, 0, dvi_chars.pk_font_count, map_name);
}

void make_pk_fonts()
{
    if (dvi_chars.pk_font_count == 0)
        return;
    if (!gen.started)
        begin_pk_files("");
    read_catalogue();
    read_wide_catalogue();
    gen.fonts.assign(static_cast<size_t>(dvi_chars.pk_font_count), pk_metrics{});
    gen.scales.x_factor = dvi_inches_per_unit() * options.dpix * 0.001 * options.mag;
    gen.scales.y_factor = 1.3195991648073198e-08 * options.dpiy * 0.001 * options.mag;
    start_workers(thread_count());
    for (int n = 0; n < dvi_chars.pk_font_count; n++) {
        pk_slice& s = slice_of(n);
        if (s.needs_start)
            make_again(s);
        write_slice(s);
        gen.carry = s.carry_end;
        slice_written(n);
    }
    stop_workers();
    if (dvi_chars.used_count % PK_FILE_RECORDS == 0 && !options.quiet)
        fputs("\n", stderr);
    signals_forget_pk_names();
}
