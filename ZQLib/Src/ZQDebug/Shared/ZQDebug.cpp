/*
 * Turns failed assertions and debug prints into text for the console, the log file and the
 * assertion screen. A failed assertion passes through MSDebug_AssertFired, which keeps it while
 * its thread holds reports back, into MSDebug_AssertFired_Main, where the message prefix, the
 * current scope and the registry's User entry decide who owns it and whether it is offered on
 * screen. Prints go to a stream, and console prints are repeated in the log file. Both paths obey
 * the warning level of the current scope. Reports made before ZQDebug_Initialise has installed the
 * assert stream are collected and raised there as one.
 */
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugReport.h"

#include "Platform/DVD/DVD.h"
#include "Platform/OS/OSThread.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/Shared/ZQDebugInternal.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Indexed by the level itself, which is also the digit that opens a message prefix, so the order
// must follow tAssertLevel.
const char* const AssertLevelNames[ASSERT_FATAL + 1] = {"Reminder", "Warning", "Question",  "Condition", "Default",
                                                        "Safe",     "Error",   "Important", "Life",      "Fatal"};

long g_TotalAssertFails = 0;
// Non-zero while MSDebug_AssertFired_Main is handling a report; a report raised in that time is
// dropped.
std::atomic<long> g_Asserting{0};
// Reports made while there was no active assert stream: their number, their highest level and the
// texts that fitted.
long g_PreInitAsserts = 0;
long g_PreInitMaxLevel = 0;
char g_FirstAssertMessages[1024] = {};
bool g_BreakOnReady = false;

tZQDebugStream* tZQDebug::m_pTTyStream = nullptr;
tZQDebugStream* tZQDebug::m_pFileStream = nullptr;
tZQDebugStream* tZQDebug::m_pAssertStream = nullptr;

namespace
{
constexpr size_t kTextSize = 1024;
constexpr size_t kOwnerTextSize = 56;
constexpr size_t kInitialsSize = 128;
constexpr long kMaxScopes = 64;

// One entry of the scope stack. Name and owner are kept as pointers, so the strings must outlive
// the scope.
struct tScopeInfo
{
    const char* pName;
    tWarningLevel Level;
    const char* pOwner;
};

// Entry 0 is filled statically, so there is a valid current scope before ZQDebug_Initialise runs.
tScopeInfo s_ScopeInfo[kMaxScopes] = {{"GLOBAL", ZQWARNING_NORMAL, ""}};
long s_CurrentScope = 0;
// The level a newly opened scope starts with; ZQDebug_SetWarningLevel changes it.
tWarningLevel s_DefaultWarningLevel = ZQWARNING_NORMAL;
[[maybe_unused]] bool s_StripHTML = true;

// The pending site of the formatted assertion form.
const char* s_pCurrentFile = "";
long s_CurrentLine = 0;
const char* s_pCurrentFunction = "";
long* s_pIgnoreAlways = nullptr;

// The debug-print lock: count 1, usable from the first static constructor on.
[[maybe_unused]] OSSemaphore s_PrintLock = {1, PTHREAD_COND_INITIALIZER};

tZQDebugReportFn s_pReportObserver = nullptr;

// The reports the thread holds back (see ZQDebug_HoldReports): plain data, usable from the first claim on.
struct tHeldReport
{
    const char* pFile;
    long Line;
    const char* pFunction;
    long* pIgnoreFlag;
    tAssertLevel Level;
    // A copy, because the caller's text may be a local buffer, as in MSDebug_AssertfFired, that is
    // gone by the time of the release.
    char Message[kTextSize];
};
thread_local int t_HoldDepth = 0;
thread_local int t_NumHeld = 0;
thread_local long t_NumDropped = 0;
thread_local tHeldReport t_Held[ZQDEBUG_MAX_HELD_REPORTS];

// The streams ZQDebug_Initialise made, so that a second initialisation does not leave the first ones behind.
tDebugFileStream* s_pOwnFileStream = nullptr;
tDebugAssertStream* s_pOwnAssertStream = nullptr;

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

tWarningLevel CurrentWarningLevel()
{
    return s_ScopeInfo[s_CurrentScope].Level;
}

// Cuts a text that is too long without a marker, and treats null as empty. The source must not
// overlap the destination.
void CopyBounded(char* pDest, size_t size, const char* pSource)
{
    std::snprintf(pDest, size, "%s", OrEmpty(pSource));
}

// Compares only the leading letters and ignores case, so "Offline" also counts as off. Any other
// text gives the normal level.
tWarningLevel ParseWarningLevel(const char* text)
{
    if (strncasecmp(text, "off", 3) == 0)
        return ZQWARNING_OFF;
    if (strncasecmp(text, "minimum", 7) == 0)
        return ZQWARNING_MINIMUM;
    if (strncasecmp(text, "maximum", 7) == 0)
        return ZQWARNING_MAXIMUM;
    return ZQWARNING_NORMAL;
}

// What the message prefix says.
struct tPrefix
{
    char Initials[kInitialsSize] = {};
    bool bCaller = false;
    bool bAsset = false;
};

// Reads a prefix of the form digit, optional '^', optional '@', initials, ';'. "6^JB;Bad size"
// with ASSERT_DEFAULT gives level 6, bCaller set, initials "JB" and the message "Bad size". The
// flags are handed over only once the ';' is found, so "5 files missing" stays an ordinary
// message.
void ParsePrefix(const char*& message, tAssertLevel& level, tPrefix& prefix)
{
    if (!message || message[0] < '0' || message[0] > '9')
        return;
    const char* p = message + 1;
    bool bCaller = false, bAsset = false;
    if (*p == '^')
    {
        bCaller = true;
        ++p;
    }
    if (*p == '@')
    {
        bAsset = true;
        ++p;
    }
    size_t count = 0;
    while (*p && *p != ';' && count < kInitialsSize - 1)
        prefix.Initials[count++] = *p++;
    prefix.Initials[count] = '\0';
    if (*p != ';')
    {
        prefix.Initials[0] = '\0'; // no prefix after all
        return;
    }
    prefix.bCaller = bCaller;
    prefix.bAsset = bAsset;
    // A caller that names its own level keeps it, and its message keeps the prefix text; the
    // initials and flags are taken over in either case.
    if (level == ASSERT_DEFAULT)
    {
        level = static_cast<tAssertLevel>(message[0] - '0');
        message = p + 1;
    }
}

const char* LevelName(tAssertLevel level)
{
    return level >= ASSERT_REMINDER && level <= ASSERT_FATAL ? AssertLevelNames[level] : "Unknown";
}
} // namespace

// ---- Streams ---------------------------------------------------------------------------------------------------

tZQDebugStream* tZQDebug::GetTTyStream()
{
    // Made on first use, so printing works before ZQDebug_Initialise. A stream that is already set
    // is left alone.
    if (!m_pTTyStream)
    {
        static tDebugTTyStream s_Console;
        m_pTTyStream = &s_Console;
    }
    return m_pTTyStream;
}

void tDebugTTyStream::Output(const char* text)
{
#if ZQ_DEVTOOLS
    if (m_Active)
        MSDebug_Printf(text);
#endif
}

void tDebugFileStream::Open(const char* name)
{
    name = OrEmpty(name);
    // The name comes from the registry file: the log stays inside the output root.
    bool bRefused = name[0] == '/' || name[0] == '\0';
    // Visits the start of every path component: "logs/../x" is refused at its second component,
    // while "a..b" passes because the two dots do not form a whole component.
    for (const char* p = name; p && !bRefused; p = std::strchr(p, '/') ? std::strchr(p, '/') + 1 : nullptr)
        bRefused = p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0');
    int length = -1;
    // A name without a dot gets an extension, so "log" becomes "log.txt". snprintf returns the
    // length it needed, which is how a name too long for m_Filename is noticed below.
    if (!bRefused)
        length = std::strchr(name, '.') ? std::snprintf(m_Filename, sizeof m_Filename, "%s", name)
                                        : std::snprintf(m_Filename, sizeof m_Filename, "%s.%s", name, "txt");
    if (length < 0 || length >= static_cast<int>(sizeof m_Filename))
    {
        m_Filename[0] = '\0';
        m_Active = false;
        OSReport("Debug log '%s' refused: give a name of at most %d characters inside the output root\n", name,
                 FILENAME_SIZE - 5);
        return;
    }
    // Must be set before the banner, since ZQDebug_Printf skips an inactive stream.
    m_Active = true;

    static const char kRule[] = "------------------------------------------\n";
    ZQDebug_Printf(this, "%s", kRule);
    ZQDebug_Printf(this, "DEBUG LOG for version '%s'\n", ZQSys_GetProgramVersionName());
    const tZQRTC* pDate = ZQSys_GetDate();
    ZQDebug_Printf(this, "Created : %d/%d/%d %d:%d:%d\n", pDate->m_Day, pDate->m_Month, pDate->m_Year, pDate->m_Hour,
                   pDate->m_Minute, pDate->m_Second);
    ZQDebug_Printf(this, "%s", kRule);
}

void tDebugFileStream::Output(const char* text)
{
#if ZQ_DEVTOOLS
    if (!m_Active)
        return;
    // A newline takes two bytes, so the loop can end at 1017 at most; with the four closing bytes
    // that makes 1021, within the 1024 of the buffer. Longer text is cut.
    constexpr size_t kStopAt = 1016;
    char buffer[kTextSize];
    size_t filled = 0;
    for (const char* p = OrEmpty(text); *p && filled < kStopAt; ++p)
    {
        if (*p == '\n')
            buffer[filled++] = '\r';
        buffer[filled++] = *p;
    }
    // Copied without a terminator: the write below goes by the count in filled.
    std::memcpy(buffer + filled, "\r\n\r\n", 4);
    filled += 4;

    // Opened and closed for every text, so the log is complete whenever the program stops.
    FILE* pFile = DVDHost_OpenOutputFile(m_Filename, "a+");
    if (!pFile)
        pFile = DVDHost_OpenOutputFile(m_Filename, "w");
    if (!pFile)
        return;
    std::fseek(pFile, 0, SEEK_END);
    std::fwrite(buffer, 1, filled, pFile);
    std::fclose(pFile);
#else
    (void)text;
#endif
}

void tDebugAssertStream::Output(const char* text)
{
    // Whatever is printed to this stream is raised as an assertion with the text as its message.
    if (m_Active)
        ZQASSERT(false, text);
}

// ---- Printing --------------------------------------------------------------------------------------------------

void ZQDebug_Printf(const char* format, ...)
{
#if ZQ_DEVTOOLS
    OSWaitSemaphore(&s_PrintLock);
    const bool enabled = OSDisableInterrupts();
    char buffer[kTextSize];
    va_list args;
    va_start(args, format);
    ZQDebug_VFormat(buffer, sizeof buffer, kTruncatedText, format, args);
    va_end(args);
    // The finished text travels on as an argument of "%s", so a percent sign in it is not read as
    // a format again.
    ZQDebug_Print(buffer);
    OSSignalSemaphore(&s_PrintLock);
    OSRestoreInterrupts(enabled);
#else
    (void)format;
#endif
}

void ZQDebug_Printf(tZQDebugStream* pStream, const char* format, ...)
{
#if ZQ_DEVTOOLS
    const tWarningLevel level = CurrentWarningLevel();
    // A missing or inactive stream is a silent no-op, so callers can pass GetFileStream() without
    // checking it. Scopes below the normal warning level print nothing.
    if (!pStream || !pStream->Active() || level < ZQWARNING_NORMAL)
        return;
    char buffer[kTextSize];
    va_list args;
    va_start(args, format);
    if (!ZQDebug_VFormat(buffer, sizeof buffer, kTruncatedText, format, args))
        ZQDebug_Break();
    va_end(args);
    // Tags are removed before the output, so the log copy and the on-screen warning below get the
    // plain text too.
    if (s_StripHTML)
        MSDebug_StripHTML(buffer);
    pStream->Output(buffer);

    if (pStream == tZQDebug::GetTTyStream())
    {
        // The nested call is for the file stream, so it does not enter this branch again as long
        // as the two streams differ.
        ZQDebug_Printf(tZQDebug::GetFileStream(), "PRINTF: %s", buffer);
        // At the maximum level a console print is also put on the screen as a warning, with the
        // scope named unless it is the global one. It goes straight to MSDebug_ScreenAssert, so
        // the owner filter plays no part.
        if (level == ZQWARNING_MAXIMUM)
        {
            char warning[kTextSize];
            if (s_CurrentScope == 0)
                ZQDebug_Format(warning, sizeof warning, kTruncatedText, "WARNING : %s", buffer);
            else
                ZQDebug_Format(warning, sizeof warning, kTruncatedText, "WARNING : %s\n(%s Scope)", buffer,
                               OrEmpty(s_ScopeInfo[s_CurrentScope].pName));
            MSDebug_ScreenAssert(warning, ASSERT_WARNING, false);
        }
    }
#else
    (void)pStream;
    (void)format;
#endif
}

void ZQDebug_Print(const char* text)
{
    ZQDebug_Printf(tZQDebug::GetTTyStream(), "%s", text);
}

void ZQDebug_SetTTYColour(unsigned long) {}

void ZQDebug_ResetTTYColour()
{
    ZQDebug_SetTTYColour(0xFFFFFFFF);
}

// Works in place, which is possible because the output never gets ahead of the input. "<<" stands
// for a literal '<': "<b>Hi</b> a<<b" becomes "Hi a<b".
void MSDebug_StripHTML(char* text)
{
    char* pOut = text;
    const char* pIn = text;
    while (*pIn)
    {
        if (*pIn != '<')
        {
            *pOut++ = *pIn++;
            continue;
        }
        if (pIn[1] == '<')
        {
            *pOut++ = '<';
            pIn += 2;
            continue;
        }
        const char* pClose = std::strchr(pIn, '>');
        if (!pClose)
            break; // a tag that never closes runs to the end
        pIn = pClose + 1;
    }
    *pOut = '\0';
}

// ---- Scopes ----------------------------------------------------------------------------------------------------

void ZQDebug_StartScope(const char* name, const char* owner)
{
    // The deepest index is 63. Beyond it the index stays put and the new scope overwrites the top
    // entry.
    if (s_CurrentScope < kMaxScopes - 1)
        ++s_CurrentScope;
    else
        ZQASSERT(false, "Maximum debug scope level exceeded");
    // A scope starts from the default warning level, not from the level of the scope around it.
    s_ScopeInfo[s_CurrentScope] = {name, s_DefaultWarningLevel, owner};
}

void ZQDebug_EndScope()
{
    // Entry 0 is never closed, so s_CurrentScope stays a valid index.
    if (s_CurrentScope > 0)
        --s_CurrentScope;
    else
        ZQASSERT(false, "Unbalanced debug scope closure");
}

void ZQDebug_SetWarningLevel(tWarningLevel level)
{
    // Applies to the current scope and to scopes opened later. Enclosing scopes keep their own
    // level, which returns when the current one ends.
    s_DefaultWarningLevel = level;
    s_ScopeInfo[s_CurrentScope].Level = level;
}

bool ZQDebug_IsAssertActive()
{
    return g_Asserting.load() != 0;
}

// ---- Initialisation --------------------------------------------------------------------------------------------

void ZQDebug_Initialise()
{
    const char* warningLevel = ZQSys_GetRegString("warninglevel", "normal");
    const char* debugLog = ZQSys_GetRegString("debuglog", "none");
    // The registry may hand back null, and ParseWarningLevel and strncasecmp need a string.
    warningLevel = warningLevel ? warningLevel : "normal";
    debugLog = debugLog ? debugLog : "none";

    tDebugFileStream* pOldFile = s_pOwnFileStream;
    tDebugAssertStream* pOldAssert = s_pOwnAssertStream;
    // The new streams are installed before the old ones are deleted, so tZQDebug does not point at
    // a deleted stream in between.
    s_pOwnFileStream = new tDebugFileStream;
    s_pOwnAssertStream = new tDebugAssertStream;
    tZQDebug::SetFileStream(s_pOwnFileStream);
    tZQDebug::SetAssertStream(s_pOwnAssertStream);
    delete pOldFile;
    delete pOldAssert;

    // Must come after the assert stream is set, or the combined report would itself be collected.
    // Its prefix is built from the highest level seen: 6 gives "6^;Asserts were...", which
    // ParsePrefix turns back into level 6 with no initials.
    if (g_PreInitAsserts)
    {
        static long s_Ignore = 0;
        MSDebug_SetAssertInfo(__FILE__, __LINE__, __func__, &s_Ignore);
        MSDebug_AssertfFired(
            "%d^;Asserts were triggered before the assert system had initialised, here are the first few:\n\n%s",
            static_cast<int>(g_PreInitMaxLevel), g_FirstAssertMessages);
    }

    // Set before the log is opened, because the banner goes through ZQDebug_Printf and is left out
    // below the normal level.
    ZQDebug_SetWarningLevel(ParseWarningLevel(warningLevel));

    if (strncasecmp(debugLog, "none", 4) != 0)
        tZQDebug::GetFileStream()->Open(debugLog);

    // Removed first so that a second initialisation does not register the function twice.
    g_ZQCB_FrameSwap.RemoveFn(MSDebug_MainThreadAssertionFn, nullptr);
    g_ZQCB_FrameSwap.AddFn(MSDebug_MainThreadAssertionFn, nullptr);
    ZQDebug_FreeThreadAssert();
}

// ---- Assertions ------------------------------------------------------------------------------------------------

long MSDebug_ProcessValue(long value)
{
    return value != 0 ? 1 : 0;
}

// Stores the site for the MSDebug_AssertfFired that follows, whose variable arguments leave the
// site out. The two calls belong directly together, since another call here replaces the values.
void MSDebug_SetAssertInfo(const char* file, long line, const char* function, long* ignoreFlag)
{
    s_pCurrentFile = file;
    s_CurrentLine = line;
    s_pCurrentFunction = function;
    s_pIgnoreAlways = ignoreFlag;
}

void MSDebug_AssertfFired(const char* format, ...)
{
    char buffer[kTextSize];
    va_list args;
    va_start(args, format);
    const bool bFits = ZQDebug_VFormat(buffer, sizeof buffer, kTruncatedText, format, args);
    va_end(args);
    if (!bFits)
        ZQDebug_Break();
    // ASSERT_DEFAULT lets the digit in the message prefix set the level.
    MSDebug_AssertFired(s_pCurrentFile, s_CurrentLine, s_pCurrentFunction, buffer, s_pIgnoreAlways, ASSERT_DEFAULT);
}

void MSDebug_AssertFired(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                         tAssertLevel level)
{
    // Holding only fills this thread's fixed array, so no memory is claimed and no stream or
    // screen is touched. When the array is full the report is merely counted.
    if (t_HoldDepth > 0)
    {
        if (t_NumHeld < ZQDEBUG_MAX_HELD_REPORTS)
        {
            tHeldReport& held = t_Held[t_NumHeld++];
            held = {file, line, function, ignoreFlag, level, {}};
            CopyBounded(held.Message, sizeof held.Message, OrEmpty(message));
        }
        else
            ++t_NumDropped;
        return;
    }
    MSDebug_AssertFired_Main(file, line, function, message, ignoreFlag, level);
}

// Calls nest: each needs its own ZQDebug_ReleaseReports on the same thread.
void ZQDebug_HoldReports()
{
    ++t_HoldDepth;
}

void ZQDebug_ReleaseReports()
{
    // With a depth of 2 a release leaves 1 and returns; the outermost release goes on to raise
    // what was kept, oldest first.
    if (t_HoldDepth > 0 && --t_HoldDepth > 0)
        return;
    // Raising a report may claim memory, and so hold and release again: each is taken off the list before it is
    // raised, and a report held meanwhile joins the end of it.
    while (t_HoldDepth == 0 && (t_NumHeld > 0 || t_NumDropped > 0))
    {
        if (t_NumHeld == 0)
        {
            // Cleared before printing, so that reports dropped in the meantime start a new count.
            const long dropped = t_NumDropped;
            t_NumDropped = 0;
            ZQDebug_ReportLine("%ld more assertion report(s) were raised while a lock was held, and not kept", dropped);
            continue;
        }
        // Copied out because the shift below overwrites the first slot, and later reports may
        // reuse the array while this one is being raised.
        tHeldReport report = t_Held[0];
        for (int i = 1; i < t_NumHeld; ++i)
            t_Held[i - 1] = t_Held[i];
        --t_NumHeld;
        MSDebug_AssertFired_Main(report.pFile, report.Line, report.pFunction, report.Message, report.pIgnoreFlag,
                                 report.Level);
    }
}

// Prints one line directly with OSReport, past the streams and the assertion path. The text is cut
// at 511 characters and loses its message prefix.
void ZQDebug_ReportLine(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OSReport("%s\n", ZQDebug_MessageText(text));
}

// Returns a pointer into the given message, just behind its prefix, or the message itself when it
// has none. Null comes back as null.
const char* ZQDebug_MessageText(const char* message)
{
    tAssertLevel level = ASSERT_DEFAULT;
    tPrefix prefix;
    ParsePrefix(message, level, prefix);
    return message;
}

// Looks through a comma-separated list, ignoring case. An entry matches when it begins with the
// user's name: for "JB,Anna" the user "ann" fails at "JB" and matches "Anna". An empty list
// belongs to nobody. Spaces after a comma are not skipped.
bool MSDebug_OwnedByMe(const char* owners, const char* user)
{
    if (!owners || !*owners || !user)
        return false;
    for (const char* pEntry = owners;;)
    {
        const char* pUser = user;
        const char* pOwner = pEntry;
        while (*pUser && *pOwner && *pOwner != ',' &&
               std::tolower(static_cast<unsigned char>(*pUser)) == std::tolower(static_cast<unsigned char>(*pOwner)))
        {
            ++pUser;
            ++pOwner;
        }
        if (!*pUser)
            return true;
        pEntry = std::strchr(pEntry, ',');
        if (!pEntry)
            return false;
        ++pEntry;
    }
}

void ZQDebug_SetReportObserver(tZQDebugReportFn fn)
{
    s_pReportObserver = fn;
}

void MSDebug_AssertFired_Main(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                              tAssertLevel level)
{
    g_BreakOnReady = false;
    const tWarningLevel warningLevel = CurrentWarningLevel();
    const char* user = OrEmpty(ZQSys_GetRegString("User", ""));
    // A report raised while another is being handled, for example by a stream or the observer,
    // ends here and cannot recurse. With warnings off nothing is printed, counted or observed.
    if (g_Asserting.load() != 0 || warningLevel == ZQWARNING_OFF)
        return;

    file = OrEmpty(file);
    function = OrEmpty(function);
    message = OrEmpty(message);
    tPrefix prefix;
    ParsePrefix(message, level, prefix);

    // Owner text, kind and the "User" filter.
    const tScopeInfo& scope = s_ScopeInfo[s_CurrentScope];
    const char* scopeOwner = OrEmpty(scope.pOwner);
    char ownerText[kOwnerTextSize];
    const char* kind = "Owner";
    bool bShown = true;
    bool bUsersOwn = false;
    CopyBounded(ownerText, sizeof ownerText, "Owner");
    // Initials in the message take precedence over the owner of the scope.
    if (prefix.Initials[0])
        ZQDebug_Format(ownerText, sizeof ownerText, kTruncatedShort, "Owner %s", prefix.Initials);
    else if (scopeOwner[0])
    {
        ZQDebug_Format(ownerText, sizeof ownerText, kTruncatedShort, "Owner %s (%s)", scopeOwner, prefix.Initials);
        // From here on the scope's owner stands in for the initials, for the User filter as well
        // as the observer.
        CopyBounded(prefix.Initials, sizeof prefix.Initials, scopeOwner);
    }

    // Asset reports skip the User filter, so they are offered to everyone.
    if (prefix.bAsset)
    {
        kind = "Asset";
        if (prefix.Initials[0])
            ZQDebug_Format(ownerText, sizeof ownerText, kTruncatedShort, "Asset %s", prefix.Initials);
        else
            CopyBounded(ownerText, sizeof ownerText, "Asset");
    }
    else if (prefix.bCaller)
    {
        // '^' puts the report on the caller, meaning the owner of the current scope. With scope
        // owner "AN" and initials "JB" the text reads "Caller AN (Owner JB)"; it has to be
        // formatted before the initials are overwritten.
        kind = "Caller";
        if (scopeOwner[0])
        {
            ZQDebug_Format(ownerText, sizeof ownerText, kTruncatedShort, "Caller %s (Owner %s)", scopeOwner,
                           prefix.Initials);
            CopyBounded(prefix.Initials, sizeof prefix.Initials, scopeOwner);
        }
        else
            ZQDebug_Format(ownerText, sizeof ownerText, kTruncatedShort, "Caller unknown (Owner %s)", prefix.Initials);
        // Without a known scope owner there is nobody to filter by, and the report stays shown.
        if (user[0] && scopeOwner[0])
        {
            if (MSDebug_OwnedByMe(scopeOwner, user))
            {
                kind = "You";
                bUsersOwn = true;
            }
            else if (level < ASSERT_ERROR)
                bShown = false;
        }
    }
    else if (user[0])
    {
        // With a User entry, somebody else's report below ASSERT_ERROR is kept off the screen.
        // Reports without initials are shown, and with no User entry nothing is filtered.
        if (MSDebug_OwnedByMe(prefix.Initials, user))
        {
            kind = "You";
            bUsersOwn = true;
        }
        else if (prefix.Initials[0] && level < ASSERT_ERROR)
            bShown = false;
    }

    char threadLine[kTextSize];
    ZQDebug_Format(threadLine, sizeof threadLine, kTruncatedText, "Thread: %s\n", tZQThread::GetThreadName());

    // This text serves the console, the log, the observer and the early collection; the screen
    // version is built separately below.
    char text[kTextSize];
    bool bFits = s_CurrentScope == 0
                     ? ZQDebug_Format(text, sizeof text, kTruncatedText,
                                      "%s[%s] %s assertion fired at line %i in function %s in file\n%s(%i) :\n\"%s\"\n",
                                      threadLine, ownerText, LevelName(level), static_cast<int>(line), function, file,
                                      static_cast<int>(line), message)
                     : ZQDebug_Format(text, sizeof text, kTruncatedText,
                                      "%s[%s] %s fired at line %i in function %s in file\n%s(%i) :\n\"%s\"\n(%s (%s) "
                                      "Scope)\n",
                                      threadLine, ownerText, LevelName(level), static_cast<int>(line), function, file,
                                      static_cast<int>(line), message, OrEmpty(scope.pName), scopeOwner);

    tZQDebugStream* pSink = tZQDebug::GetAssertStream();
    if (!pSink || !pSink->Active())
    {
        // The assertion system is not up yet: keep the report for the combined one ZQDebug_Initialise makes.
        const size_t used = std::strlen(g_FirstAssertMessages);
        // The limit of 1022 leaves room for the added newline and the terminator. A report that
        // does not fit is left out whole, but still counts and can still raise the highest level.
        if (std::strlen(text) + used < sizeof g_FirstAssertMessages - 2)
        {
            std::strcat(g_FirstAssertMessages, text);
            std::strcat(g_FirstAssertMessages, "\n");
        }
        if (level > g_PreInitMaxLevel)
            g_PreInitMaxLevel = level;
        ++g_PreInitAsserts;
        return;
    }

    // Set until the end of the handling, and so covering the prints, the screen, the observer and
    // the close callbacks.
    g_Asserting = 1;
    if (!bFits)
        ZQDebug_Break();

    ZQDebug_SetTTYColour(0xFF0000FF);
    MSDebug_Printf(text);
    ZQDebug_ResetTTYColour();
    ZQDebug_Printf(tZQDebug::GetFileStream(), "%s", text);

    // The console text is kept for the observer; the screen text gets its own buffer.
    char screen[kTextSize];
    // A single digit, so the level has to lie between 0 and 9.
    const char levelDigit = static_cast<char>('0' + level);
    // Opens with two picture references, one for the level and one for the kind; level 6 in the
    // user's own code gives "{//Corvane/DebugAsset/6}{//Corvane/DebugAsset/You}". They make this
    // text longer than the console text, so it can be cut when that one was not.
    bFits = s_CurrentScope == 0
                ? ZQDebug_Format(screen, sizeof screen, kTruncatedText,
                                 "{//Corvane/DebugAsset/%c}{//Corvane/DebugAsset/%s}\n%s\n%s%s assertion fired at line "
                                 "%i in function %s in file\n%s(%i) :\n\"%s\"\n",
                                 levelDigit, kind, ownerText, threadLine, LevelName(level), static_cast<int>(line),
                                 function, file, static_cast<int>(line), message)
                : ZQDebug_Format(screen, sizeof screen, kTruncatedText,
                                 "{//Corvane/DebugAsset/%c}{//Corvane/DebugAsset/%s}\n%s\n%s%s fired at line %i in "
                                 "function %s in file\n%s(%i) :\n\"%s\"\n(%s (%s) Scope)\n",
                                 levelDigit, kind, ownerText, threadLine, LevelName(level), static_cast<int>(line),
                                 function, file, static_cast<int>(line), message, OrEmpty(scope.pName), scopeOwner);
    if (!bFits)
        ZQDebug_Break();

    // The user's own reports break from ASSERT_QUESTION up, anybody's from ASSERT_IMPORTANT up. A
    // Condition (3) therefore breaks for its owner, while an Error (6) of someone else is shown
    // without a break.
    const bool bBreak = (bUsersOwn && level >= ASSERT_QUESTION) || level >= ASSERT_IMPORTANT;
    const bool bOffered = warningLevel >= ZQWARNING_NORMAL && bShown;
    // The screen call stands before the test of ignoreFlag, so a report without a flag is still
    // shown. A non-zero answer means skip from now on.
    if (bOffered && MSDebug_ScreenAssert(screen, level, bBreak) != 0 && ignoreFlag)
        *ignoreFlag = 1;
    if (!bShown && ignoreFlag)
        *ignoreFlag = 1; // another developer's: printed once, then silenced

    // Told about filtered reports too; bOffered says whether the screen was used. The pointers
    // lead to local buffers and are good only during the call.
    if (s_pReportObserver)
        s_pReportObserver(
            {level, message, prefix.Initials, kind, ownerText, text, bOffered, bUsersOwn, bOffered && bBreak});

    g_ZQCB_AssertClose.CallFns(nullptr);

    // Life and Fatal halt even when the warning level kept them off the screen.
    if (level >= ASSERT_LIFE)
    {
        ZQDebug_Break();
        ZQDebug_Halt(level);
    }
    g_Asserting = 0;
}
