// Element streams by their bytes.
#include <gtest/gtest.h>

#include "outline_stream.h"
#include "test_support.h"

namespace {

outline_contour lines(grid_point start, std::vector<grid_point> points) {
    outline_contour c{start, {}};
    for (grid_point p : points) c.segments.push_back({false, {}, {}, p});
    return c;
}

struct stream_case {
    const char* name;
    outline shape;
    std::vector<uint8_t> bytes;
};

class stream_bytes : public testing::TestWithParam<stream_case> {};

TEST_P(stream_bytes, as_expected) { EXPECT_EQ(outline_stream(GetParam().shape), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    shapes, stream_bytes,
    testing::Values(
        stream_case{"empty", {}, {0xFF}},
        // three line points make a run; the last line back to the start is implied
        stream_case{"square",
                    {lines({10, 20}, {{15, 20}, {15, 25}, {10, 25}, {10, 20}})},
                    {0x00, 10, 20, 0x02, 5, 0, 0, 5, 251, 0, 0, 0, 0xFF, 0xFF}},
        // two line points stay single points; coordinates round to the grid
        stream_case{"triangle_rounded",
                    {lines({10.4, 19.6}, {{14.5, 20.2}, {10.2, 24.7}})},
                    {0x00, 10, 20, 0x01, 5, 0, 0x01, 251, 5, 0xFF, 0xFF}},
        // points off the grid are clamped to 0..255
        stream_case{"clamped",
                    {lines({-3, 300}, {{40, 300}, {40, 250}})},
                    {0x00, 0, 255, 0x01, 40, 0, 0x01, 0, 251, 0xFF, 0xFF}},
        // a curve: its three points as steps from the pen
        stream_case{"curve",
                    {{{100, 100}, {{false, {}, {}, {110, 100}}, {true, {120, 100}, {130, 110}, {130, 120}}}}},
                    {0x00, 100, 100, 0x01, 10, 0, 0x03, 10, 0, 10, 10, 0, 10, 0xFF, 0xFF}},
        // repeated points are left out, a contour that rounds to one point is dropped
        stream_case{"degenerate",
                    {lines({50.2, 50.2}, {{49.9, 50.1}, {50.3, 49.8}}),
                     lines({1, 1}, {{1, 1}, {3, 1}, {3, 1}, {3, 4}})},
                    {0x00, 1, 1, 0x01, 2, 0, 0x01, 0, 3, 0xFF, 0xFF}}),
    [](const testing::TestParamInfo<stream_case>& info) { return info.param.name; });

}  // namespace
