// font_file: writes a whole file beside the PK files the safe way: under a
// temporary name created exclusively in the file's own directory (never through
// a link), every write checked, renamed over the final name only when complete.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes `bytes` as `path` (native separators). "" on success; otherwise the
// system's reason, and neither the temporary file nor a partial `path` is left.
std::string write_font_file(const char* path, const std::vector<uint8_t>& bytes);
