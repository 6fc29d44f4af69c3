// A fault ends the process, so the operations that fault run in a death
// test's child, their output sent to the standard error where the test can
// read it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "console/output.h"

inline void run_with_output_on_stderr(const std::function<void()>& operation)
{
    console_out = ConsoleOutput{};
    console_out.fd = 2;
    operation();
}

// The whole message row of a fault, as the last thing written.
inline std::string fault_pattern(const char* message)
{
    return std::string("\r\n") + message +
           " in module ZOBRAN   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$";
}

// One row of a table of faulting operations.
struct FaultCase {
    const char* name;
    std::function<void()> operation;
    const char* message;
};

inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

inline std::string fault_case_name(const ::testing::TestParamInfo<FaultCase>& info)
{
    return info.param.name;
}

inline void expect_fault(const FaultCase& c)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_with_output_on_stderr(c.operation), ::testing::ExitedWithCode(1),
                fault_pattern(c.message));
}
