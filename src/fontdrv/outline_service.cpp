// outline_service: the element stream of one character, decoded by the same
// decoder that feeds the rasterizer, with the working grid made the design grid
// (a box of the design size), so that its points are design units as they
// stand in the file. A contour that opens with a curve starts at the decoder's
// current point, as the rasterizer takes it.
#include "outline_service.h"

#include "outline_decode.h"
#include "pz_file.h"

// The scaling of an unpack whose box is the design size: every ratio 1.
static void design_scale(driver_state& d)
{
    uint16_t dw = static_cast<uint16_t>(d.design_width), dh = static_cast<uint16_t>(d.design_height);
    d.box_width = d.grid_width = d.scaled_box_width = d.scaled_design_width = dw;
    d.box_height = d.grid_height = d.scaled_box_height = d.scaled_design_height = dh;
    d.design_to_grid_x = d.grid_to_box_x = make_ratio(dw, dw);
    d.design_to_grid_y = d.grid_to_box_y = make_ratio(dh, dh);
}

// The element sink: stores while there is room, counts always.
struct element_sink {
    fontdrv_request* q;
    uint32_t count;
};

static void emit(element_sink& s, uint8_t kind, const grid_point* pts, int n)
{
    if (s.count < s.q->element_room && s.q->elements) {
        fontdrv_element& e = s.q->elements[s.count];
        e = fontdrv_element{};
        e.kind = kind;
        for (int i = 0; i < n; i++) {
            e.x[i] = static_cast<int32_t>(pts[i].x);
            e.y[i] = static_cast<int32_t>(pts[i].y);
        }
    }
    s.count++;
}

// Pulls elements up to the character's final end mark.
static void decode_elements(driver_state& d, element_sink& s)
{
    bool in_contour = false;
    grid_point pts[4];
    for (;;) {
        int kind = next_element(d, pts);
        if (kind == ELEM_FAIL)
            return;
        if (kind == ELEM_END) {
            if (!in_contour)
                break;
            emit(s, FE_CLOSE, pts, 0);
            in_contour = false;
            continue;
        }
        if (!in_contour) {
            emit(s, FE_MOVE, pts, 1);
            in_contour = true;
            if (kind == ELEM_POINT)
                continue;
        }
        if (kind == ELEM_POINT)
            emit(s, FE_LINE, pts, 1);
        else
            emit(s, FE_CURVE, pts + 1, 3);
    }
    outline_end_check(d);
}

void outline_service(driver_state& d, fontdrv_request& q)
{
    q.element_count = 0;
    q.box_width = q.box_height = 0;
    if (d.reader.fd < 0) {
        d.status |= ST_NOT_OPEN;
        return;
    }
    if (d.font_version == 0) {
        d.status |= ST_UNSUPPORTED;
        return;
    }
    if (q.char_index < 0 || q.char_index >= d.char_count) {
        d.status |= ST_CHAR_RANGE;
        return;
    }
    // The pen carries over between characters: keep the one the unpacks see.
    uint16_t pen_x = d.design_x, pen_y = d.design_y;
    int64_t cur_x = d.cur_x, cur_y = d.cur_y;
    d.cur_char = q.char_index;
    d.reader.eof_bit = ST_BAD_DATA;
    q.box_width = static_cast<uint16_t>(d.design_width);
    q.box_height = static_cast<uint16_t>(d.design_height);
    char_location loc;
    if (locate_char(d, d.cur_char, loc)) {
        design_scale(d);
        start_outline_char(d, loc.length);
        element_sink s{&q, 0};
        decode_elements(d, s);
        q.element_count = s.count;
        if (s.count > q.element_room)
            d.status |= ST_WORK_FULL;
    }
    d.design_x = pen_x;
    d.design_y = pen_y;
    d.cur_x = cur_x;
    d.cur_y = cur_y;
}
