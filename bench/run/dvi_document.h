// dvi_document: a DVI file as plain TeX with tex/molveran.tex would write it
// for pages of Chinese text in typeface A at 10 points (placeholder font
// ccfnt10, each character two set_char codes of half an em).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Lines of text per page and characters per line.
constexpr int DOC_LINES = 40;
constexpr int DOC_LINE_CHARS = 30;

// `pages` pages of DOC_LINES lines of DOC_LINE_CHARS characters, taking the GB
// 2312 indices of `chars` in turn, over and over.
std::string chinese_document(const std::vector<int>& chars, int pages);
