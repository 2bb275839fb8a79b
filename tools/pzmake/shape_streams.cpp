// shape_streams: the outlines are shared out one at a time through an atomic
// counter, so that a few complex characters do not hold up one thread; each
// result goes to its own slot. Every step is a pure function of its outline.
#include "shape_streams.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "contour_union.h"
#include "outline_inset.h"
#include "outline_stream.h"

namespace {

constexpr unsigned MAX_THREADS = 8;

// Insets the outline; contours that touch are moved into each other and merged
// again. Should that merge fail, the seams stay where they are instead.
void thin_strokes(outline& shape, double inset) {
    if (!(inset > 0)) return;
    const outline before = shape;
    if (!inset_outline(shape, inset, true)) return;
    if (remove_overlaps(shape) != UNION_FAILED) return;
    shape = before;
    inset_outline(shape, inset, false);
}

shape_result one_shape(outline& shape, double inset) {
    shape_result r;
    if (!shape.empty()) {
        const union_result u = remove_overlaps(shape);
        r.merged = u == UNION_MERGED;
        r.unresolved = u == UNION_FAILED;
        if (!r.unresolved) thin_strokes(shape, inset);
    }
    r.stream = outline_stream(shape);
    return r;
}

}  // namespace

std::vector<shape_result> shape_streams(std::vector<outline>& shapes, double inset) {
    std::vector<shape_result> results(shapes.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < shapes.size();) results[i] = one_shape(shapes[i], inset);
    };
    const unsigned threads = std::max(1u, std::min(MAX_THREADS, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; t++) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return results;
}
