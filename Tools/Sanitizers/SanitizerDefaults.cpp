// Linked into every executable of a sanitizer build, so that tests, tools and
// fuzzers run with the same settings and suppressions without any environment.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" VX_SANITIZER_DIR "/lsan.supp";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" VX_SANITIZER_DIR "/ubsan.supp";
}
