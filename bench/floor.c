/* The floor a scripted run is measured against: a static program that
 * reads its whole input and writes the transcript, built into it, in one
 * write. Nothing can print the same bytes for less. */
#include <stddef.h>
#include <unistd.h>

extern const char transcript[];
extern const char transcript_end[];

__asm__(".section .rodata\n"
        ".global transcript\n"
        ".global transcript_end\n"
        "transcript:\n"
        ".incbin \"" TRANSCRIPT "\"\n"
        "transcript_end:\n"
        ".previous\n");

int main(void)
{
    static char buffer[65536];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    size_t size = (size_t)(transcript_end - transcript);
    return write(1, transcript, size) == (ssize_t)size ? 0 : 1;
}
