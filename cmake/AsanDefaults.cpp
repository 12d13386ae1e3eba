// Linked into every program of the sanitizer build: the AddressSanitizer options those programs need whoever
// starts them (CTest, a test that spawns the game, a developer's shell). Options given in ASAN_OPTIONS still win; a
// program that needs other defaults defines its own, which takes the place of this weak one.
//
// intercept_tls_get_addr=0: the runtime's own record of each thread's dynamic TLS guesses a block's bounds from a
// header it expects at a page offset of 16; when a block of a library loaded at run time (Mesa, the movie decoder's
// libraries) happens to start there, the guess reads whatever lies before it, and the leak check at exit scans a
// range such as 0x141c-0x180000251e and crashes ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal
// error") after a clean run, now and then. Without the record, those blocks are still found, through the thread's
// TLS vector, like every other heap block.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
