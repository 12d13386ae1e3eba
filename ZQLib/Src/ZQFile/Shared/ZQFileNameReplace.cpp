// The name-replacement file system: a registered list of names, each opened as another name through the whole
// chain.
#include "ZQFile/ZQFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

namespace
{
// Maps registered names to other names and opens the replacement through the whole chain of file
// systems. ZQFile_SetupNameRemapping fills one table shared by all threads, and FindPair looks
// names up in it, ignoring ASCII case and slash direction. The file handle then opens the
// replacement from the root of the chain and keeps the resulting handle as m_pParent, which
// answers its length, position, seek and read calls. The table keeps the callers' pointers, so the
// name strings must outlive their registration.
struct tReplacePair
{
    const char* pFrom;
    const char* pTo;
};

tReplacePair s_pReplacePairs[tNameReplaceSystem::MAX_REPLACEPAIRS];
long s_NumReplacePairs = 0;

// The pairs whose replacement is being opened on this thread, one inside the other: a list that leads back to a
// name it replaced would otherwise open forever.
thread_local uint32_t s_PairsOpening = 0;
static_assert(tNameReplaceSystem::MAX_REPLACEPAIRS <= 32, "one bit per pair");

char Fold(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c == '\\' ? '/' : c;
}

bool SameName(const char* a, const char* b)
{
    const size_t length = std::strlen(a);
    return length == std::strlen(b) && memicmp_slash(a, b, static_cast<long>(length)) == 0;
}
} // namespace

long memicmp_slash(const char* pA, const char* pB, long Length)
{
    // Does not stop at a terminator, so both texts must hold at least Length characters; the
    // callers here compare the lengths first.
    for (long i = 0; i < Length; ++i)
    {
        const unsigned char a = static_cast<unsigned char>(Fold(pA[i]));
        const unsigned char b = static_cast<unsigned char>(Fold(pB[i]));
        if (a != b)
            return static_cast<long>(a) - static_cast<long>(b);
    }
    return 0;
}

void ZQFile_SetupNameRemapping(const char** pReplacePairs, bool Append)
{
    if (!Append)
        s_NumReplacePairs = 0;
    if (!pReplacePairs)
        return;
    // A null "from" ends the list. A null "to" also ends it: {"a", "b", "c", null} stores a->b and
    // c->c, then breaks, because a further step of 2 would read past the null.
    for (long i = 0; pReplacePairs[i]; i += 2)
    {
        long slot = s_NumReplacePairs;
        if (slot >= tNameReplaceSystem::MAX_REPLACEPAIRS)
        {
            ZQASSERTF(false, ("ZQFile_SetupNameRemapping: Maximum number of replace pairs reached (MAX_REPLACEPAIRS "
                              "= %d)",
                              static_cast<int>(tNameReplaceSystem::MAX_REPLACEPAIRS)));
            // With the table full, each further pair overwrites the last slot, so the earlier
            // pairs keep their places.
            slot = tNameReplaceSystem::MAX_REPLACEPAIRS - 1;
        }
        else
            ++s_NumReplacePairs;
        const char* pTo = pReplacePairs[i + 1];
        s_pReplacePairs[slot] = tReplacePair{pReplacePairs[i], pTo ? pTo : pReplacePairs[i]};
        if (!pTo)
            break;
    }
}

namespace
{
// The pair that replaces a name, or -1.
long FindPair(const char* pFileName)
{
    if (!pFileName)
        return -1;
    const size_t length = std::strlen(pFileName);
    // The first match wins, so an appended pair does not override an older one for the same name.
    for (long i = 0; i < s_NumReplacePairs; ++i)
    {
        const tReplacePair& pair = s_pReplacePairs[i];
        if (std::strlen(pair.pFrom) == length && memicmp_slash(pair.pFrom, pFileName, static_cast<long>(length)) == 0)
            return i;
    }
    return -1;
}
} // namespace

const char* ZQFile_CheckForRemappedName(const char* pFileName)
{
    const long pair = FindPair(pFileName);
    // Follows one step only: with a->b and b->c, "a" gives "b" here, while opening "a" goes on to
    // "c" through the chain.
    return pair < 0 ? pFileName : s_pReplacePairs[pair].pTo;
}

tNameReplaceSystem::tNameReplaceSystem()
{
    CreateFileHandles();
}

tFileSystem::tFileHandle* tNameReplaceSystem::CreateFileHandle()
{
    return ZQNEW(tZODov::NORMAL) tNameReplaceFileHandle(this);
}

tNameReplaceSystem::tNameReplaceFileHandle::tNameReplaceFileHandle(tFileSystem* pFileSystem)
    : tFileHandle(pFileSystem), m_pParent(nullptr)
{
}

bool tNameReplaceSystem::tNameReplaceFileHandle::OpenRead(const char* pFilename, unsigned long Flag)
{
    const long pair = FindPair(pFilename);
    if (pair < 0)
        return false;
    const char* pReplacement = s_pReplacePairs[pair].pTo;
    // A name replaced by itself (a "from" without a "to") is left to the file systems below.
    if (SameName(pReplacement, pFilename))
        return false;
    const uint32_t bit = 1u << pair;
    // With a->b and b->a, opening "a" sets bit 0 and opens "b", which sets bit 1 and opens "a"
    // again. Bit 0 is then found set, so this file system declines and the innermost search goes
    // on to the next ones with "a".
    if (s_PairsOpening & bit)
    {
        ZQASSERTF(false, ("6;Name replacements lead round in a circle at '%s'", pFilename));
        return false;
    }
    s_PairsOpening |= bit;
    m_pParent = tFileSystem::OpenRead(pReplacement, Flag, nullptr);
    s_PairsOpening &= ~bit;
    return m_pParent != nullptr;
}

void tNameReplaceSystem::tNameReplaceFileHandle::CloseFile()
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to close file");
        return;
    }
    // Close also returns the parent to its own pool; clearing the pointer makes IsOpen false
    // before this handle is reused.
    m_pParent->Close();
    m_pParent = nullptr;
}

long tNameReplaceSystem::tNameReplaceFileHandle::Length() const
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to attain length");
        return 0;
    }
    return m_pParent->Length();
}

long tNameReplaceSystem::tNameReplaceFileHandle::Position() const
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to attain position");
        return 0;
    }
    return m_pParent->Position();
}

bool tNameReplaceSystem::tNameReplaceFileHandle::SeekForward(long Offset)
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to seek");
        return false;
    }
    return m_pParent->SeekForward(Offset);
}

bool tNameReplaceSystem::tNameReplaceFileHandle::IsOpen() const
{
    return m_pParent && m_pParent->IsOpen();
}

long tNameReplaceSystem::tNameReplaceFileHandle::Read(void* pDest, long Bytes)
{
    if (!m_pParent)
    {
        ZQASSERT(false, "6;No parent but trying to read");
        return 0;
    }
    return m_pParent->Read(pDest, Bytes);
}
