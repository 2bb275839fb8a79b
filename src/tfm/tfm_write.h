// tfm_write: the TFM file of a generated font, made from its PK file's sizes:
// the PK's checksum and design size, and per character the width that its PK
// packet carries and the height and depth of its bitmap about the baseline.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pk/pk_metrics.h"

// The TFM file's bytes; "" in `fault` on success, else why the sizes do not fit.
std::vector<uint8_t> make_tfm(const pk_metrics& pk, std::string& fault);
// A length of `pixels` at the PK's resolution `ppp` (16.16 pixels per point at the
// design size ds) as a fix_word relative to the design size, rounded.
int64_t pixels_to_fix(int64_t pixels, uint32_t ppp, uint32_t ds);
