// shape_streams: the outlines are shared out one at a time through an atomic
// counter, so that a few complex characters do not hold up one thread; each
// result goes to its own slot. Every step is a pure function of its outline
// (and of the glyph, for the piece check), so the thread count changes nothing.
#include "shape_streams.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "bitmap_compare.h"
#include "contour_union.h"
#include "outline_gaps.h"
#include "outline_inset.h"
#include "outline_stream.h"
#include "piece_check.h"

namespace {

constexpr unsigned MAX_THREADS = 8;

// The insets the piece check tries after the one asked for, in this order, as
// parts of it; seams of touching contours are pushed together, or left where
// they are (push_seams false).
struct inset_try {
    double part;      // of the inset asked for
    bool push_seams;
};
constexpr inset_try INSET_TRIES[] = {{1.0, true},  {1.0, false}, {0.75, true}, {1.25, true},
                                     {0.5, true},  {1.5, true},  {0.25, true}, {0.0, true},
                                     {2.0, true},  {2.5, true},  {3.0, true},  {0.5, false}};

// Insets the outline; contours that touch are moved into each other and merged
// again. Should that merge fail, the seams stay where they are instead.
void thin_strokes(outline& shape, double inset, bool push_seams) {
    if (!(inset > 0)) return;
    const outline before = shape;
    if (!inset_outline(shape, inset, push_seams)) return;
    if (remove_overlaps(shape) != UNION_FAILED) return;
    shape = before;
    inset_outline(shape, inset, false);
}

std::vector<uint8_t> thinned_stream(const outline& merged, double inset, bool push_seams) {
    outline shape = merged;
    thin_strokes(shape, inset, push_seams);
    return outline_stream(shape);
}

// Reaches (grid units) at which points near another contour are moved apart
// or together, tried in this order after every inset.
constexpr double GAP_REACHES[] = {1.5, 2.5, 3.5};

// The outline with the near points of separate contours moved apart or
// together (and merged again), then inset; empty when nothing moved or the
// merge failed. The nudge comes first: the inset itself joins contours that
// nearly touch.
outline nudged(const outline& merged, double inset, double reach, bool apart) {
    outline shape = merged;
    if (!nudge_near_points(shape, reach, apart)) return {};
    if (!apart && remove_overlaps(shape) == UNION_FAILED) return {};
    thin_strokes(shape, inset, true);
    return shape;
}

// A try other than the inset asked for must keep the character's shape: at
// least this tolerant F1 against FreeType's rendering, and an IoU at most
// SHAPE_IOU_LOSS below that of the inset asked for.
constexpr double SHAPE_F1 = 0.995;
constexpr double SHAPE_IOU_LOSS = 0.05;

// The search for one character: FreeType's pieces, the best stream so far.
struct piece_search {
    piece_checker& checker;
    shape_result& r;
    int want;           // FreeType's pieces
    int best_got = -1;  // the driver's pieces of r.stream; -1 none yet
    double asked_iou = 0;
};

// Keeps stream in r when its pieces come nearer FreeType's than the best so
// far (and, for another try, the shape holds); true when they match.
bool try_stream(piece_search& s, std::vector<uint8_t> stream, bool other) {
    const int got = stream_pieces(s.checker, stream);
    if (got < 0) return false;
    const bool match = pieces_match(got, s.want);
    if (!other && match) {
        s.r.stream = std::move(stream);
        return true;
    }
    // Scores only where a search follows or goes on: they cost more than the pieces.
    const match_scores m = rendering_scores(s.checker);
    if (!other) {
        s.asked_iou = m.iou;
    } else if (m.tolerant_f1 < SHAPE_F1 || m.iou < s.asked_iou - SHAPE_IOU_LOSS) {
        return false;
    }
    if (s.best_got < 0 || std::abs(got - s.want) < std::abs(s.best_got - s.want)) {
        s.best_got = got;
        s.r.other_inset = other;
        s.r.stream = std::move(stream);
    }
    return match;
}

// The stream whose pieces come nearest FreeType's: the first try that matches,
// else the first of the closest. Insets first; then, where the driver still
// joins strokes that FreeType parts (or parts what it joins), the near points
// of separate contours moved apart (or together).
void match_pieces(const outline& merged, unsigned glyph, double inset, piece_checker& checker, shape_result& r) {
    piece_search s{checker, r, reference_pieces(checker, glyph)};
    if (s.want < 0) return;
    for (const inset_try& t : INSET_TRIES) {
        const bool asked = &t == INSET_TRIES;
        std::vector<uint8_t> stream = asked ? r.stream : thinned_stream(merged, inset * t.part, t.push_seams);
        if (try_stream(s, std::move(stream), !asked)) return;
    }
    if (s.best_got >= 0) {
        const bool apart = s.best_got < s.want;
        for (double reach : GAP_REACHES) {
            const outline shape = nudged(merged, inset, reach, apart);
            if (!shape.empty() && try_stream(s, outline_stream(shape), true)) return;
        }
    }
    r.pieces_off = true;
}

shape_result one_shape(outline& shape, unsigned glyph, const shape_options& o, piece_checker* checker) {
    shape_result r;
    if (shape.empty()) {
        r.stream = outline_stream(shape);
        return r;
    }
    const union_result u = remove_overlaps(shape);
    r.merged = u == UNION_MERGED;
    r.unresolved = u == UNION_FAILED;
    if (!r.unresolved && o.embolden > 0) {
        // Corners may come to overlap; should that merge fail, the outline stays regular.
        const outline regular = shape;
        embolden_outline(shape, o.embolden);
        if (remove_overlaps(shape) == UNION_FAILED) shape = regular;
    }
    if (o.keep_bold) r.bold = shape;
    if (r.unresolved || !(o.inset > 0)) {
        r.stream = outline_stream(shape);
        return r;
    }
    r.stream = thinned_stream(shape, o.inset, true);
    if (checker && glyph != 0) match_pieces(shape, glyph, o.inset, *checker, r);
    return r;
}

}  // namespace

bool shape_streams(std::vector<outline>& shapes, const std::vector<unsigned>& glyphs,
                   const shape_options& options, std::vector<shape_result>& results, std::string& error) {
    results.assign(shapes.size(), shape_result{});
    const unsigned threads =
        options.threads ? options.threads : std::max(1u, std::min(MAX_THREADS, std::thread::hardware_concurrency()));
    const bool check = options.check_size > 0 && options.inset > 0;
    std::vector<piece_checker> checkers(check ? threads : 0);
    bool ready = true;
    for (piece_checker& c : checkers) c.embolden = options.embolden;
    for (piece_checker& c : checkers)
        if (ready && !piece_checker_open(c, options.source, options.face_index, options.em_top, options.check_size, error))
            ready = false;
    if (ready) {
        std::atomic<size_t> next{0};
        auto work = [&](unsigned t) {
            piece_checker* checker = check ? &checkers[t] : nullptr;
            for (size_t i; (i = next++) < shapes.size();)
                results[i] = one_shape(shapes[i], i < glyphs.size() ? glyphs[i] : 0, options, checker);
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; t++) pool.emplace_back(work, t);
        work(0);
        for (std::thread& t : pool) t.join();
    }
    for (piece_checker& c : checkers) piece_checker_close(c);
    return ready;
}
