#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

int32_t RotateLeft5(int32_t h)
{
    const uint32_t u = static_cast<uint32_t>(h);
    return static_cast<int32_t>((u << 5) | (u >> 27));
}

// Characters n*4 to n*4+3 as one word, the first in the most significant byte.
int32_t CharWord(const char* pName, int n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pName) + n * 4;
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}
} // namespace

tZQAssetName::tZQAssetName() : m_Hash(0), m_Name{} {}

tZQAssetName::tZQAssetName(const char* pName) : m_Hash(0), m_Name{}
{
    SetName(pName);
}

tZQAssetName::tZQAssetName(const char* pName, tZQAssetGroup** ppGroup, bool CreateGroupIfNotExist) : m_Hash(0), m_Name{}
{
    SetName(pName, ppGroup, CreateGroupIfNotExist);
}

bool tZQAssetName::SetName(const char* pName)
{
    return SetName(pName, nullptr, false);
}

bool tZQAssetName::SetName(const char* pName, tZQAssetGroup** ppGroup, bool CreateGroupIfNotExist)
{
    m_Hash = 0;
    std::memset(m_Name, 0, sizeof m_Name);
    if (pName == nullptr)
        return true;

    const char* p = pName;
    for (;;)
    {
        char segment[MAX_CHARS + 1] = {};
        int32_t n = 0;
        int32_t h = 0;
        bool bCut = false;
        while (*p != 0 && !IsSeparator(*p))
        {
            if (n == MAX_CHARS)
            {
                // A longer segment is the name, cut to its first MAX_CHARS characters: the rest of the text, later
                // segments included, is dropped.
                bCut = true;
                break;
            }
            char c = *p++;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            segment[n++] = c;
            h = RotateLeft5(h) ^ static_cast<int32_t>(static_cast<signed char>(c));
        }
        std::memcpy(m_Name, segment, sizeof m_Name);
        m_Hash = h ^ n;
        if (bCut)
        {
            ZQASSERTF(false, ("4@;Asset name '%.200s' has a part longer than %d characters: it is cut to '%s'", pName,
                              MAX_CHARS, m_Name));
            return false;
        }
        if (*p == 0)
            return true;

        // The segment ended with a separator: it names a group on the way.
        ++p;
        if (ppGroup == nullptr || *ppGroup == nullptr)
            continue;
        tZQAssetGroup*& rGroup = *ppGroup;
        if (n == 0)
        {
            if (IsSeparator(*p))
            {
                rGroup = tZQAssetPool::GetRoot();
                ++p;
            }
        }
        else if (segment[0] == '.')
        {
            if (n == 1)
                continue;
            if (n == 2 && segment[1] == '.')
                rGroup = rGroup->GetParent(); // null at the root: resolution fails
            else
                rGroup = nullptr;
        }
        else
        {
            tZQAssetGroup* pChild = rGroup->FindGroup(*this);
            if (pChild == nullptr && CreateGroupIfNotExist)
                pChild = rGroup->CreateGroup(*this, true, true);
            rGroup = pChild;
        }
    }
}

long tZQAssetName::Compare(const tZQAssetName& rOther) const
{
    if (m_Hash != rOther.m_Hash)
        return m_Hash > rOther.m_Hash ? 1 : -1;
    // Equal hashes say nothing about the text, not even when both are 0. The characters after the terminator are
    // all zero, so the first pair of equal zero words ends the comparison.
    for (int i = 0; i < (MAX_CHARS + 1) / 4; ++i)
    {
        const int32_t a = CharWord(m_Name, i);
        const int32_t b = CharWord(rOther.m_Name, i);
        if (a != b)
            return a > b ? 1 : -1;
        if (a == 0)
            return 0;
    }
    return 0;
}
