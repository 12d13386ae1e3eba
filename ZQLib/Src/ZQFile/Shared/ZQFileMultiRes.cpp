// The multi-resolution file system: a name beginning with '!' is opened as the first of its resolution variants
// that the chain can open, the variant best suited to the screen first, and finally as the name without the '!'.
#include "ZQFile/ZQFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
const char* const kResFile = "MultiRes/Res.txt";
constexpr size_t kNewPathSize = 256;

bool s_MultiresInitialised = false;
char* s_pFileContents = nullptr;
// One block: the table, then the same entries in priority order.
tResolution* s_pResolutions = nullptr;
tResolution** s_ppPrioritisedResolutions = nullptr;
long s_MaxIndex = 0;
long s_StartIndex = -1;
// The candidate iteration of ZQFile_StartMultiRes and ZQFile_NextMultiRes: one per thread, so the loading thread
// and the main thread can open '!' names at once.
thread_local long s_MultiresIndex = 0;
thread_local char s_NewPath[kNewPathSize];

// Taken while the tables are built; recursive, since reading "MultiRes/Res.txt" goes through the chain.
std::recursive_mutex& InitMutex()
{
    static std::recursive_mutex s_Mutex;
    return s_Mutex;
}

void EnsureInitialised()
{
    std::lock_guard<std::recursive_mutex> lock(InitMutex());
    if (!s_MultiresInitialised)
        ZQFile_InitMultiRes();
}

// A table of `count` entries and its priority array in one block.
tResolution* ClaimTable(long count)
{
    const long bytes = count * static_cast<long>(sizeof(tResolution) + sizeof(tResolution*));
    return static_cast<tResolution*>(ZQCLAIM(static_cast<int32_t>(bytes), tZODov::NORMAL));
}

tResolution** PriorityOf(tResolution* pTable, long count)
{
    return reinterpret_cast<tResolution**>(pTable + count);
}

// A decimal number as "%d" reads it (leading spaces skipped), kept to 32 bits.
bool ReadNumber(const char*& p, int32_t& value)
{
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int32_t>(number);
    p = end;
    return true;
}

// One line of the file: an optional '!', an optional 'w' or 'W', then width_height[_ID]. False for a line that
// does not give a width and a height of at least 1 line.
bool ParseLine(char* pLine, tResolution& entry, bool& bStart)
{
    const char* p = pLine;
    bStart = *p == '!';
    if (bStart)
        ++p;
    entry.m_pPath = p;
    entry.m_Widescreen = (*p == 'w' || *p == 'W') ? 1 : 0;
    if (entry.m_Widescreen)
        ++p;
    entry.m_Postfix = 0;
    entry.m_ID = -1;
    if (!ReadNumber(p, entry.m_X) || *p++ != '_' || !ReadNumber(p, entry.m_Y))
        return false;
    if (*p == '_')
    {
        ++p;
        int32_t id = 0;
        if (ReadNumber(p, id))
            entry.m_ID = id;
    }
    return entry.m_Y != 0;
}

void ReleaseTables()
{
    tZODov::Release(s_pResolutions);
    tZODov::Release(s_pFileContents);
    s_pResolutions = nullptr;
    s_ppPrioritisedResolutions = nullptr;
    s_pFileContents = nullptr;
    s_MaxIndex = 0;
    s_StartIndex = -1;
}

// The candidate name of one variant into out; false when it does not fit (the variant is then skipped).
bool MakeCandidate(const tResolution& variant, const char* pName, char* pOut)
{
    int length;
    if (!variant.m_Postfix)
        length = std::snprintf(pOut, kNewPathSize, "MultiRes/%s/%s", variant.m_pPath, pName);
    else if (const char* pDot = std::strrchr(pName, '.'))
        length = std::snprintf(pOut, kNewPathSize, "%.*s%s.%s", static_cast<int>(pDot - pName), pName, variant.m_pPath,
                               pDot + 1);
    else
        length = std::snprintf(pOut, kNewPathSize, "%s%s", pName, variant.m_pPath);
    return length >= 0 && static_cast<size_t>(length) < kNewPathSize;
}

// The next candidate of a '!' name: index -1 starts; each variant in priority order, then the name without its
// '!', then null.
const char* NextCandidate(const char* pPath, long& index, char* pOut)
{
    if (!pPath || pPath[0] != '!')
        return nullptr;
    EnsureInitialised();
    if (index < 0)
        index = 0;
    while (index < s_MaxIndex)
        if (MakeCandidate(*s_ppPrioritisedResolutions[index++], pPath + 1, pOut))
            return pOut;
    if (index == s_MaxIndex)
    {
        ++index;
        return pPath + 1;
    }
    return nullptr;
}
} // namespace

void ZQFile_InitMultiRes()
{
    std::lock_guard<std::recursive_mutex> lock(InitMutex());
    s_MultiresInitialised = true;
    ReleaseTables();

    const long size = ZQFile_GetSize(kResFile);
    if (size <= 0)
        return;
    void* pBuffer = nullptr;
    if (ZQFile_ReadAll(kResFile, tZODov::NORMAL, &pBuffer, 1) != size || !pBuffer)
    {
        tZODov::Release(pBuffer);
        return;
    }
    char* const pText = static_cast<char*>(pBuffer);

    // Lines end at any character below 32; each kept line is terminated in place.
    long lines = 0;
    for (long i = 0; i < size;)
    {
        if (static_cast<unsigned char>(pText[i]) < 32)
        {
            ++i;
            continue;
        }
        long end = i;
        while (end < size && static_cast<unsigned char>(pText[end]) >= 32)
            ++end;
        if (end == size)
        {
            ZQASSERT(false, "MultiRes/Res.txt must end in a blank line");
            pText[i] = '\0';
            break;
        }
        pText[end] = '\0';
        ++lines;
        i = end + 1;
    }
    if (lines == 0)
    {
        tZODov::Release(pText);
        return;
    }

    tResolution* pTable = ClaimTable(lines);
    if (!pTable)
    {
        ZQASSERT(false, "No room for the resolution table of MultiRes/Res.txt");
        tZODov::Release(pText);
        return;
    }
    long count = 0;
    long start = -1;
    for (long i = 0, line = 0; i < size && line < lines; ++i)
    {
        if (pText[i] == '\0' || static_cast<unsigned char>(pText[i]) < 32)
            continue;
        char* pLine = pText + i;
        i += static_cast<long>(std::strlen(pLine));
        ++line;
        bool bStart = false;
        if (!ParseLine(pLine, pTable[count], bStart))
        {
            ZQDebug_Printf("%s: line '%s' skipped: it needs width_height[_ID] with a height other than 0\n", kResFile,
                           pLine);
            continue;
        }
        if (bStart)
            start = count;
        ++count;
    }
    if (count == 0)
    {
        tZODov::Release(pTable);
        tZODov::Release(pText);
        return;
    }
    // The block was sized for every line; the priority array sits after all of them.
    tResolution** ppPriority = PriorityOf(pTable, lines);
    s_pFileContents = pText;
    s_pResolutions = pTable;
    s_ppPrioritisedResolutions = ppPriority;
    s_MaxIndex = count;
    s_StartIndex = start;

    if (start >= 0)
        ZQFile_SetResolution(pTable[start].m_X, pTable[start].m_Y, pTable[start].m_Widescreen != 0, pTable[start].m_ID);
    else
        ZQFile_SetResolution(
            __ZQScreen.Width, __ZQScreen.Height,
            ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN, 0);
}

void ZQFile_SetResolution(long X, long Y, bool widescreen, long ID)
{
    EnsureInitialised();
    if (s_MaxIndex == 0)
        return;
    long best = -1;
    if (Y != 0)
    {
        const float target = static_cast<float>(X) / static_cast<float>(Y);
        float bestAspect = 100000.0f;
        long bestWidth = 10000;
        long bestID = 10000;
        for (long i = 0; i < s_MaxIndex; ++i)
        {
            const tResolution& entry = s_pResolutions[i];
            if (entry.m_Y == 0)
                continue;
            const float d = std::fabs(static_cast<float>(entry.m_X) / static_cast<float>(entry.m_Y) - target);
            const long w = std::labs(X - entry.m_X);
            const long id = std::labs(ID - entry.m_ID);
            const bool bWideMatches = (entry.m_Widescreen != 0) == widescreen;
            const bool bBestWideMatches = best >= 0 && (s_pResolutions[best].m_Widescreen != 0) == widescreen;
            const bool bTake =
                (d < bestAspect && w <= bestWidth) ||
                (d == bestAspect && (w < bestWidth || (w == bestWidth && id < bestID))) ||
                (d == bestAspect && best >= 0 && !bBestWideMatches && bWideMatches) ||
                (d == bestAspect && best >= 0 && 1.7f - target < 0.2f && bBestWideMatches && !bWideMatches);
            if (bTake)
            {
                best = i;
                bestAspect = d;
                bestWidth = w;
                bestID = id;
            }
        }
    }
    // Without a screen size (or a variant of any height) nothing is better suited: the table's order stands.
    if (best < 0)
        best = 0;

    long filled = 0;
    long below = best - 1, above = best + 1;
    s_ppPrioritisedResolutions[filled++] = &s_pResolutions[best];
    for (bool bBelow = true; filled < s_MaxIndex; bBelow = !bBelow)
    {
        if ((bBelow && below >= 0) || above >= s_MaxIndex)
            s_ppPrioritisedResolutions[filled++] = &s_pResolutions[below--];
        else
            s_ppPrioritisedResolutions[filled++] = &s_pResolutions[above++];
    }
}

void ZQFile_MultiResAddPath(const char* pPath, long X, long Y, long ID, bool Widescreen, bool Postfix)
{
    EnsureInitialised();
    std::lock_guard<std::recursive_mutex> lock(InitMutex());
    const long count = s_MaxIndex + 1;
    tResolution* pTable = ClaimTable(count);
    if (!pTable)
    {
        ZQASSERT(false, "No room to add a resolution variant");
        return;
    }
    tResolution** ppPriority = PriorityOf(pTable, count);
    for (long i = 0; i < s_MaxIndex; ++i)
    {
        pTable[i] = s_pResolutions[i];
        ppPriority[i] = pTable + (s_ppPrioritisedResolutions[i] - s_pResolutions);
    }
    tResolution& added = pTable[s_MaxIndex];
    added.m_X = static_cast<int32_t>(X);
    added.m_Y = static_cast<int32_t>(Y);
    added.m_ID = static_cast<int32_t>(ID);
    added.m_Widescreen = Widescreen ? 1 : 0;
    added.m_Postfix = Postfix ? 1 : 0;
    added.m_pPath = pPath ? pPath : "";
    ppPriority[s_MaxIndex] = &added;

    tZODov::Release(s_pResolutions);
    s_pResolutions = pTable;
    s_ppPrioritisedResolutions = ppPriority;
    s_MaxIndex = count;
}

const char* ZQFile_StartMultiRes(const char* pPath)
{
    if (!pPath || pPath[0] != '!')
        return pPath;
    s_MultiresIndex = -1;
    return NextCandidate(pPath, s_MultiresIndex, s_NewPath);
}

const char* ZQFile_NextMultiRes(const char* pPath)
{
    return NextCandidate(pPath, s_MultiresIndex, s_NewPath);
}

const tResolution* ZQFile_GetMultiRes(long Priority)
{
    EnsureInitialised();
    if (Priority < 0 || Priority >= s_MaxIndex)
        return nullptr;
    return s_ppPrioritisedResolutions[Priority];
}

// ---- The file system -------------------------------------------------------------------------------------------

tMultiresSystem::tMultiresSystem()
{
    CreateFileHandles();
}

tFileSystem::tFileHandle* tMultiresSystem::CreateFileHandle()
{
    return ZQNEW(tZODov::NORMAL) tMultiresSystemFileHandle(this);
}

tMultiresSystem::tMultiresSystemFileHandle::tMultiresSystemFileHandle(tFileSystem* pFileSystem)
    : tFileHandle(pFileSystem), m_pParent(nullptr)
{
}

bool tMultiresSystem::tMultiresSystemFileHandle::OpenRead(const char* pFilename, unsigned long Flag)
{
    if (!pFilename || pFilename[0] != '!')
        return false;
    // This open's own iteration, so a '!' name opened while the candidate is tried cannot disturb it.
    char candidate[kNewPathSize];
    long index = -1;
    for (const char* pName = NextCandidate(pFilename, index, candidate); pName;
         pName = NextCandidate(pFilename, index, candidate))
    {
        m_pParent = tFileSystem::OpenRead(pName, Flag, nullptr);
        if (m_pParent)
            return true;
    }
    return false;
}

void tMultiresSystem::tMultiresSystemFileHandle::CloseFile()
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to close file");
        return;
    }
    m_pParent->Close();
    m_pParent = nullptr;
}

long tMultiresSystem::tMultiresSystemFileHandle::Length() const
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to attain length");
        return 0;
    }
    return m_pParent->Length();
}

long tMultiresSystem::tMultiresSystemFileHandle::Position() const
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to attain position");
        return 0;
    }
    return m_pParent->Position();
}

bool tMultiresSystem::tMultiresSystemFileHandle::SeekForward(long Offset)
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to seek");
        return false;
    }
    return m_pParent->SeekForward(Offset);
}

bool tMultiresSystem::tMultiresSystemFileHandle::IsOpen() const
{
    return m_pParent && m_pParent->IsOpen();
}

long tMultiresSystem::tMultiresSystemFileHandle::Read(void* pDest, long Bytes)
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to read");
        return 0;
    }
    return m_pParent->Read(pDest, Bytes);
}
