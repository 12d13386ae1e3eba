/*
 * Turns XML attributes into keyframed menu animations, applies them to boxes and colours, and runs
 * the list of live instances that scroll controls. ParseXML builds and registers an animation, and
 * ParseKeyXML then appends keys to its singly linked list, which must stay in ascending time
 * order. DoAnim takes the keys on either side of a time from 0 to 255, applies both to the
 * caller's transition and interpolates between the two results. Live instances sit in a separate
 * doubly linked list whose head tMenuLib holds. Advance walks that list, and a finished
 * tMLAnim2DVec deletes itself during the walk.
 */
#include "MenuLib/MLAnim.h"

#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLRegisterAsset.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ---- tMLAttrList -----------------------------------------------------------------------------------------------

tMLAttrList::tMLAttrList(const tMLAttrPair* pPairs, size_t Num, const char* pPath, long Line)
    : m_pPairs(pPairs), m_Num(Num < MAXATTRS ? Num : MAXATTRS), m_pPath(pPath != nullptr ? pPath : ""),
      m_Line(Line), m_Used{}
{
    MLREPORTF(Num <= MAXATTRS, ("5@QJ;More than %d attributes on line %ld of %s: the rest are ignored",
                                static_cast<int>(MAXATTRS), Line, m_pPath));
}

// The name match ignores case, and a hit is marked in m_Used for ReportUnused. Null means the
// attribute is absent, while an attribute without a value gives an empty string, so callers can
// tell the two apart. If a name occurs twice the first wins, and the second stays unmarked and is
// reported later.
const char* tMLAttrList::Find(const char* pName) const
{
    for (size_t i = 0; i < m_Num; ++i)
        if (m_pPairs[i].m_pName != nullptr && strcasecmp(m_pPairs[i].m_pName, pName) == 0)
        {
            m_Used[i] = true;
            return m_pPairs[i].m_pValue != nullptr ? m_pPairs[i].m_pValue : "";
        }
    return nullptr;
}

// Whatever Find has not matched counts as unknown, so this has to run after the parser has asked
// for all the attributes it understands.
long tMLAttrList::ReportUnused(const char* pTag) const
{
    long unused = 0;
    for (size_t i = 0; i < m_Num; ++i)
        if (!m_Used[i])
        {
            ++unused;
            MLREPORTF(false, ("5@QJ;Unknown attribute '%s' in <%s> on line %ld of %s", m_pPairs[i].m_pName, pTag,
                              m_Line, m_pPath));
        }
    return unused;
}

bool tMLAttrList::IsTrue(const char* pValue)
{
    return pValue != nullptr && strcasecmp(pValue, "true") == 0;
}

// Default covers both a missing value and text that does not start with a number. Trailing text is
// ignored, so "12abc" gives 12.
long tMLAttrList::ToInt(const char* pValue, long Default)
{
    if (pValue == nullptr)
        return Default;
    char* pEnd = nullptr;
    const long v = std::strtol(pValue, &pEnd, 10);
    return pEnd == pValue ? Default : v;
}

// Reads numbers up to the first thing that is not a number or a comma and returns how many were
// stored. "10 , 20,x" stores 10 and 20 and returns 2; entries of pOut past that count keep what
// the caller put there.
int tMLAttrList::ToInts(const char* pValue, long* pOut, int Max)
{
    int n = 0;
    const char* p = pValue;
    while (p != nullptr && n < Max)
    {
        char* pEnd = nullptr;
        const long v = std::strtol(p, &pEnd, 10);
        if (pEnd == p)
            break;
        pOut[n++] = v;
        // strtol skips blanks before a number but not after it, so blanks in front of the comma
        // have to be stepped over here.
        while (*pEnd == ' ' || *pEnd == '\t')
            ++pEnd;
        if (*pEnd != ',')
            break;
        p = pEnd + 1;
    }
    return n;
}

// The first number lands in the top byte. Components left out stay 255, so "255,0,0" gives
// 0xFF0000FF, while a single number fills all four bytes, so "128" gives 0x80808080. Null gives
// opaque white, 0xFFFFFFFF.
uint32_t tMLAttrList::ToColour(const char* pValue)
{
    long c[4] = {255, 255, 255, 255};
    const int n = ToInts(pValue, c, 4);
    if (n == 1)
        c[1] = c[2] = c[3] = c[0];
    uint32_t out = 0;
    // Only the low 8 bits of a component survive, which keeps a large value from spilling into its
    // neighbour; 256 becomes 0.
    for (long v : c)
        out = (out << 8) | (static_cast<uint32_t>(v) & 0xFF);
    return out;
}

// Multiplies the colours byte by byte as fractions of 255, rounding down. 255 leaves the other
// side unchanged, 0 clears it, and 128 with 128 gives 16384 / 255 = 64.
uint32_t MLModulateColour(uint32_t A, uint32_t B)
{
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        out |= (((A >> shift) & 0xFF) * ((B >> shift) & 0xFF) / 255) << shift;
    return out;
}

// ---- tMLAnimTransition -----------------------------------------------------------------------------------------

void tMLAnimTransition::Init()
{
    // Offset 0,0 and size 1,1 are fractions of the input box, so together with the white colours
    // below a fresh key leaves its input unchanged. ParseKeyXML relies on this for attributes that
    // are not given.
    for (int b = 0; b < NUMBOXES; ++b)
    {
        m_Coords[4 * b + 0] = 0.0f;
        m_Coords[4 * b + 1] = 0.0f;
        m_Coords[4 * b + 2] = 1.0f;
        m_Coords[4 * b + 3] = 1.0f;
    }
    m_Modulate = 0xFFFFFFFF;
    m_ChildModulate = 0xFFFFFFFF;
    m_ClipControl = false;
    m_ClipChildren = false;
}

// Components 0 to 3 are the bytes of m_Modulate from the top down, and 4 to 7 those of
// m_ChildModulate. Component 5 is therefore bits 16 to 23 of m_ChildModulate.
uint8_t tMLAnimTransition::GetColourComponent(int i) const
{
    const uint32_t c = i < 4 ? m_Modulate : m_ChildModulate;
    return static_cast<uint8_t>(c >> (24 - 8 * (i & 3)));
}

void tMLAnimTransition::SetColourComponent(int i, uint8_t v)
{
    uint32_t& c = i < 4 ? m_Modulate : m_ChildModulate;
    const int shift = 24 - 8 * (i & 3);
    c = (c & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
}

// ---- tMLAnimKey ------------------------------------------------------------------------------------------------

tMLAnimKey::tMLAnimKey() : m_Time(0), m_Pixels(0), m_pNext(nullptr)
{
    m_Transition.Init();
}

// Picks the last key at or before Time, or else the first key strictly after it, and applies that
// key to rInput. With keys at 0, 100 and 200, Time 100 gives the key at 100 or the one at 200.
// Call it on the head of a list in ascending time order, because the walk stops at the first later
// key. When there is no such key rOutput is left as it was.
tMLAnimKey* tMLAnimKey::FindKey(long Time, bool Before, const tMLAnimTransition& rInput, tMLAnimTransition& rOutput,
                                unsigned long Parts)
{
    tMLAnimKey* pPrev = nullptr;
    tMLAnimKey* pKey = this;
    while (pKey != nullptr && pKey->m_Time <= Time)
    {
        pPrev = pKey;
        pKey = pKey->m_pNext;
    }
    tMLAnimKey* pFound = Before ? pPrev : pKey;
    if (pFound == nullptr)
        return nullptr;

    const float* k = pFound->m_Transition.m_Coords;
    for (int b = 0; b < tMLAnimTransition::NUMBOXES; ++b)
    {
        // A box that is not selected keeps whatever rOutput already holds, as DoAnim has filled it
        // from the input beforehand.
        if ((Parts & (1u << b)) == 0)
            continue;
        for (int j = 0; j < 2; ++j)
        {
            const int i = 4 * b + j;
            const float base = rInput.m_Coords[i];
            // Transitions hold a box as two corners, while a key holds an offset and a size. An
            // input from 100 to 300 with key values 0.25 and 0.5 becomes 150 to 250.
            const float size = rInput.m_Coords[i + 2] - base;
            float v = k[i];
            // A set bit in m_Pixels means that this coordinate is an absolute distance; otherwise
            // it is a fraction of the input box's size. The bit number equals the coordinate
            // index.
            if ((pFound->m_Pixels & (1u << i)) == 0)
                v *= size;
            rOutput.m_Coords[i] = base + v;
            float w = k[i + 2];
            if ((pFound->m_Pixels & (1u << (i + 2))) == 0)
                w *= size;
            // The far corner is measured from the corner just moved, so changing X alone shifts
            // the box without resizing it.
            rOutput.m_Coords[i + 2] = rOutput.m_Coords[i] + w;
        }
    }
    // Colours are modulated whatever Parts says, since Parts selects boxes only.
    rOutput.m_Modulate = MLModulateColour(rInput.m_Modulate, pFound->m_Transition.m_Modulate);
    rOutput.m_ChildModulate = MLModulateColour(rInput.m_ChildModulate, pFound->m_Transition.m_ChildModulate);
    return pFound;
}

// Blends linearly by where Time lies between the two keys. A missing previous key counts as time 0
// and a missing next key as 255. Keys at 50 and 150 with Time 75 give f = 0.25.
void tMLAnimKey::Interpolate(const tMLAnimKey* pPrevKey, const tMLAnimKey* pNextKey, long Time,
                             const tMLAnimTransition& rBefore, const tMLAnimTransition& rAfter,
                             tMLAnimTransition& rTransition, unsigned long Parts)
{
    const long t0 = pPrevKey != nullptr ? pPrevKey->m_Time : 0;
    long span = pNextKey != nullptr ? pNextKey->m_Time - t0 : 255 - t0;
    long dt = Time - t0;
    ZQASSERTL(dt >= 0 && dt <= span, ASSERT_DEFAULT, "Time is not between keyframes");
    // This happens at Time 255 when the last key is also at 255. Treating the span as 1 avoids
    // dividing by zero, and dt = 0 selects rBefore, the last key itself.
    if (span == 0)
    {
        span = 1;
        dt = 0;
    }
    const float f = static_cast<float>(dt) / static_cast<float>(span);
    for (int b = 0; b < tMLAnimTransition::NUMBOXES; ++b)
    {
        if ((Parts & (1u << b)) == 0)
            continue;
        for (int c = 4 * b; c < 4 * b + 4; ++c)
            rTransition.m_Coords[c] = rBefore.m_Coords[c] + f * (rAfter.m_Coords[c] - rBefore.m_Coords[c]);
    }
    // The bytes are blended one at a time, because blending the packed value would carry from one
    // component into the next. 200 towards 100 at f = 0.25 gives 175.
    for (int i = 0; i < 8; ++i)
    {
        const float from = rBefore.GetColourComponent(i);
        const float to = rAfter.GetColourComponent(i);
        const long v = static_cast<long>(from + f * (to - from));
        rTransition.SetColourComponent(i, static_cast<uint8_t>(v));
    }
}

// ---- tMLAnim ---------------------------------------------------------------------------------------------------

namespace
{
// Lets the asset pool make an animation from a name alone. Passing false keeps the constructor
// from registering the object by itself.
class tAnimType : public tZQAsset::tType
{
  public:
    tAnimType() : tZQAsset::tType(tMLAnim::TypeID(), "MLAnim") {}
    tZQAsset* DoCreate(const char* pName) override { return new tMLAnim(pName, false); }
};

// The sixteen key coordinates in their order: box, clip box, child box, child clip box; X, Y, W, H each.
const char* const s_CoordNames[16] = {
    "BoxX",          "BoxY",          "BoxW",          "BoxH",          "ClipBoxX",  "ClipBoxY",
    "ClipBoxW",      "ClipBoxH",      "ChildBoxX",     "ChildBoxY",     "ChildBoxW", "ChildBoxH",
    "ChildClipBoxX", "ChildClipBoxY", "ChildClipBoxW", "ChildClipBoxH",
};
} // namespace

// The static is built on the first call, so there is no dependence on the order in which other
// static objects are constructed.
tZQAsset::tType& tMLAnim::GetAssetType()
{
    static tAnimType s_Type;
    return s_Type;
}

void tMLAnim::Initialise()
{
    static bool s_Registered = false;
    if (!s_Registered)
        tZQAssetPool::RegisterAssetType(GetAssetType());
    s_Registered = true;
}

// m_pKeys has to be null before Init runs, since Init deletes whatever list it finds. With
// Register set, a refused name still leaves a constructed object, which is why ParseXML tests
// GetGroup afterwards.
tMLAnim::tMLAnim(const char* pName, bool Register)
    : tZQAsset(pName), m_pKeys(nullptr), m_Parts(1), m_LoopPoint(255), m_AllwaysPlay(0)
{
    Init();
    if (Register)
        RegisterAsset(pName);
}

tMLAnim::~tMLAnim()
{
    while (m_pKeys != nullptr)
    {
        tMLAnimKey* pNext = m_pKeys->m_pNext;
        delete m_pKeys;
        m_pKeys = pNext;
    }
}

void tMLAnim::Preview(float& X, float& Y)
{
    zqfontstyle style;
    for (const char* pLine : {"Preview not implemented", "yet."})
    {
        ZQFont_Plot(&style, 640.0f, X, Y, pLine, true, nullptr);
        Y += ZQFont_GetHeight(&style, true);
    }
}

// Deletes the keys and returns to animating the box alone, with the loop point at 255. The next
// pointer must be read before its key is deleted.
void tMLAnim::Init()
{
    while (m_pKeys != nullptr)
    {
        tMLAnimKey* pNext = m_pKeys->m_pNext;
        delete m_pKeys;
        m_pKeys = pNext;
    }
    m_Parts = 1u << ANIMPART_Box;
    m_LoopPoint = 255;
}

bool tMLAnim::RegisterAsset(const char* pName)
{
    tZQAsset* pExisting = tZQAssetPool::Find(pName, TypeID(), false);
    if (pExisting != nullptr)
    {
        // The lookup was only a test for the name, so the reference it gave is handed back.
        pExisting->DecRef();
        MLREPORTF(false, ("5@QJ;Anim name already exists (%s): the second one is skipped", pName));
        return false;
    }
    MLRegisterAsset(*this, pName, TypeID(), "Anim name already exists");
    return true;
}

tMLAnim* tMLAnim::Find(const char* pName, bool Create)
{
    return static_cast<tMLAnim*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

// Despite its name, pBefore is the key that will precede pKey; null puts pKey at the head. The
// animation takes ownership and deletes the key later. Nothing is sorted here, so the caller has
// to keep the times ascending for FindKey.
void tMLAnim::InsertKey(tMLAnimKey* pBefore, tMLAnimKey* pKey)
{
    if (pKey == nullptr)
        return;
    if (pBefore == nullptr)
    {
        pKey->m_pNext = m_pKeys;
        m_pKeys = pKey;
        return;
    }
    pKey->m_pNext = pBefore->m_pNext;
    pBefore->m_pNext = pKey;
}

void tMLAnim::InsertKeyAtEnd(tMLAnimKey* pKey)
{
    tMLAnimKey* pLast = m_pKeys;
    while (pLast != nullptr && pLast->m_pNext != nullptr)
        pLast = pLast->m_pNext;
    InsertKey(pLast, pKey);
}

void tMLAnim::SetPart(tPart Part, bool b)
{
    if (b)
        m_Parts |= 1u << Part;
    else
        m_Parts &= ~(1u << Part);
}

// Past 255 the overshoot continues from the loop point: 250 + 10 with loop point 100 gives 105.
// With loop point 255 the time simply stays at 255, and a step too large for the loop restarts at
// the loop point.
long tMLAnim::Advance(long Time, long Step) const
{
    long t = Time + Step;
    if (t > 255)
        t = t + m_LoopPoint - 255;
    return t <= 255 ? t : m_LoopPoint;
}

// rTransition is input and output at once, so both FindKey calls must read it before Interpolate
// overwrites it. Parts 0 stands for the animation's own parts.
void tMLAnim::DoAnim(tMLAnimTransition& rTransition, long Time, unsigned long Parts) const
{
    if (m_pKeys != nullptr)
    {
        if (Parts == 0)
            Parts = m_Parts;
        // Both copies start as the unmodified input, which stands in when there is no key on that
        // side. A single key at 0 therefore applies fully at Time 0 and has faded back to the
        // input by 255.
        tMLAnimTransition before = rTransition;
        tMLAnimTransition after = rTransition;
        const tMLAnimKey* pPrev = m_pKeys->FindKey(Time, true, rTransition, before, Parts);
        const tMLAnimKey* pNext = m_pKeys->FindKey(Time, false, rTransition, after, Parts);
        tMLAnimKey::Interpolate(pPrev, pNext, Time, before, after, rTransition, Parts);
    }
    // The clip flags come from the animation's own parts, not from the Parts argument, and are set
    // even without keys. They are only ever switched on here, so one that the caller has set stays
    // set.
    if (GetPart(ANIMPART_ClipBox))
        rTransition.m_ClipControl = true;
    if (GetPart(ANIMPART_ClipChildren))
        rTransition.m_ClipChildren = true;
}

tMLAnim* tMLAnim::ParseXML(const tMLAttrList& rAttrs)
{
    const char* pId = rAttrs.Find("Id");
    if (pId == nullptr || *pId == '\0')
    {
        MLREPORTF(false,
                  ("5@QJ;<Anim> without an Id on line %ld of %s is skipped", rAttrs.GetLine(), rAttrs.GetPath()));
        return nullptr;
    }
    tZQAsset* pExisting = tZQAssetPool::Find(pId, TypeID(), false);
    if (pExisting != nullptr)
    {
        pExisting->DecRef();
        MLREPORTF(false, ("5@QJ;Anim name '%s' already exists on line %ld of %s: the second one is skipped", pId,
                          rAttrs.GetLine(), rAttrs.GetPath()));
        return nullptr;
    }
    tMLAnim* pAnim = new tMLAnim(pId, true);
    if (pAnim->GetGroup() == nullptr)
    {
        // A name the pool would not take (too long, or a group path it cannot make): nothing could find the
        // animation again or ever free it.
        MLREPORTF(false, ("5@QJ;Anim name '%s' can not be registered on line %ld of %s", pId, rAttrs.GetLine(),
                          rAttrs.GetPath()));
        pAnim->Release();
        return nullptr;
    }
    // A missing attribute reads as false, so these calls also clear the parts that are not asked
    // for.
    pAnim->SetPart(ANIMPART_ClipChildren, tMLAttrList::IsTrue(rAttrs.Find("ClipChildren")));
    pAnim->SetPart(ANIMPART_ClipBox, tMLAttrList::IsTrue(rAttrs.Find("ClipBox")));
    pAnim->SetPart(ANIMPART_Children, tMLAttrList::IsTrue(rAttrs.Find("Children")));
    pAnim->SetAllwaysPlay(tMLAttrList::IsTrue(rAttrs.Find("AllwaysPlay")));
    // Without a Loop attribute the loop point stays at 255 from Init, which makes Advance hold the
    // last frame.
    if (const char* pLoop = rAttrs.Find("Loop"))
        pAnim->SetLoop(static_cast<uint8_t>(tMLAttrList::ToInt(pLoop, 255) & 0xFF));
    rAttrs.ReportUnused("Anim");
    return pAnim;
}

void tMLAnim::ParseKeyXML(const tMLAttrList& rAttrs)
{
    tMLAnimKey* pKey = new tMLAnimKey;
    const long time = tMLAttrList::ToInt(rAttrs.Find("Time"), 0);
    MLREPORTF(time >= 0 && time <= 255,
              ("5@QJ;AnimKey time %ld outside 0 to 255 on line %ld of %s", time, rAttrs.GetLine(), rAttrs.GetPath()));
    pKey->m_Time = static_cast<uint8_t>(time < 0 ? 0 : (time > 255 ? 255 : time));
    // The value is a decimal bit mask over s_CoordNames: 3 makes BoxX and BoxY absolute, and 12
    // does the same for BoxW and BoxH.
    pKey->m_Pixels = static_cast<uint16_t>(tMLAttrList::ToInt(rAttrs.Find("Pixels"), 0));
    // Coordinates not given keep the unchanged-input values of Init, so a key needs to name only
    // what it animates.
    for (int i = 0; i < 16; ++i)
        if (const char* p = rAttrs.Find(s_CoordNames[i]))
            pKey->m_Transition.m_Coords[i] = std::strtof(p, nullptr);
    if (const char* p = rAttrs.Find("Modulate"))
        pKey->m_Transition.m_Modulate = tMLAttrList::ToColour(p);
    if (const char* p = rAttrs.Find("ChildModulate"))
        pKey->m_Transition.m_ChildModulate = tMLAttrList::ToColour(p);
    rAttrs.ReportUnused("AnimKey");
    // Keys are appended in the order they are parsed, so the source must list them by ascending
    // Time.
    InsertKeyAtEnd(pKey);
}

void tMLAnim::EndParse(const tMLAttrList& rAttrs) const
{
    MLREPORTF(m_pKeys != nullptr, ("5@QJ;Anim '%s' on line %ld of %s has no AnimKey: it changes nothing", GetName(),
                                   rAttrs.GetLine(), rAttrs.GetPath()));
}

// ---- tMLAnimInstance -------------------------------------------------------------------------------------------

tMLAnimInstance::tMLAnimInstance(tMLAnimInstance*& rpList)
    : m_State(ANIMSTATE_Finished), m_Type(ANIMINSTANCE_SCROLL), m_pNext(rpList), m_pPrev(nullptr)
{
    if (rpList != nullptr)
    {
        m_pPrev = rpList->m_pPrev;
        if (m_pPrev != nullptr)
            m_pPrev->m_pNext = this;
        rpList->m_pPrev = this;
    }
    rpList = this;
}

// Links in front of pBeforeMe but does not move any list head, so a caller that inserts before the
// head must store the new one itself. The unnamed bool only tells this constructor from the one
// above. Null starts a list of its own.
tMLAnimInstance::tMLAnimInstance(tMLAnimInstance* pBeforeMe, bool)
    : m_State(ANIMSTATE_Finished), m_Type(ANIMINSTANCE_SCROLL), m_pNext(pBeforeMe), m_pPrev(nullptr)
{
    if (pBeforeMe != nullptr)
    {
        m_pPrev = pBeforeMe->m_pPrev;
        if (m_pPrev != nullptr)
            m_pPrev->m_pNext = this;
        pBeforeMe->m_pPrev = this;
    }
}

// The head in tMenuLib moves on before the neighbours are joined, so an instance can be deleted
// from any position in the list.
tMLAnimInstance::~tMLAnimInstance()
{
    if (tMenuLib::Get().GetAnimList() == this)
        tMenuLib::Get().SetAnimList(m_pNext);
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
}

tMLAnimInstance::tAnimState tMLAnimInstance::DoAdvance(float)
{
    return ANIMSTATE_Finished;
}

void tMLAnimInstance::Advance(float TimeMS)
{
    for (tMLAnimInstance* p = this; p != nullptr;)
    {
        // DoAdvance may delete its own instance, so the next one is read first. It must not delete
        // that next instance, which this loop still holds.
        tMLAnimInstance* pNext = p->m_pNext;
        p->DoAdvance(TimeMS);
        p = pNext;
    }
}

// A null pCurrent starts with this instance itself, otherwise the search begins after pCurrent.
// Feeding each result back in visits all matches.
tMLAnimInstance* tMLAnimInstance::Find(tType Type, tMLAnimInstance* pCurrent)
{
    for (tMLAnimInstance* p = pCurrent != nullptr ? pCurrent->m_pNext : this; p != nullptr; p = p->m_pNext)
        if (p->m_Type == Type)
            return p;
    return nullptr;
}

// Copies from the tail back to this instance, inserting each copy before the previous one, so A,
// B, C come out in the same order. The new head is returned but not stored in tMenuLib.
tMLAnimInstance* tMLAnimInstance::CopyList(tMLBaseControl* pCtrl)
{
    tMLAnimInstance* pLast = this;
    while (pLast->m_pNext != nullptr)
        pLast = pLast->m_pNext;
    tMLAnimInstance* pResult = nullptr;
    for (tMLAnimInstance* p = pLast; p != nullptr; p = p->m_pPrev)
    {
        pResult = p->Copy(pCtrl, pResult);
        if (p == this)
            break;
    }
    return pResult;
}

// ---- tMLAnim2DVec ----------------------------------------------------------------------------------------------

tMLAnim2DVecAccess tMLAnim2DVec::s_Access = {nullptr, nullptr};

tMLAnim2DVec::tMLAnim2DVec(tMode Mode, tMLBaseControl* pCtrl, tMLAnimInstance* pBeforeMe)
    : tMLAnimInstance(pBeforeMe, true), m_UseBounds(false), m_Mode(Mode), m_pCtrl(pCtrl), m_VelocityX(0.0f),
      m_VelocityY(0.0f), m_CurOffsetX(0.0f), m_CurOffsetY(0.0f), m_TargetX(0.0f), m_TargetY(0.0f), m_Accelerate(0.002f),
      m_MaxSpeed(100000.0f), m_BoundsMinX(0.0f), m_BoundsMinY(0.0f), m_BoundsMaxX(0.0f), m_BoundsMaxY(0.0f)
{
    // Motion starts from the control's present offset rather than jumping to zero.
    if (s_Access.m_pGet != nullptr && pCtrl != nullptr)
        s_Access.m_pGet(Mode, pCtrl, &m_CurOffsetX, &m_CurOffsetY);
}

tMLAnim2DVec::~tMLAnim2DVec() = default;

tMLAnim2DVec* tMLAnim2DVec::Find(tMode Mode, tMLBaseControl* pCtrl, bool Create)
{
    tMLAnimInstance* pHead = tMenuLib::Get().GetAnimList();
    if (pHead != nullptr)
        for (tMLAnimInstance* p = pHead->Find(ANIMINSTANCE_SCROLL, nullptr); p != nullptr;
             p = pHead->Find(ANIMINSTANCE_SCROLL, p))
        {
            // The cast relies on instances of this type being tMLAnim2DVec. The base constructors
            // set the same type by default, so another derived class must set its own.
            tMLAnim2DVec* pVec = static_cast<tMLAnim2DVec*>(p);
            if (pVec->m_pCtrl == pCtrl && pVec->m_Mode == Mode)
                return pVec;
        }
    if (!Create)
        return nullptr;
    tMLAnim2DVec* pNew = new tMLAnim2DVec(Mode, pCtrl, pHead);
    // The constructor used here leaves the head alone, so it has to be updated or the new instance
    // would never be advanced.
    tMenuLib::Get().SetAnimList(pNew);
    return pNew;
}

// Drops whatever instances still point at the control, whatever their type. Null is refused
// because it would match instances that have no control.
void tMLAnim2DVec::RemoveControl(const tMLBaseControl* pCtrl)
{
    if (pCtrl == nullptr)
        return;
    for (tMLAnimInstance* p = tMenuLib::Get().GetAnimList(); p != nullptr;)
    {
        tMLAnimInstance* pNext = p->GetNext();
        if (p->GetControl() == pCtrl)
            delete p;
        p = pNext;
    }
}

// Offset and velocity are kept, so a new target in mid-motion bends the movement instead of
// restarting it.
void tMLAnim2DVec::SetTarget(float X, float Y, float Accelerate)
{
    m_TargetX = X;
    m_TargetY = Y;
    m_Accelerate = Accelerate;
}

void tMLAnim2DVec::SetBounds(float MinX, float MinY, float MaxX, float MaxY)
{
    m_UseBounds = true;
    m_BoundsMinX = MinX;
    m_BoundsMinY = MinY;
    m_BoundsMaxX = MaxX;
    m_BoundsMaxY = MaxY;
}

// Accelerates towards the target for the first part and brakes at the same rate for the rest. From
// rest, a distance of 20 at 0.002 takes 100 ms to reach speed 0.2 with 10 covered, then 100 ms to
// stop.
void tMLAnim2DVec::EaseTo(float Time, float Accel, float Target, float& Current, float& Velocity)
{
    if (Velocity == 0.0f && (Current == Target || Accel == 0.0f))
        return;
    const float d = Target - Current;
    // The acceleration points at the target, so Velocity / a is positive when moving towards it
    // and is then also the time needed to stop.
    const float a = d < 0.0f ? -Accel : Accel;
    if (a == 0.0f)
        return;
    // The time left to accelerate before the deceleration must begin; a negative root (already past the
    // stopping point) means decelerate at once.
    const float root = (2.0f * a * d + Velocity * Velocity) / (2.0f * a * a);
    const float t1 = -(Velocity / a) + (root > 0.0f ? std::sqrt(root) : 0.0f);
    if (t1 > 0.0f)
    {
        // One step can cover both phases: only the accelerating share is used here, and what is
        // left of Time goes to braking.
        const float dt = Time < t1 ? Time : t1;
        const float dv = a * dt;
        Current += dt * (Velocity + dv * 0.5f);
        Velocity += dv;
        Time -= dt;
    }
    if (Time > 0.0f)
    {
        // Standstill falls within this step, so the value is set to the target exactly; rounding
        // would otherwise leave it slightly off and the motion might never end.
        if (Velocity / a <= Time)
        {
            Current = Target;
            Velocity = 0.0f;
        }
        else
        {
            Current += Time * (Velocity - a * Time * 0.5f);
            Velocity -= a * Time;
        }
    }
}

tMLAnimInstance::tAnimState tMLAnim2DVec::DoAdvance(float TimeMS)
{
    EaseTo(TimeMS, m_Accelerate, m_TargetX, m_CurOffsetX, m_VelocityX);
    EaseTo(TimeMS, m_Accelerate, m_TargetY, m_CurOffsetY, m_VelocityY);
    if (m_VelocityX > m_MaxSpeed)
        m_VelocityX = m_MaxSpeed;
    if (m_VelocityY > m_MaxSpeed)
        m_VelocityY = m_MaxSpeed;
    if (m_UseBounds)
    {
        if (m_CurOffsetX < m_BoundsMinX)
            m_CurOffsetX = m_BoundsMinX;
        else if (m_CurOffsetX > m_BoundsMaxX)
            m_CurOffsetX = m_BoundsMaxX;
        if (m_CurOffsetY < m_BoundsMinY)
            m_CurOffsetY = m_BoundsMinY;
        else if (m_CurOffsetY > m_BoundsMaxY)
            m_CurOffsetY = m_BoundsMaxY;
    }
    // The control receives whole units, cut towards zero, so 12.9 arrives as 12. The fraction
    // stays in the member, so slow motion still adds up over several steps.
    if (s_Access.m_pSet != nullptr && m_pCtrl != nullptr)
        s_Access.m_pSet(m_Mode, m_pCtrl, static_cast<int16_t>(static_cast<int32_t>(m_CurOffsetX)),
                        static_cast<int16_t>(static_cast<int32_t>(m_CurOffsetY)));
    if (m_VelocityX != 0.0f || m_VelocityY != 0.0f)
        return ANIMSTATE_Playing;
    // The destructor unlinks the instance, and no member may be touched after this. Pointers
    // obtained from Find are not valid past the step in which both velocities reach zero.
    delete this;
    return ANIMSTATE_Finished;
}

tMLAnimInstance* tMLAnim2DVec::Copy(tMLBaseControl* pCtrl, tMLAnimInstance* pBeforeMe)
{
    // The constructor reads the new control's offset, but the lines below replace it, so the copy
    // carries on from the original's position and speed.
    tMLAnim2DVec* pCopy = new tMLAnim2DVec(m_Mode, pCtrl, pBeforeMe);
    pCopy->m_CurOffsetX = m_CurOffsetX;
    pCopy->m_CurOffsetY = m_CurOffsetY;
    pCopy->m_VelocityX = m_VelocityX;
    pCopy->m_VelocityY = m_VelocityY;
    pCopy->m_TargetX = m_TargetX;
    pCopy->m_TargetY = m_TargetY;
    pCopy->m_Accelerate = m_Accelerate;
    return pCopy;
}
