#include <new>

#include "app/program.h"
#include "console/faults.h"
#include "console/terminal.h"

int main()
{
    console_start();
    try {
        run_program();
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
    }
}
