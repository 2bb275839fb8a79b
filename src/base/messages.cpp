// messages: fatal errors and warnings, on stderr. A failure only prints and
// throws: what must be cleaned up is the run's business (app/run.cpp), so
// nothing here reaches into the modules above.
#include <cstdio>

#include "base/molveran.h"

void fatal(const char* message)
{
    fprintf(stderr, "%s\n", message);
    throw run_failure{1};
}

void fatal_about(const char* text, const char* name, const char* reason)
{
    char message[3 * PATH_CAP];
    if (reason != nullptr && reason[0] != '\0')
        snprintf(message, sizeof message, "%s %s: %s", text, name, reason);
    else
        snprintf(message, sizeof message, "%s %s", text, name);
    fatal(message);
}

void warning(const char* message, int line)
{
    fprintf(stderr, "Warning: %s (molveran: line %d)\n", message, line);
}
