/*
 * Keeps animation groups as a tree of first-child and sibling links, and finds groups by
 * space-separated names and animations by position or pointer. AddChild builds the tree and
 * records depth; CreateIndexes then walks it and enters relative paths into the name indexes of
 * the ancestors. Get looks paths up there and turns the stored value into a group through Resolve.
 * The recursive walks start at the group they are called on and carry on through its later
 * siblings, so call them on the root or a first child to cover a whole level.
 */
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

tZQAnimGroup::tZQAnimGroup()
    : m_Expand(false), m_X(0.0f), m_Y(0.0f), m_Boxed(false), m_Selected(false), m_SelectedAnimID(0), m_Index(-1),
      m_Visible(false), m_Generation(0), m_Descrip{}, m_pIndex(nullptr), m_pAnimList(nullptr), m_pNext(nullptr),
      m_pPrev(nullptr), m_pChildren(nullptr), m_pParent(nullptr), m_EnumID(-1), m_pAnimIDs(nullptr),
      m_NumAnimIDs(0), m_NumGroupIDs(0), m_pRootGroup(nullptr), m_pGroupArray(nullptr)
{
    tZQAnimGroup::Clear();
}

// The body releases the name index and leaves child groups, the ID array and the animation list
// alone.
tZQAnimGroup::~tZQAnimGroup()
{
    if (m_pIndex != nullptr)
        ZQIndex_ReleaseIndex(m_pIndex);
}

// Forgets the links and the index pointer without releasing anything, so a group that holds an
// index needs ReleaseIndexes first. The name, position and animation IDs stay as they are.
void tZQAnimGroup::Clear()
{
    m_pNext = m_pPrev = m_pChildren = m_pParent = nullptr;
    m_pIndex = nullptr;
    m_Expand = false;
    m_Boxed = false;
    m_Selected = false;
    m_SelectedAnimID = 0;
    m_Visible = false;
    m_Generation = 0;
}

// Appends at the tail, so siblings keep the order in which they were added. Depth is set on pGroup
// alone, so attach parents before their children; CreateIndexes relies on m_Generation.
void tZQAnimGroup::AddChild(tZQAnimGroup* pGroup)
{
    pGroup->m_pNext = nullptr;
    if (m_pChildren == nullptr)
    {
        m_pChildren = pGroup;
        pGroup->m_pPrev = nullptr;
    }
    else
    {
        tZQAnimGroup* pLast = m_pChildren;
        while (pLast->m_pNext != nullptr)
            pLast = pLast->m_pNext;
        pLast->m_pNext = pGroup;
        pGroup->m_pPrev = pLast;
    }
    pGroup->m_pParent = this;
    pGroup->m_Generation = m_Generation + 1;
}

long tZQAnimGroup::GetAnimID(long index)
{
    if (index < 0 || index >= NumAnims() || m_pAnimIDs == nullptr)
        return -1;
    return m_pAnimIDs[index];
}

tZQAnim* tZQAnimGroup::GetAnim(long index)
{
    const long count = NumAnims();
    long position = index;
    if (index == -1)
    {
        if (count <= 0)
            return nullptr;
        if (count == 1)
            position = 0;
        else
        {
            const float r = ZQAlgebra_RndF(99.0f);
            // Treats the random number as a percentage of the count: r = 60 with 5 animations
            // gives position 3.
            position = static_cast<long>(r * static_cast<float>(count) / 100.0f);
        }
    }
    if (position < 0 || position >= count || m_pAnimList == nullptr)
        return nullptr;
    const long id = GetAnimID(position);
    return id >= 0 ? m_pAnimList->GetAnim(id) : nullptr;
}

// Adds to n this group, its later siblings and all that lies below them. Called with 0 on a first
// child it counts the parent's descendants: children B and C, with D under B, give 3.
long tZQAnimGroup::CountChildren(long n) const
{
    for (const tZQAnimGroup* p = this; p != nullptr; p = p->m_pNext)
    {
        ++n;
        if (p->m_pChildren != nullptr)
            n = p->m_pChildren->CountChildren(n);
    }
    return n;
}

bool tZQAnimGroup::StrCatWithSpace(char* pDst, const char* pSrc1, const char* pSrc2)
{
    const size_t a = std::strlen(pSrc1);
    const size_t b = std::strlen(pSrc2);
    // The joined text needs a + b + 2 bytes with its space and terminator, so a + 1 + b must stay
    // below PATH_SIZE. On overflow pDst becomes an empty string.
    if (a + 1 + b >= static_cast<size_t>(PATH_SIZE))
    {
        ZQASSERT(false, "Buffer overrun");
        pDst[0] = 0;
        return false;
    }
    // Joining in a local buffer lets pDst be the same memory as pSrc2, which the path loops use to
    // put an ancestor's name in front.
    char joined[PATH_SIZE];
    std::memcpy(joined, pSrc1, a);
    joined[a] = ' ';
    std::memcpy(joined + a + 1, pSrc2, b + 1);
    std::memcpy(pDst, joined, a + b + 2);
    return true;
}

// 0 means no group, 1 the root, and from 2 up the root's array: 5 gives element 3. The upper end
// is not checked, so Value must come from an index built for this tree.
tZQAnimGroup* tZQAnimGroup::Resolve(uint32_t Value) const
{
    if (Value == 0 || m_pRootGroup == nullptr)
        return nullptr;
    if (Value == 1)
        return m_pRootGroup;
    return &m_pRootGroup->m_pGroupArray[Value - 2];
}

void tZQAnimGroup::ReleaseIndexes()
{
    for (tZQAnimGroup* p = this; p != nullptr; p = p->m_pNext)
    {
        if (p->m_pIndex != nullptr)
            ZQIndex_ReleaseIndex(p->m_pIndex);
        p->m_pIndex = nullptr;
        if (p->m_pChildren != nullptr)
            p->m_pChildren->ReleaseIndexes();
    }
}

void tZQAnimGroup::CreateIndexes()
{
    for (tZQAnimGroup* p = this; p != nullptr; p = p->m_pNext)
    {
        if (p->m_pIndex != nullptr)
            ZQIndex_ReleaseIndex(p->m_pIndex);
        p->m_pIndex = nullptr;
        // Just the top two levels get an index, sized for all their descendants. It must exist
        // before the recursion below, because the children add themselves to it.
        if (p->m_pChildren != nullptr && p->m_Generation < 2)
            p->m_pIndex = ZQIndex_CreateIndex(static_cast<int32_t>(p->m_pChildren->CountChildren(0)));
        char name[PATH_SIZE];
        std::memcpy(name, p->m_Descrip, sizeof(p->m_Descrip));
        name[sizeof(p->m_Descrip) - 1] = 0;
        // For root A, child B and grandchild C, C is entered as "C" in B's index and as "B C" in
        // A's.
        for (tZQAnimGroup* a = p->m_pParent; a != nullptr; a = a->m_pParent)
        {
            if (a->m_pIndex != nullptr)
                ZQIndex_AddIndex(a->m_pIndex, name, p->IndexValue());
            if (!StrCatWithSpace(name, a->m_Descrip, name))
                break;
        }
        if (p->m_pChildren != nullptr)
            p->m_pChildren->CreateIndexes();
    }
}

tZQAnimGroup* tZQAnimGroup::Get(const char* pDescrip, bool AllowFail)
{
    tZQAnimGroup* pFound = nullptr;
    if (pDescrip != nullptr)
    {
        if (m_pIndex != nullptr)
            pFound = Resolve(ZQIndex_GetIndex(m_pIndex, pDescrip));
        else
        {
            // With no index here, the search climbs: the path gains one ancestor name per step, so
            // it is always relative to the ancestor whose index is asked next.
            char path[2][PATH_SIZE];
            int current = 0;
            bool ok = StrCatWithSpace(path[current], m_Descrip, pDescrip);
            for (tZQAnimGroup* a = m_pParent; ok && a != nullptr && pFound == nullptr; a = a->m_pParent)
            {
                if (a->m_pIndex != nullptr)
                    pFound = Resolve(ZQIndex_GetIndex(a->m_pIndex, path[current]));
                ok = StrCatWithSpace(path[1 - current], a->m_Descrip, path[current]);
                current = 1 - current;
            }
        }
    }
    if (pFound == nullptr && !AllowFail)
        ZQASSERTF(false, ("AnimGroup - \"%s\" does not exist", pDescrip != nullptr ? pDescrip : ""));
    return pFound;
}

void tZQAnimGroup::GetAnimGroupPath(char* pBuffer, long Size, bool bWithRoot) const
{
    if (pBuffer == nullptr || Size <= 0)
        return;
    char path[PATH_SIZE];
    std::memcpy(path, m_Descrip, sizeof(m_Descrip));
    path[sizeof(m_Descrip) - 1] = 0;
    for (const tZQAnimGroup* a = m_pParent; a != nullptr; a = a->m_pParent)
    {
        // Stops short of the topmost group's name. A root asked for its own path still yields its
        // name, since this loop does not run.
        if (!bWithRoot && a->m_pParent == nullptr)
            break;
        if (!StrCatWithSpace(path, a->m_Descrip, path))
            break;
    }
    std::strncpy(pBuffer, path, static_cast<size_t>(Size));
    pBuffer[Size - 1] = 0;
}

// Searches depth first and compares animations just in groups without children. The result is the
// position within that group, not the list ID, and pAnimName needs room for PATH_SIZE characters.
long tZQAnimGroup::FindAnim(tZQAnim* pAnim, char* pAnimName, tZQAnimGroup** ppAnimGroup)
{
    for (tZQAnimGroup* g = this; g != nullptr; g = g->m_pNext)
    {
        if (g->m_pChildren != nullptr)
        {
            const long found = g->m_pChildren->FindAnim(pAnim, pAnimName, ppAnimGroup);
            if (found != -1)
                return found;
            continue;
        }
        for (long i = 0; i < g->NumAnims() && g->m_pAnimList != nullptr; ++i)
        {
            // The ID range is tested first because the list's GetAnim asserts on an index outside
            // it.
            if (g->m_pAnimIDs[i] < 0 || g->m_pAnimIDs[i] >= g->m_pAnimList->GetNumAnims() ||
                g->m_pAnimList->GetAnim(g->m_pAnimIDs[i]) != pAnim)
                continue;
            if (pAnimName != nullptr)
                g->GetAnimGroupPath(pAnimName, PATH_SIZE, true);
            if (ppAnimGroup != nullptr)
                *ppAnimGroup = g;
            return i;
        }
    }
    return -1;
}
