// paths: file name extensions, the glyph font directory and the PK path template.
//
// The PK template holds one resolution slot: its first '$' together with the
// conversion letter after it (as in "pixel/dpi$d"). build_pk_path fills the
// slot itself; the template is never handed to printf.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/host.h"
#include "base/molveran.h"
#include "base/paths.h"

// The installed font set, from the parent of the program's directory.
static const char INSTALLED_FONTS[] = "share/molveran/fonts";

static int is_separator(char c)
{
    return c == '\\' || c == '/';
}

void add_dvi_ext(char* name)
{
    const char* dot = strrchr(name, '.');
    if (dot != nullptr && !is_separator(dot[1]))
        return;
    if (strlen(name) + 4 >= PATH_CAP)
        fatal("File name too long!");
    strcat(name, ".dvi");
}

// dest = a + b, or fatal with `too_long`.
static void join(char* dest, const char* a, const char* b, const char* too_long)
{
    size_t na = strlen(a), nb = strlen(b);
    if (na + nb >= PATH_CAP)
        fatal(too_long);
    memmove(dest, a, na);
    memcpy(dest + na, b, nb + 1);
}

// Appends the host's separator unless the path ends in one.
static void end_with_separator(char* path, const char* too_long)
{
    size_t n = strlen(path);
    if (n > 0 && is_separator(path[n - 1]))
        return;
    if (n + 1 >= PATH_CAP)
        fatal(too_long);
    path[n] = '/';
    path[n + 1] = '\0';
}

// HZFONTS beside the program; where that does not exist and the program is
// installed as <prefix>/bin/molveran, the font set of the installation,
// <prefix>/share/molveran/fonts, when that exists.
static void default_glyph_font_dir(const char* program_dir, const char* too_long)
{
    char installed[PATH_CAP];
    char native[4096];
    join(options.hz_path, program_dir, "HZFONTS", too_long);
    if (host_resolve_read(options.hz_path, native, sizeof native))
        return;
    size_t n = strlen(program_dir);
    while (n > 0 && is_separator(program_dir[n - 1]))
        n--;
    while (n > 0 && !is_separator(program_dir[n - 1]))
        n--;  // the parent keeps its separator
    if (n == 0 || n + sizeof INSTALLED_FONTS >= PATH_CAP)
        return;
    memcpy(installed, program_dir, n);
    memcpy(installed + n, INSTALLED_FONTS, sizeof INSTALLED_FONTS);
    if (host_resolve_read(installed, native, sizeof native))
        join(options.hz_path, installed, "", too_long);
}

void set_up_paths(const char* argv0)
{
    static const char pk_too_long[] = "CCPKPATH variable too long!";
    static const char hz_too_long[] = "CCHZPATH variable too long!";
    char program_dir[PATH_CAP];
    char pk_template[PATH_CAP];
    host_program_dir(argv0, program_dir, sizeof program_dir);

    const char* env = getenv("CCPKPATH");
    if (env != nullptr)
        join(pk_template, env, "", pk_too_long);
    else
        join(pk_template, program_dir, "pixel/dpi$d", pk_too_long);
    env = getenv("CCHZPATH");
    if (env != nullptr)
        join(options.hz_path, env, "", hz_too_long);
    else
        default_glyph_font_dir(program_dir, hz_too_long);

    if (strchr(pk_template, '$') == nullptr) {
        char reason[PATH_CAP + 96];
        snprintf(reason, sizeof reason,
                 "\"%s\" has no '$' for the resolution (for example pk/dpi$d)", pk_template);
        fatal_about("Invalid CCPKPATH variable!", "CCPKPATH", reason);
    }
    end_with_separator(pk_template, pk_too_long);
    end_with_separator(options.hz_path, hz_too_long);
    join(options.pk_path, pk_template, options.pk_prefix, pk_too_long);
}

// Appends text to out[*len]; false when it does not fit.
static bool put_text(char* out, size_t cap, size_t* len, const char* text, size_t n)
{
    if (*len + n >= cap)
        return false;
    memcpy(out + *len, text, n);
    *len += n;
    return true;
}

bool build_pk_path(char* out, size_t cap, long dpi, int font_no)
{
    const char* path = options.pk_path;
    const char* slot = strchr(path, '$');
    char number[32];
    size_t len = 0;
    if (slot == nullptr)
        slot = path + strlen(path);  // cannot happen: the template was checked
    bool ok = put_text(out, cap, &len, path, (size_t)(slot - path));
    const char* rest = *slot != '\0' ? slot + 1 : slot;
    if (ok && isalpha((unsigned char)*rest))
        rest++;  // the conversion letter belongs to the slot
    int n = snprintf(number, sizeof number, "%ld", dpi);
    ok = ok && put_text(out, cap, &len, number, (size_t)n);
    ok = ok && put_text(out, cap, &len, rest, strlen(rest));
    n = snprintf(number, sizeof number, "%03d.pk", font_no);
    ok = ok && put_text(out, cap, &len, number, (size_t)n);
    if (!ok) {
        if (cap > 0)
            out[0] = '\0';
        return false;
    }
    out[len] = '\0';
    return true;
}
