// Service FD_OUTLINE: a character's contours in design units, from the same
// decoding that feeds the rasterizer. The fill of the elements it returns
// (even-odd, at pixel centres) covers what the driver's own bitmap covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver_session.h"
#include "pz_writer.h"

namespace {

constexpr int GRID = 256;

// Element streams on a 256 grid, written with absolute targets: the builder
// works out the pen steps (mod 256) that the format stores.
struct stream_builder {
    bytes out;
    int pen_x = 0, pen_y = 0;

    void pair(int x, int y)
    {
        out.push_back(static_cast<uint8_t>((x - pen_x + GRID) % GRID));
        out.push_back(static_cast<uint8_t>((y - pen_y + GRID) % GRID));
        pen_x = x;
        pen_y = y;
    }
    stream_builder& absolute(int x, int y)
    {
        out.push_back(0x00);
        pen_x = pen_y = 0;
        pair(x, y);
        return *this;
    }
    stream_builder& relative(int x, int y)
    {
        out.push_back(0x01);
        pair(x, y);
        return *this;
    }
    stream_builder& curve(int x1, int y1, int x2, int y2, int x3, int y3)
    {
        out.push_back(0x03);
        pair(x1, y1);
        pair(x2, y2);
        pair(x3, y3);
        return *this;
    }
    stream_builder& end()
    {
        out.push_back(0xFF);
        return *this;
    }
};

// A closed circle of four curves about (cx, cy), starting at its right end.
void circle(stream_builder& b, int cx, int cy, int r, bool clockwise)
{
    const int k = static_cast<int>(std::lround(r * 0.5523));
    int s = clockwise ? 1 : -1;
    b.absolute(cx + r, cy);
    b.curve(cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r);
    b.curve(cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy);
    b.curve(cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r);
    b.curve(cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy);
    b.end();
}

bytes ring()
{
    stream_builder b;
    circle(b, 128, 128, 110, true);
    circle(b, 128, 128, 60, false);
    return b.end().out;
}

bytes crossing_bars()
{
    stream_builder b;
    b.absolute(20, 100).relative(236, 100).relative(236, 150).relative(20, 150).end();
    b.absolute(100, 10).relative(150, 10).relative(150, 246).relative(100, 246).end();
    return b.end().out;
}

bytes leaf()
{
    stream_builder b;
    b.absolute(30, 220).curve(30, 40, 200, 20, 230, 30).curve(220, 120, 160, 230, 30, 220).end();
    return b.end().out;
}

struct session_with_font {
    driver_session s;
    explicit session_with_font(const std::vector<bytes>& streams, int version = 1)
    {
        pz_font font;
        font.version = version;
        for (const bytes& data : streams)
            font.chars.push_back({version == 1 ? scramble(data, static_cast<int>(font.chars.size())) : data});
        font.coded = version == 1;
        EXPECT_EQ(s.open(write_temp(pz_image(font), "outline.pz")), 0);
    }
};

struct outline_result {
    uint16_t status;
    uint32_t count;
    std::vector<fontdrv_element> elements;
};

outline_result outline_of(int char_index, uint32_t room = 4096)
{
    outline_result r;
    r.elements.resize(room);
    fontdrv_request q = make_request(FD_OUTLINE);
    q.char_index = static_cast<int16_t>(char_index);
    q.elements = r.elements.data();
    q.element_room = room;
    r.status = fontdrv_entry(q);
    r.count = q.element_count;
    r.elements.resize(std::min(room, q.element_count));
    return r;
}

// Even-odd fill of the elements, scaled to columns x rows, sampled at pixel
// centres; curves are flattened into 64 steps. `length` receives the length of
// the outline in pixels.
std::vector<uint8_t> fill(const std::vector<fontdrv_element>& elements, int columns, int rows, double& length)
{
    struct edge {
        double x0, y0, x1, y1;
    };
    std::vector<edge> edges;
    double sx = static_cast<double>(columns) / GRID, sy = static_cast<double>(rows) / GRID;
    double start_x = 0, start_y = 0, x = 0, y = 0;
    auto line_to = [&](double nx, double ny) {
        edges.push_back({x * sx, y * sy, nx * sx, ny * sy});
        x = nx;
        y = ny;
    };
    for (const fontdrv_element& e : elements) {
        if (e.kind == FE_MOVE) {
            start_x = x = e.x[0];
            start_y = y = e.y[0];
        } else if (e.kind == FE_LINE) {
            line_to(e.x[0], e.y[0]);
        } else if (e.kind == FE_CURVE) {
            double x0 = x, y0 = y;
            for (int i = 1; i <= 64; i++) {
                double t = i / 64.0, u = 1 - t;
                line_to(u * u * u * x0 + 3 * u * u * t * e.x[0] + 3 * u * t * t * e.x[1] + t * t * t * e.x[2],
                        u * u * u * y0 + 3 * u * u * t * e.y[0] + 3 * u * t * t * e.y[1] + t * t * t * e.y[2]);
            }
        } else {
            line_to(start_x, start_y);
        }
    }
    length = 0;
    for (const edge& g : edges)
        length += std::hypot(g.x1 - g.x0, g.y1 - g.y0);
    std::vector<uint8_t> px(static_cast<size_t>(columns) * rows, 0);
    for (int r = 0; r < rows; r++) {
        double cy = r + 0.5;
        for (int c = 0; c < columns; c++) {
            double cx = c + 0.5;
            int crossings = 0;
            for (const edge& g : edges)
                if ((g.y0 <= cy) != (g.y1 <= cy) && cx < g.x0 + (cy - g.y0) / (g.y1 - g.y0) * (g.x1 - g.x0))
                    crossings++;
            px[static_cast<size_t>(r) * columns + c] = crossings & 1;
        }
    }
    return px;
}

int black(const driver_session& s, int c, int r)
{
    int row_bytes = (s.columns + 7) / 8;
    return s.bitmap[static_cast<size_t>(r) * row_bytes + c / 8] >> (7 - c % 8) & 1;
}

struct area_case {
    const char* name;
    bytes (*stream)();
    int size;
};

class OutlineArea : public testing::TestWithParam<area_case> {};

// The driver sets both end pixels of every span, and the crossing columns
// where contours overlap, so its area exceeds the exact fill by up to about
// half a pixel along the outline; all differing pixels lie along it.
TEST_P(OutlineArea, FillOfTheElementsMatchesTheDriversBitmap)
{
    const area_case& c = GetParam();
    session_with_font f({c.stream()});
    outline_result o = outline_of(0);
    ASSERT_EQ(o.status, 0);
    double length = 0;
    std::vector<uint8_t> mine = fill(o.elements, c.size, c.size, length);
    ASSERT_EQ(f.s.unpack(0, c.size, c.size), 0);
    long a = 0, b = 0, differ = 0;
    for (int r = 0; r < c.size; r++)
        for (int col = 0; col < c.size; col++) {
            int d = black(f.s, col, r), m = mine[static_cast<size_t>(r) * c.size + col];
            a += d;
            b += m;
            differ += d != m;
        }
    ASSERT_GT(b, 0);
    EXPECT_LE(std::labs(a - b), 0.75 * length) << "driver " << a << ", fill " << b << ", outline " << length;
    EXPECT_LE(differ, 1.0 * length) << differ << " pixels differ, outline " << length;
}

const area_case area_cases[] = {
    {"ring_of_curves_with_a_hole", ring, 128},
    {"ring_small", ring, 40},
    {"crossing_bars_overlap_white", crossing_bars, 96},
    {"leaf_of_two_curves", leaf, 200},
};
INSTANTIATE_TEST_SUITE_P(fontdrv, OutlineArea, testing::ValuesIn(area_cases),
                         [](const testing::TestParamInfo<area_case>& i) { return std::string(i.param.name); });

// The elements as the file has them: a contour that opens with a curve starts
// at the current point, where the previous contour left the pen.
TEST(OutlineService, ElementsOfPointsAndCurvesInDesignUnits)
{
    stream_builder b;
    b.absolute(10, 20).relative(15, 20).relative(15, 25).end();
    b.curve(40, 25, 40, 60, 15, 60).end();
    session_with_font f({b.end().out});
    outline_result o = outline_of(0);
    ASSERT_EQ(o.status, 0);
    struct expected_element {
        uint8_t kind;
        int x0, y0, x2, y2;
    };
    const expected_element want[] = {{FE_MOVE, 10, 20, 0, 0}, {FE_LINE, 15, 20, 0, 0}, {FE_LINE, 15, 25, 0, 0},
                                     {FE_CLOSE, 0, 0, 0, 0},  {FE_MOVE, 15, 25, 0, 0}, {FE_CURVE, 40, 25, 15, 60},
                                     {FE_CLOSE, 0, 0, 0, 0}};
    ASSERT_EQ(o.count, std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        EXPECT_EQ(o.elements[i].kind, want[i].kind) << i;
        EXPECT_EQ(o.elements[i].x[0], want[i].x0) << i;
        EXPECT_EQ(o.elements[i].y[0], want[i].y0) << i;
        EXPECT_EQ(o.elements[i].x[2], want[i].x2) << i;
        EXPECT_EQ(o.elements[i].y[2], want[i].y2) << i;
    }
}

TEST(OutlineService, VersionThreeGivesTheSameElements)
{
    session_with_font one({leaf()}, 1);
    outline_result a = outline_of(0);
    session_with_font three({leaf()}, 3);
    outline_result b = outline_of(0);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    ASSERT_EQ(a.count, b.count);
    for (size_t i = 0; i < a.elements.size(); i++)
        EXPECT_EQ(std::memcmp(&a.elements[i], &b.elements[i], sizeof(fontdrv_element)), 0) << i;
}

// A buffer too small: ST_WORK_FULL, the count of the whole character, and the
// first elements stored; nothing is written past the room.
TEST(OutlineService, TooSmallABufferReportsTheCountNeeded)
{
    session_with_font f({ring()});
    uint32_t whole = outline_of(0).count;
    std::vector<fontdrv_element> buffer(4);
    buffer[3].kind = 0xEE;
    fontdrv_request q = make_request(FD_OUTLINE);
    q.elements = buffer.data();
    q.element_room = 3;
    EXPECT_EQ(fontdrv_entry(q), ST_WORK_FULL);
    EXPECT_EQ(q.element_count, whole);
    EXPECT_EQ(buffer[0].kind, FE_MOVE);
    EXPECT_EQ(buffer[3].kind, 0xEE);
}

TEST(OutlineService, RefusesWhatItCannotServe)
{
    fontdrv_request q = make_request(FD_OUTLINE);
    EXPECT_EQ(fontdrv_entry(q), ST_NOT_OPEN) << "no font open";
    {
        session_with_font f({leaf()});
        q.char_index = 1;
        EXPECT_EQ(fontdrv_entry(q), ST_CHAR_RANGE);
        q.char_index = -1;
        EXPECT_EQ(fontdrv_entry(q), ST_CHAR_RANGE);
    }
    pz_font bitmaps;
    bitmaps.version = 0;
    bitmaps.design_width = bitmaps.design_height = 8;
    bitmaps.chars.push_back({bytes{0xFF}, 14});
    driver_session s;
    ASSERT_EQ(s.open(write_temp(pz_image(bitmaps), "bitmap.pz")), 0);
    q.char_index = 0;
    EXPECT_EQ(fontdrv_entry(q), ST_UNSUPPORTED) << "a bitmap font has no outlines";
}

// Data that ends before the final end mark: the elements read, ST_BAD_DATA.
TEST(OutlineService, CutDataIsBadData)
{
    stream_builder b;
    b.absolute(10, 20).relative(30, 20);
    session_with_font f({b.out});
    outline_result o = outline_of(0);
    EXPECT_EQ(o.status, ST_BAD_DATA);
    ASSERT_GE(o.count, 2u);
    EXPECT_EQ(o.elements[0].kind, FE_MOVE);
}

// The pen carries over from one unpack to the next: an outline request between
// two unpacks leaves it where the first left it.
TEST(OutlineService, LeavesThePenOfTheUnpacksAlone)
{
    stream_builder first, second;
    first.absolute(100, 100).relative(200, 100).relative(200, 200).end().end();
    second.pen_x = second.pen_y = 200;
    second.relative(220, 200).relative(220, 240).relative(180, 240).end().end();
    session_with_font f({first.out, second.out});
    ASSERT_EQ(f.s.unpack(0, 64, 64), 0);
    ASSERT_EQ(f.s.unpack(1, 64, 64), 0);
    art plain = f.s.picture();
    ASSERT_EQ(f.s.unpack(0, 64, 64), 0);
    outline_result o = outline_of(0);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(f.s.unpack(1, 64, 64), 0);
    EXPECT_EQ(f.s.picture(), plain);
}

}  // namespace
