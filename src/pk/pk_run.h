// pk_run: the PK generation run after the second pass.
#pragma once

// Renders every collected character through the glyph font driver, encodes it
// and writes the generated PK files. Failures end the run through fatal.
void make_pk_fonts();
