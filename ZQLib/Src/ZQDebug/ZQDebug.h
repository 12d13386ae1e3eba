// Assertions and debug output of the engine: the debug streams (console, log file, assertion sink), debug scopes
// with their warning levels, and the assertion handler with its message prefix grammar and owner filter.
//
// A message may start with a prefix: a severity digit, an optional '^' (the caller's fault), an optional '@' (the
// data's fault), the owners' initials separated by commas, and ';', e.g. "8^QJ;Duplicate variable ID found named
// %s". At a site that passes the default level the digit becomes the level and the prefix is not shown.
#pragma once

#include <atomic>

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

enum tWarningLevel
{
    ZQWARNING_OFF = 0,
    ZQWARNING_MINIMUM,
    ZQWARNING_NORMAL,
    ZQWARNING_MAXIMUM,
};

// The display names of the levels in reports ("Reminder" ... "Fatal").
extern const char* const AssertLevelNames[ASSERT_FATAL + 1];

// ---- Debug streams ---------------------------------------------------------------------------------------------

class tZQDebugStream
{
  public:
    virtual void Output(const char* text) = 0;
    virtual void Open(const char* name) = 0;
    virtual void Close() = 0;
    virtual bool Active() = 0;
    virtual ~tZQDebugStream() = default;
};

// The console: prints through MSDebug_Printf while active (active when constructed).
class tDebugTTyStream : public tZQDebugStream
{
  public:
    void Output(const char* text) override;
    void Open(const char*) override { m_Active = true; }
    void Close() override { m_Active = false; }
    bool Active() override { return m_Active; }

  private:
    bool m_Active = true;
};

// The debug log: Open names the file (".txt" added when the name has no '.') and writes the banner; every Output
// appends to the file with CR LF line endings, opening and closing it. The name is taken relative to the output
// root (Platform/DVD); an absolute name or one that climbs out of it with ".." is refused and the stream stays
// inactive.
class tDebugFileStream : public tZQDebugStream
{
  public:
    static constexpr int FILENAME_SIZE = 128;

    void Output(const char* text) override;
    void Open(const char* name) override;
    void Close() override { m_Active = false; }
    bool Active() override { return m_Active; }
    const char* GetFilename() const { return m_Filename; }

  private:
    char m_Filename[FILENAME_SIZE] = {};
    bool m_Active = false;
};

// The assertion sink: while active, raises an assertion whose message is the text. Its existence tells the
// assertion handler that the assertion system is up.
class tDebugAssertStream : public tZQDebugStream
{
  public:
    void Output(const char* text) override;
    void Open(const char*) override { m_Active = true; }
    void Close() override { m_Active = false; }
    bool Active() override { return m_Active; }

  private:
    bool m_Active = true;
};

class tZQDebug
{
  public:
    // The console stream; one is made on first use when none was set.
    static tZQDebugStream* GetTTyStream();
    // Null before ZQDebug_Initialise.
    static tZQDebugStream* GetFileStream() { return m_pFileStream; }
    static tZQDebugStream* GetAssertStream() { return m_pAssertStream; }
    static void SetFileStream(tZQDebugStream* pStream) { m_pFileStream = pStream; }
    static void SetAssertStream(tZQDebugStream* pStream) { m_pAssertStream = pStream; }

  private:
    static tZQDebugStream* m_pTTyStream;
    static tZQDebugStream* m_pFileStream;
    static tZQDebugStream* m_pAssertStream;
};

// ---- Assertion state -------------------------------------------------------------------------------------------

extern long g_TotalAssertFails;          // every failure counted
extern std::atomic<long> g_Asserting;    // non-zero while a report is handled
extern long g_PreInitAsserts;            // failures reported before the assertion sink existed
extern long g_PreInitMaxLevel;           // the highest level among them
extern char g_FirstAssertMessages[1024]; // their console texts
extern bool g_BreakOnReady;              // the frame cycle's break request; each report clears it

// ---- Operations ------------------------------------------------------------------------------------------------

long MSDebug_ProcessValue(long value);
void MSDebug_AssertFired(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                         tAssertLevel level);
void MSDebug_AssertFired_Main(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                              tAssertLevel level);
void MSDebug_SetAssertInfo(const char* file, long line, const char* function, long* ignoreFlag);
void MSDebug_AssertfFired(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports held back while the calling thread holds a lock that the thread showing them may need (the heap's: a report
// from another thread waits for the main thread, whose next claim would wait for that lock). Holds nest; the reports
// raised meanwhile (at most ZQDEBUG_MAX_HELD_REPORTS, the rest only counted and named in a line) are raised in order
// when the outermost hold is let go, after the lock. Neither call claims memory or takes a lock.
constexpr int ZQDEBUG_MAX_HELD_REPORTS = 4;
void ZQDebug_HoldReports();
void ZQDebug_ReleaseReports();

// Reads "warninglevel" and "debuglog" from the registry, makes the log file stream and the assertion sink,
// reports the assertions collected before, sets the warning level and opens the log.
void ZQDebug_Initialise();

// Formats (at most 1023 characters; a longer text is cut and marked) and prints on the console stream, one
// thread at a time.
void ZQDebug_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats and outputs on a stream when it is active and the warning level is normal or above. Console output is
// copied into the log as "PRINTF: ", and at warning level maximum also shown as a warning report.
void ZQDebug_Printf(tZQDebugStream* pStream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ZQDebug_Print(const char* text);
// Prints on the platform console.
void MSDebug_Printf(const char* text);
void ZQDebug_SetTTYColour(unsigned long colour);
void ZQDebug_ResetTTYColour();

// Scopes: the caller keeps name and owner alive until the scope ends. At most 64 levels (the global scope included).
void ZQDebug_StartScope(const char* name, const char* owner);
void ZQDebug_EndScope();
// Sets the current scope's level and the level new scopes start with.
void ZQDebug_SetWarningLevel(tWarningLevel level);
bool ZQDebug_IsAssertActive();

// True when `user` is a case-insensitive prefix of one of the comma-separated entries of `owners`.
bool MSDebug_OwnedByMe(const char* owners, const char* user);
// Removes <tags> in place; "<<" stands for one '<'.
void MSDebug_StripHTML(char* text);
// The debugger break of the development build: counted; traps only when a debugger is attached. Nothing in the
// release build.
void ZQDebug_Break();

// The assertion screen: returns 1 when the user chose to skip the assertion for the rest of the run, else 0.
long MSDebug_ScreenAssert(const char* text, tAssertLevel level, bool breakAfterwards);
// The frame-swap callback that shows a report handed over by another thread; returns 0.
long MSDebug_MainThreadAssertionFn(void* data, void* user);

// ---- Stack trace and symbols -----------------------------------------------------------------------------------
// A trace holds at most ZQDEBUG_MAX_STACK return addresses, each with the symbol whose range holds it. Symbols come
// from a linker map file when one was loaded, else from the program's own symbol table, read on the first trace.

constexpr long ZQDEBUG_MAX_STACK = 32;
// The capacity of the map file's symbol table.
constexpr long ZQDEBUG_MAX_SYMBOLS = 20000;

struct tSymbolInfo
{
    char* pModule; // the map reader leaves it null
    char* pName;   // the symbol's text
    unsigned long StartAddress;
    unsigned long EndAddress; // the first address after it
};

// Records the return addresses of the calling thread's stack, starting with the caller's.
void ZQDebug_TraceStack();
// Records one address with its symbol (ignored once the trace is full).
void MSDebug_FindFunction(unsigned long address);
long ZQDebug_GetStackDepth();
// The i-th address, 0 beyond the depth.
unsigned long ZQDebug_GetStackAddress(long index);
// The i-th function's name (C++ names demangled): the empty string beyond the depth or when no symbols are
// known, "(Unknown static function)" for an address outside every symbol.
const char* ZQDebug_GetStackFunction(long index);
// Clears the trace.
void ZQDebug_ClearStack();

// Reads the linker map file "name" (".map" added when the name has no '.'), replacing the symbols of an earlier
// map. False for an empty or missing file.
bool ZQDebug_LoadSymbols(const char* name);
// The map file's symbols (null and 0 when none is loaded).
const tSymbolInfo* ZQDebug_GetSymbols();
long ZQDebug_GetNumSymbols();
// Reads the function symbols of the running program's own file; true when it has any. Called by the first trace
// that finds no map symbols.
bool ZQDebug_LoadProgramSymbols();

// ---- Host seams ------------------------------------------------------------------------------------------------
// No window, no debugger: the assertion screen prints its text and the reporting thread's stack trace (the stack
// view of the drawn screen) and answers "continue"; a level 8 or 9 assertion (at any warning level but off)
// flushes the console and ends the process with ZQDEBUG_EXIT_HALT. Tests replace the screen, watch every report
// and catch the halt through these.
//
// A report from a thread other than the graphics thread is handed to the main thread once ZQDebug_Initialise has
// run: the reporting thread waits, one at a time (mutex "MainThreadAssert"), until the main thread's next frame
// swap has shown the screen and answered. A thread that owns an OS mutex does not wait (the main thread may be
// waiting for that mutex): the headless screen prints its report there and it goes on as answered "continue".

constexpr int ZQDEBUG_EXIT_HALT = 3;

// The screen proper, always called on the graphics thread (or on the reporting thread before the hand-over is
// set up). The drawn screen of the rendering work plugs in here; until then the headless one prints.
using tZQDebugScreenFn = long (*)(const char* text, tAssertLevel level, bool breakAfterwards);
// Replaces the screen; null restores the headless one. The screen may be called from inside ZQDebug_Printf, so it
// must not print through it.
void ZQDebug_SetScreenFn(tZQDebugScreenFn fn);

// What the handler decided for one report it handled in full (not for collected or ignored ones).
struct tZQDebugReport
{
    tAssertLevel Level;
    const char* pMessage; // the message as shown (prefix removed when it set the level)
    const char* pInitials;
    const char* pKind; // "Owner", "Asset", "Caller" or "You"
    const char* pOwnerText;
    const char* pConsoleText;
    bool bShown; // offered to the screen (warning level normal or maximum and not filtered out)
    bool bUsersOwn;
    bool bBreak; // the screen was asked to break afterwards
};
using tZQDebugReportFn = void (*)(const tZQDebugReport& report);
void ZQDebug_SetReportObserver(tZQDebugReportFn fn);

// Called instead of ending the process at level 8 and 9; null restores the exit. When it returns, the handler
// finishes as for any other level.
using tZQDebugHaltFn = void (*)(tAssertLevel level);
void ZQDebug_SetHaltFn(tZQDebugHaltFn fn);

// How many times ZQDebug_Break has been called.
long ZQDebug_GetBreakCount();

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
