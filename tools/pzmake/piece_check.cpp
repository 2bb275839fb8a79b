// piece_check: the candidate stream is written as the one character of a
// version-1 file and read back through a driver of the checker's own, exactly
// as molveran would render it from the real file (whose version changes how
// the stream is stored, not the stream).
#include "piece_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bitmap_compare.h"
#include "glyph_bitmap.h"
#include "pz_write.h"
#include "stream_code.h"

namespace {

bool make_scratch(std::string& path, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/pzmake-check-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = "cannot create a scratch file \"" + name + "\" for the piece check: " + std::strerror(errno) +
                " (set TMPDIR, or turn the check off with --piece-size 0)";
        return false;
    }
    close(fd);
    path = buffer.data();
    return true;
}

}  // namespace

bool piece_checker_open(piece_checker& c, const std::string& source, int face_index, double em_top, int size,
                        std::string& error) {
    c.size = size;
    if (!source_open(c.font, source, face_index, error)) return false;
    c.font.em_top = em_top;
    if (make_scratch(c.scratch, error)) return true;
    source_close(c.font);
    return false;
}

void piece_checker_close(piece_checker& c) {
    driver_close(c.pz);
    if (!c.scratch.empty()) std::remove(c.scratch.c_str());
    c.scratch.clear();
    source_close(c.font);
}

int reference_pieces(piece_checker& c, unsigned glyph) {
    if (!reference_rows(c.font, glyph, c.size, c.size, c.reference, c.embolden)) return -1;
    return packed_pieces(c.reference.data(), c.size, c.size);
}

int stream_pieces(piece_checker& c, const std::vector<uint8_t>& stream) {
    pz_layout layout;
    layout.version = 1;
    layout.chars.resize(1);
    layout.chars[0].bytes = stream;
    scramble_stream(layout.chars[0].bytes, 0);
    std::vector<uint8_t> bytes;
    int record_size = 0;
    std::string error;
    if (!pz_file_bytes(layout, bytes, record_size, error) || !write_whole_file(c.scratch, bytes, error)) return -1;
    // A fresh driver each time: nothing carries over from the character before.
    driver_close(c.pz);
    if (driver_open(c.pz, c.scratch) != 0 || driver_unpack_rows(c.pz, 0, c.size, c.size) != 0) return -1;
    return packed_pieces(c.pz.bitmap.data(), c.size, c.size);
}

match_scores rendering_scores(const piece_checker& c) {
    return compare_bitmaps(from_packed_rows(c.pz.bitmap.data(), c.size, c.size),
                           from_packed_rows(c.reference.data(), c.size, c.size));
}

bool pieces_match(int pieces, int reference) {
    if (reference <= 0) return pieces == reference;
    return std::abs(pieces - reference) / double(reference) <= 0.03;
}
