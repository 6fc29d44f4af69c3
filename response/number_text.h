// Numbers as text for the files the response writes.
#pragma once

#include <charconv>
#include <string>

// The shortest decimal that reads back to the same value; a float keeps
// the digits of the single the design stores.
template <typename Real> std::string shortest_text(Real value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return {text, end.ptr};
}

// Fixed-point with the given number of decimals.
inline std::string fixed_text(double value, int decimals)
{
    char text[64];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return {text, end.ptr};
}
