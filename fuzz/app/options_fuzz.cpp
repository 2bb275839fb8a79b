// options_fuzz: the command line and the environment.
//
// Input: one control byte (bit 0: CCPKPATH is set, bit 1: CCHZPATH is set),
// then words separated by NUL bytes: the value of CCPKPATH, the value of
// CCHZPATH, then the arguments. A parse either ends the run with status 1 or
// leaves settings within their limits; then the PK file names of the template
// must be the template with its first '$' and conversion letter replaced by the
// resolution, the prefix, three digits and ".pk", worked out here again, or be
// refused when they are 256 characters or longer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/molveran.h"
#include "inproc.h"

namespace {

// The environment's own copies of the two variables (putenv keeps the buffer,
// so that no value is ever copied and kept by the C library).
char pk_variable[8192];
char hz_variable[8192];

void set_variable(char* buffer, const char* name, bool set, const std::string& value)
{
    if (!set) {
        unsetenv(name);
        return;
    }
    snprintf(buffer, sizeof pk_variable, "%s=%s", name, value.c_str());
    putenv(buffer);
}

void parse(void* context)
{
    auto& words = *static_cast<std::vector<std::string>*>(context);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    parse_command_line(static_cast<int>(words.size()), argv.data());
}

// The PK file name of font k at 888 dpi, as the template describes it.
std::string expected_name(const std::string& pk_path, int k)
{
    size_t slot = pk_path.find('$');
    size_t rest = slot + 1;
    if (rest < pk_path.size() && isalpha(static_cast<unsigned char>(pk_path[rest])))
        rest++;
    char number[16];
    snprintf(number, sizeof number, "%03d.pk", k);
    return pk_path.substr(0, slot) + "888" + pk_path.substr(rest) + number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0)
            words.push_back(word), word.clear();
        else
            word += char(data[i]);
    }
    words.push_back(word);
    while (words.size() < 2)
        words.emplace_back();
    set_variable(pk_variable, "CCPKPATH", data[0] & 1, words[0]);
    set_variable(hz_variable, "CCHZPATH", data[0] & 2, words[1]);
    std::vector<std::string> args = {"molveran"};
    args.insert(args.end(), words.begin() + 2, words.end());

    reset_options();
    int status = catch_end(parse, &args);
    if (status >= 0) {
        // --help and --version end the run with status 0, every other end is a failure.
        bool asked = std::find(args.begin(), args.end(), "--help") != args.end() ||
                     std::find(args.begin(), args.end(), "--version") != args.end();
        FUZZ_CHECK(status == 1 || (status == 0 && asked), "status " + std::to_string(status));
        reset_options();
        return 0;
    }
    FUZZ_CHECK(options.dpix > 0 && options.dpix <= 4096 && options.dpiy > 0 && options.dpiy <= 4096,
               "resolution");
    FUZZ_CHECK(strlen(options.pk_prefix) <= PREFIX_MAX, "prefix");
    FUZZ_CHECK(options.infile[0] != '\0' && options.outfile[0] != '\0', "file names");
    size_t hz = strlen(options.hz_path);
    FUZZ_CHECK(hz > 0 && (options.hz_path[hz - 1] == '/' || options.hz_path[hz - 1] == '\\'), "glyph font directory");
    std::string pk_path = options.pk_path;
    FUZZ_CHECK(pk_path.find('$') != std::string::npos, "template without a resolution slot");
    for (int k : {0, 7, 999}) {
        char name[256];
        std::string want = expected_name(pk_path, k);
        bool built = build_pk_path(name, sizeof name, 888, k);
        FUZZ_CHECK(built == (want.size() < sizeof name), "name of " + std::to_string(want.size()) + " characters");
        FUZZ_CHECK(built ? name == want : name[0] == '\0', std::string("name ") + name + ", not " + want);
    }
    reset_options();
    return 0;
}
