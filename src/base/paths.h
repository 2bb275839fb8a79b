// paths: the glyph font directory and the PK file template, from the program's
// directory and the environment.
#pragma once

// Fills options.hz_path and options.pk_path (CCHZPATH, CCPKPATH, defaults).
void set_up_paths(const char* argv0);
