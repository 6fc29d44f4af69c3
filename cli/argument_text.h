// An argument as an error line shows it: short enough to read, and never
// a byte that the terminal would act on.
#pragma once

#include <string>
#include <string_view>

// Control characters as \e, \n, \t, \r or \xNN, bytes that are not UTF-8
// as \xNN, a backslash as \\; longer than 60 characters, the first 57 and
// "...".
std::string shown_argument(std::string_view text);
