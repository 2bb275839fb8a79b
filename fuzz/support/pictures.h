// pictures: the picture files that the DVI seeds name, made in a directory.
#pragma once
#include <string>

// fig.pcx (600 x 300 pixels at 300 dpi), pic.bmf (BMF header with marker:
// 144 x 72 pixels at 72 dpi, offsets -10, 5) beside pic.pcx, and bad.bmf (too
// short), whose PCX file is missing.
void make_pictures(const std::string& dir);
