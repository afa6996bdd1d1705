// Default options of the sanitizer runtimes in the checked build and the fuzz
// targets, so that a test program run by ctest, by its test discovery or by
// hand behaves the same. Options in ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS still win.

extern "C" const char* __asan_default_options() {
    // Stop at the first report; leaks are checked at exit.
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:check_initialization_order=1:"
           "strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1";
}

extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __lsan_default_options() {
    return "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
}
