// Linked into every executable of a sanitizer build, so that tests, tools and
// fuzzers run with the same settings and suppressions without any environment.
// The engine reports a refused allocation itself (out of memory), as the system heap's null asks.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" const char* __lsan_default_options()
{
    // Known leaks stay quiet: their summary would be the only output of a quiet tool.
    return "print_suppressions=0:suppressions=" VX_SANITIZER_DIR "/lsan.supp";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" VX_SANITIZER_DIR "/ubsan.supp";
}
