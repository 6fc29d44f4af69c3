// The shortest decimal that reads back to the same single or double, as
// JSON and Touchstone files carry numbers: the digits of the nearest such
// decimal, in plain form or with an exponent, whichever is shorter
// ("144.91377", "1e-07", "-0.5"). Finite values only; others are written
// as "nan", "inf" or "-inf" for the caller to avoid.
#pragma once

#include <string>

// The most characters a number takes: "-2.2250738585072014e-308".
inline constexpr int shortest_room = 32;

// Writes at `at`, which has room for shortest_room characters; returns the
// end of what it wrote.
char* put_shortest(char* at, double value);
char* put_shortest(char* at, float value);

void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

std::string shortest_text(double value);
std::string shortest_text(float value);

// Fixed-point with the given number of decimals, rounded as printf does,
// except that a value rounding to zero has no minus sign.
std::string fixed_text(double value, int decimals);
