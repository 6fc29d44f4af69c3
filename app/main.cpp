#include <new>

#include "app/program.h"
#include "console/faults.h"
#include "console/terminal.h"

int main()
{
    console_start();
    // Any memory the program cannot get, the design state's at start above
    // all, ends it with "Out of memory".
    try {
        run_program();
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
    }
}
