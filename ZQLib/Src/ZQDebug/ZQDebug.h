// Assertions and debug output of the engine.
#pragma once

enum tAssertLevel
{
    ASSERT_REMINDER = 0,
    ASSERT_WARNING,
    ASSERT_QUESTION,
    ASSERT_CONDITION,
    ASSERT_DEFAULT,
    ASSERT_SAFE,
    ASSERT_ERROR,
    ASSERT_IMPORTANT,
    ASSERT_LIFE,
    ASSERT_FATAL,
};

extern long g_TotalAssertFails;

long MSDebug_ProcessValue(long value);
void MSDebug_AssertFired(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                         tAssertLevel level);
void MSDebug_SetAssertInfo(const char* file, long line, const char* function, long* ignoreFlag);
void MSDebug_AssertfFired(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ZQDebug_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZQDebug_Break();

// Assertion sites. The development build evaluates and reports; the release build compiles them out
// (the condition is not evaluated there, so it must have no side effects).
#if ZQ_DEVTOOLS
#define ZQASSERTL(cond, level, message)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        static long s_zqIgnore = 0;                                                                                    \
        if (!MSDebug_ProcessValue(static_cast<long>(static_cast<bool>(cond))))                                         \
        {                                                                                                              \
            ++g_TotalAssertFails;                                                                                      \
            if (!s_zqIgnore)                                                                                           \
                MSDebug_AssertFired(__FILE__, __LINE__, __func__, message, &s_zqIgnore, level);                        \
        }                                                                                                              \
    } while (0)
#define ZQASSERT(cond, message) ZQASSERTL(cond, ASSERT_DEFAULT, message)
// ZQASSERTF(cond, ("format %d", value)): formatted message, reported at the default level.
#define ZQASSERTF(cond, args)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        static long s_zqIgnore = 0;                                                                                    \
        if (!MSDebug_ProcessValue(static_cast<long>(static_cast<bool>(cond))))                                         \
        {                                                                                                              \
            ++g_TotalAssertFails;                                                                                      \
            if (!s_zqIgnore)                                                                                           \
            {                                                                                                          \
                MSDebug_SetAssertInfo(__FILE__, __LINE__, __func__, &s_zqIgnore);                                      \
                MSDebug_AssertfFired args;                                                                             \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)
#else
#define ZQASSERTL(cond, level, message) ((void)0)
#define ZQASSERT(cond, message) ((void)0)
#define ZQASSERTF(cond, args) ((void)0)
#endif
