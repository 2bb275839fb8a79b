// replay_test: runs every kept input of one fuzzing target (its seeds and the
// regression cases of its findings) through the target's entry function. The
// harness checks its properties itself and aborts on a broken one; a seed whose
// name begins with "ok_" must also end its run with status 0, one beginning
// with "fail_" with status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "inproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> kept_cases()
{
    std::vector<std::string> paths;
    if (!std::filesystem::is_directory(MOLVERAN_FUZZ_CASES))
        return paths;  // EveryTargetHasSome says so
    for (const auto& e : std::filesystem::recursive_directory_iterator(MOLVERAN_FUZZ_CASES))
        if (e.is_regular_file())
            paths.push_back(std::filesystem::relative(e.path(), MOLVERAN_FUZZ_CASES).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class KeptCase : public testing::TestWithParam<std::string> {};

TEST_P(KeptCase, RunsWithEveryPropertyKept)
{
    std::vector<uint8_t> bytes = read_file(std::string(MOLVERAN_FUZZ_CASES) + "/" + GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    reset_last_status();
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    std::string name = std::filesystem::path(GetParam()).filename().string();
    if (name.compare(0, 3, "ok_") == 0) {
        EXPECT_EQ(last_status(), 0) << "a seed that converts";
    } else if (name.compare(0, 5, "fail_") == 0) {
        EXPECT_EQ(last_status(), 1) << "a seed that fails";
    }
}

TEST(KeptCases, EveryTargetHasSome)
{
    EXPECT_GE(kept_cases().size(), 3u) << MOLVERAN_FUZZ_CASES;
}

std::string test_name(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeptCase, testing::ValuesIn(kept_cases()), test_name);

}  // namespace
