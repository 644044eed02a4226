#pragma once
// Checks made inside a test's child process (a death test's body): each failure is printed on
// standard error, where the parent reads, and the child's exit code says whether any failed.
#include <unistd.h>
#include <cstdio>

inline int g_ChildCheckFailures = 0;

#define CHILD_CHECK(condition) \
    do \
    { \
        if (!(condition)) \
        { \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
            ++g_ChildCheckFailures; \
        } \
    } while (0)

[[noreturn]] inline void EndChildProcess()
{
    std::fflush(stderr);
    _exit(g_ChildCheckFailures == 0 ? 0 : 1);
}
