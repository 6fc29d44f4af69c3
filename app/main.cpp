#include <new>

#include "app/program.h"
#include "cli/design_run.h"
#include "console/faults.h"
#include "console/terminal.h"

// Without arguments the interactive calculator; with any, the command line
// of one design, which never touches the terminal.
int main(int argc, char** argv)
{
    // Any memory the program cannot get, the design state's at start above
    // all, ends it with "Out of memory".
    try {
        if (argc > 1) return run_command_line(argc, argv);
        console_start();
        run_program();
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
    }
}
