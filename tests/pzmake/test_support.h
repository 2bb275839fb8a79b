// Helpers of the pzmake tests: the installed fonts, scratch files, ASCII art.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "outline.h"

constexpr const char* MING_FONT = "/usr/share/fonts/truetype/arphic/uming.ttc";  // fonts-arphic-uming
constexpr const char* KAI_FONT = "/usr/share/fonts/truetype/arphic/ukai.ttc";   // fonts-arphic-ukai
constexpr const char* HEI_FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"; // fonts-wqy-zenhei

inline bool file_exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The test process's own scratch directory (so that two builds' tests at once,
// plain and sanitized, never share files), removed with what it holds at exit.
inline const std::string& scratch_dir() {
    static const struct scratch {
        std::string path;
        scratch() : path(testing::TempDir() + "pzmake-tests-" + std::to_string(getpid())) {
            std::filesystem::create_directories(path);
        }
        ~scratch() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

// A path in the scratch directory, unique per test.
inline std::string scratch_path(const std::string& name) {
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string base = std::string(t->test_suite_name()) + "_" + t->name() + "_" + name;
    for (char& c : base)
        if (c == '/') c = '_';
    return scratch_dir() + "/" + base;
}

inline void write_text(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

inline std::vector<unsigned char> read_bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// Rows of '#' (black) and '.' (white).
inline std::vector<std::string> ascii_rows(const mono_bitmap& bm) {
    std::vector<std::string> rows;
    for (int y = 0; y < bm.height; y++) {
        std::string row;
        for (int x = 0; x < bm.width; x++) row += bm.at(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

inline mono_bitmap from_ascii(const std::vector<std::string>& rows) {
    mono_bitmap bm;
    clear_bitmap(bm, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bm.height; y++)
        for (int x = 0; x < bm.width; x++) bm.at(x, y) = rows[y][x] == '#';
    return bm;
}

#define REQUIRE_FONT(path) \
    ASSERT_TRUE(file_exists(path)) << "missing " << (path) << ": install the Debian font package named beside it"
