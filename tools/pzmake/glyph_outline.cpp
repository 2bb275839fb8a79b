// glyph_outline: FreeType's outline decomposer walks the contours in font units;
// every point goes through one affine map onto the grid. A quadratic with
// control point Q from P0 to P2 is the cubic with controls P0 + 2/3 (Q - P0) and
// P2 + 2/3 (Q - P2), so no shape is lost before the grid rounding.
#include "glyph_outline.h"

#include FT_OUTLINE_H

namespace {

struct decompose_state {
    outline* shape;   // receives the contours
    double scale;     // grid units per font unit
    double top;       // font units of the em square's top edge
    grid_point pen;   // last point, on the grid
};

grid_point to_grid(const decompose_state& st, const FT_Vector* v) {
    return {v->x * st.scale, (st.top - v->y) * st.scale};
}

decompose_state& state_of(void* user) { return *static_cast<decompose_state*>(user); }

int move_to(const FT_Vector* to, void* user) {
    decompose_state& st = state_of(user);
    st.pen = to_grid(st, to);
    st.shape->push_back({st.pen, {}});
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    decompose_state& st = state_of(user);
    st.pen = to_grid(st, to);
    st.shape->back().segments.push_back({false, {}, {}, st.pen});
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    decompose_state& st = state_of(user);
    const grid_point q = to_grid(st, control);
    const grid_point p2 = to_grid(st, to);
    const grid_point p0 = st.pen;
    const grid_point c1 = {p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    const grid_point c2 = {p2.x + 2.0 / 3.0 * (q.x - p2.x), p2.y + 2.0 / 3.0 * (q.y - p2.y)};
    st.shape->back().segments.push_back({true, c1, c2, p2});
    st.pen = p2;
    return 0;
}

int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    decompose_state& st = state_of(user);
    st.pen = to_grid(st, to);
    st.shape->back().segments.push_back({true, to_grid(st, control1), to_grid(st, control2), st.pen});
    return 0;
}

}  // namespace

bool glyph_outline(const source_font& font, unsigned glyph, outline& shape) {
    shape.clear();
    FT_Face face = font.face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const double em = face->units_per_EM;
    decompose_state st{&shape, DESIGN_GRID / em, font.em_top * em, {0, 0}};
    static const FT_Outline_Funcs funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
    return FT_Outline_Decompose(&face->glyph->outline, &funcs, &st) == 0;
}
