#include "cli/dxf_program.h"

// zobran-dxf: the program with the writer, which hands over to no other.
std::string hand_over_dxf(char** /*argv*/) { return {}; }

std::string dxf_text(const Housing& h, const DrawingTitle& title, LengthUnit unit)
{
    return housing_dxf(h, title, unit);
}
