/*
 * Gives a test a console whose input is a pipe and whose output is a file in memory. SetUp
 * replaces the shared console_in and console_out, type and end_input feed and close the pipe, and
 * shown hands back the output and empties the file.
 */
#pragma once

#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/output.h"
#include "console/terminal.h"

// Input from a pipe, as when a design is scripted; the output is collected,
// never written.
class RedirectedInput : public ::testing::Test {
protected:
    int writer = -1;
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        console_in = ConsoleInput{};
        console_in.fd = fds[0];
        writer = fds[1];
        console_out = ConsoleOutput{};
        console_out.fd = memfd_create("shown", 0);
        ASSERT_GE(console_out.fd, 0);
    }
    void TearDown() override
    {
        close(console_out.fd);
        close(console_in.fd);
        if (writer >= 0) close(writer);
    }
    void type(const std::string& bytes) const
    {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void end_input()
    {
        close(writer);
        // Tells TearDown that this end is already closed.
        writer = -1;
    }
    // Everything written since the last look.
    static std::string shown()
    {
        // Buffered output must reach the file before its length is taken.
        flush_output();
        std::string bytes(static_cast<std::size_t>(lseek(console_out.fd, 0, SEEK_END)), '\0');
        pread(console_out.fd, bytes.data(), bytes.size(), 0);
        ftruncate(console_out.fd, 0);
        // Truncating does not move the offset; without this the next output would start behind a
        // gap of zero bytes.
        lseek(console_out.fd, 0, SEEK_SET);
        return bytes;
    }
};
