#pragma once
// What compiled job code calls when it raises an exception: the exception is
// logged and the thread resumes at its saved recovery point, if it has one.

inline constexpr int kJobRecoverySlotCount = 128;

// Returns only when the calling thread has no recovery point; the caller must
// then stop the job itself.
void JobCompilerAbort(const char* exceptionType, const char* message);
