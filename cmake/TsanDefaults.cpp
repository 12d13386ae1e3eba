// Linked into every program of the ThreadSanitizer build: the suppressions those programs need whoever starts them
// (CTest, a test that spawns the game, a developer's shell). Options given in TSAN_OPTIONS are added to these and
// win where they name the same option.
extern "C" __attribute__((weak)) const char* __tsan_default_options()
{
    return "suppressions=" ZQ_TSAN_SUPPRESSIONS;
}
