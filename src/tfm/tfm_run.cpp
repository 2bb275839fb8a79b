// tfm_run: the TFM files are made from the records that the PK generation kept
// of the PK files it wrote, so that each carries exactly the widths and the
// checksum of this run's PK file, whatever another process did to the files.
#include "tfm/tfm_run.h"

#include <cstring>

#include "base/host.h"
#include "base/molveran.h"
#include "dvi/chars.h"
#include "pk/pk_metrics.h"
#include "pk/pk_run.h"
#include "pk/pk_write.h"
#include "tfm/font_file.h"
#include "tfm/tfm_write.h"

// An empty result also covers a name without the ".pk" ending; write_generated_file turns it into
// a fatal error. With ".tfm", tmp003.pk becomes tmp003.tfm.
std::string pk_sibling_name(int font_no, const char* ext)
{
    char name[PATH_CAP];
    if (!pk_file_name(font_no, name, sizeof name))
        return "";
    size_t n = std::strlen(name);
    if (n < 3 || std::strcmp(name + n - 3, ".pk") != 0)
        return "";
    return std::string(name, n - 3) + ext;
}

[[noreturn]] static void file_failed(const char* what, const std::string& path, const std::string& reason)
{
    std::string message = std::string(what) + " " + path + ": " + reason;
    fatal(message.c_str());
}

const pk_metrics& generated_record(int font_no, const char* what, const std::string& file)
{
    const pk_metrics* record = generated_pk_font(font_no);
    if (record == nullptr)
        file_failed(what, file, "this run did not complete its PK file");
    return *record;
}

void write_generated_file(const char* what, const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (path.empty())
        fatal("PK file path too long!");
    // Checked before anything is written, since the rename in write_font_file would replace the
    // user's DVI file.
    if (host_same_file(path.c_str(), options.infile) || host_same_file(path.c_str(), options.outfile))
        file_failed(what, path, "would replace the input or output file");
    char native[PATH_CAP];
    if (!host_native_path(path.c_str(), native, sizeof native))
        fatal("PK file path too long!");
    std::string reason = write_font_file(native, bytes);
    if (!reason.empty())
        file_failed(what, path, reason);
}

void make_tfm_files()
{
    for (int i = 0; i < dvi_chars.pk_font_count; i++) {
        std::string name = pk_sibling_name(i, ".tfm");
        const pk_metrics& pk = generated_record(i, "Cannot create the TFM file!", name);
        std::string fault;
        std::vector<uint8_t> tfm = make_tfm(pk, fault);
        if (!fault.empty())
            file_failed("Cannot create the TFM file!", name, fault);
        write_generated_file("Cannot create the TFM file!", name, tfm);
    }
}
