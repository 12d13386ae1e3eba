// The control's life: construction, registration, the tree links, the style, copying and destruction.
#include "MenuLib/MLBaseControl.h"

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <utility>

uint32_t tMLBaseControl::m_FadeStartTime = 0;
// Init tests this, so the first control built registers the type and sets up the scroll bars
// without a separate start-up call.
bool tMLBaseControl::s_bClassInitialised = false;

namespace
{
class tControlType : public tZQAsset::tType
{
  public:
    tControlType() : tZQAsset::tType(tMLBaseControl::TypeID(), "MLBaseControl") {}
    tZQAsset* DoCreate(const char* pName) override
    {
        // Built without a style and with Register false: the constructor does not put the control
        // into a group, which is left to the caller.
        return new tMLBaseControl(pName, nullptr, tMLBaseControl::CTRLTYPE_BASE, false);
    }
};

// The four standard select functions carry a target asset (a screen or a control) as their user data, on which
// a control bound to one of them holds a reference.
bool IsStandardSelectFn(const tMLSelectFn* pFn)
{
    // Two unbound functions call the same (no) function: an unbound one has no target of a standard one.
    if (pFn == nullptr || !pFn->HasFunction())
        return false;
    // The comparison is by function and not by name, because a function such as "FMenuMain" has a
    // name of its own but calls the same code as "//Menulib/FMenu".
    static const char* const s_Names[] = {"//Menulib/FGoTo", "//Menulib/FSOpen", "//Menulib/FMenu", "//Menulib/FOpen"};
    for (const char* pName : s_Names)
    {
        tMLSelectFn* pStandard = tMLSelectFn::Find(pName, true);
        if (pStandard == nullptr)
            continue;
        const bool same = pStandard->IsSameFunctionAs(pFn);
        // Gives back the reference Find took. The answer is saved first, so the standard function
        // is not touched after this.
        pStandard->DecRef();
        if (same)
            return true;
    }
    return false;
}

void StoreAddRef(tMLDS* pStore)
{
    if (pStore != nullptr)
        pStore->IncRef();
}
// Takes the pointer by reference and clears it, so a second call does nothing and the member can
// be assigned anew at once. StyleRelease leaves that to its caller.
void StoreRelease(tMLDS*& rpStore)
{
    if (rpStore != nullptr)
        rpStore->DecRef();
    rpStore = nullptr;
}
void StyleAddRef(tMLStyle* pStyle)
{
    if (pStyle != nullptr)
        pStyle->IncRef();
}
void StyleRelease(tMLStyle* pStyle)
{
    if (pStyle != nullptr)
        pStyle->DecRef();
}
} // namespace


tZQAsset::tType& tMLBaseControl::GetAssetType()
{
    // Built at the first call, so it is ready however early a control is made, and it outlives the
    // registration that refers to it.
    static tControlType s_Type;
    return s_Type;
}

// Can run more than once: Init calls it again when the scroll bar styles are gone. Whatever is
// added here must bear repeating.
void tMLBaseControl::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
    s_bClassInitialised = true;
    InitialiseScrollBars();
}

tMLBaseControl* tMLBaseControl::Find(const char* pName, bool Create)
{
    // The caller owns a reference on the result and must drop it. The static cast relies on the
    // search being limited to this type id.
    return static_cast<tMLBaseControl*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

// Every pointer must be null before Init runs, because Init releases what the members hold.
// m_FromStyle starts at 255, with the bits for all style-supplied properties set, until an
// attribute clears its own.
tMLBaseControl::tMLBaseControl(const char* pName, tMLStyle* pStyle, tCtrlType Type, bool Register)
    : tZQAsset(pName), m_pStyle(nullptr), m_SelectFnValue(0), m_pData(nullptr), m_pSelectFn(nullptr),
      m_pDisabledValues(nullptr), m_pDisabledVariable(nullptr), m_pCheckedValues(nullptr), m_pCheckedVariable(nullptr),
      m_pSSValues(nullptr), m_pSSVariable(nullptr), m_pValues(nullptr), m_pVariable(nullptr), m_pVisValues(nullptr),
      m_pVisVariable(nullptr), m_Flags(0), m_pNext(nullptr), m_pPrev(nullptr), m_pChild(nullptr), m_pParent(nullptr),
      m_pLinks(nullptr), m_Flags2(0), m_pAnimations(nullptr), m_X(0), m_Y(0), m_TotalHeight(0), m_VertOffset(0),
      m_TotalWidth(0), m_HorizOffset(0), m_ScrollRequiredHeight(70), m_Width(0), m_Height(0), m_LineHeight(0),
      m_LineHeightPerecent(0), m_InitialLineHeight(-1), m_InitialWidth(-1), m_InitialHeight(-1), m_Logic(0),
      m_TextID(NO_TEXT_ID), m_SubTextID(NO_TEXT_ID), m_RadioGroup(0), m_StateSet(0), m_NumLinks(0), m_MaxNumLinks(0),
      m_HighlightedLink(-1), m_EditLength(0), m_Transition(0), m_bTransitionComplete(false), m_CheckedTransition(0),
      m_DataType(NO_DATA_TYPE), m_State(0), m_HighlightTransition(0), m_FromStyle(255)
{
    // Has to come before Init, which clears all of m_Flags2 except the type bits.
    SetCtrlType(Type);
    Init(pStyle);
    // Done after Init, so the control already has its defaults when it becomes findable by name.
    if (Register)
        RegisterAsset(pName);
    SetFlag(FLAG_VISIBLE, true);
    m_pAnimations = nullptr;
}

void tMLBaseControl::Init(tMLStyle* pStyle)
{
    // Also after the scroll bars' styles were released with the pool they lived in.
    if (!s_bClassInitialised || m_pScrollV_Less == nullptr)
        Initialise();
    m_CheckedTransition = 0;
    m_Flags = 0;
    // The type describes the kind of object and survives the reset; the other bits go.
    m_Flags2 &= FLAG2_CTRLTYPEMASK;
    m_Logic = 0;
    m_HorizOffset = 0;
    // Without a style the line height is -1 and the break optional. With one, SetStyle applies the
    // defaults even though it is passed false, if the control had no style before.
    if (pStyle == nullptr)
    {
        SetLineHeight(-1);
        SetBreak(OPTIONALBREAK);
    }
    else
        SetStyle(pStyle, false);
    // Goes through the setter, so that an old function and the reference on its target are given
    // back.
    SetSelectFn(nullptr);
    m_State = 0;
    m_ScrollRequiredHeight = 70;
    m_X = m_Y = 0;
    tZODov::Release(m_pLinks);
    m_pLinks = nullptr;
    m_MaxNumLinks = 0;
    m_NumLinks = 0;
    m_EditLength = 0;
    m_VertOffset = 0;
    m_HighlightedLink = -1;
    m_TotalWidth = 0;
    // The variable belongs to the store, so both are cleared together.
    StoreRelease(m_pValues);
    m_pVariable = nullptr;
    m_SelectFnValue = 0;
    m_RadioGroup = 0;
    EnsureDataLargeEnough(0, 0, false, false);
    m_DataType = NO_DATA_TYPE;
    // Visibility has its own release function because it may depend on another control instead of
    // on a store.
    DropVisibleBinding();
    StoreRelease(m_pSSValues);
    m_pSSVariable = nullptr;
    StoreRelease(m_pDisabledValues);
    m_pDisabledVariable = nullptr;
    StoreRelease(m_pCheckedValues);
    m_pCheckedVariable = nullptr;
    m_StateSet = 0;
    SetVisible("true");
    SetAutoPositionChildren(true);
    m_Transition = 0;
}

void tMLBaseControl::RegisterAsset(const char* pName)
{
    // A duplicate name is reported, but the new control is registered all the same.
    if (tZQAsset* pExisting = tZQAssetPool::Find(pName, TypeID(), false))
    {
        char path[128] = "";
        if (pExisting->GetGroup() != nullptr)
            pExisting->GetGroup()->GetPath(path, sizeof path, nullptr);
        // Find has just added a reference, so the count shown is one less; it is dropped after the
        // message, which still needs the asset.
        MLREPORTF(false, ("7@QJ;Control name '%s/%s' already exists ref=%d released=%d\n\nYou have a duplicate base "
                          "control ID, did you copy and paste some xml and forget to change the IDs?\n",
                          path, pName, static_cast<int>(pExisting->GetReferenceCount()) - 1,
                          pExisting->FlaggedForRelease() ? 1 : 0));
        pExisting->DecRef();
    }
    tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    if (pGroup == nullptr)
        pGroup = tZQAssetPool::GetRoot();
    // The group is passed by address and may be replaced here when the name carries a path, so it
    // is tested for null again afterwards.
    const tZQAssetName name(pName, &pGroup, true);
    if (pGroup == nullptr)
        return;
    pGroup->InsertAsset(*this);
    // A registered control thus starts with one reference more than one built with Register false.
    IncRef();
}

// The order matters. Highlights are cleared while the parent links still exist, because the root
// and the highlighted paths are found through them. Then the animations, the children and the
// control's own links let go, and the references and memory are released last.
tMLBaseControl::~tMLBaseControl()
{
    // The pool has taken the control out of its group by now, so the screen is found by the tree's root among the
    // screens the manager holds: no user may keep a highlight on a control that is gone.
    tMLScreen* pScreen = nullptr;
    tMLBaseControl* pRoot = GetRoot();
    tMenuLib& rLib = tMenuLib::Get();
    for (long i = 0; i < rLib.GetNumScreens() && pScreen == nullptr; ++i)
        if (rLib.GetScreen(i)->GetRoot() == pRoot)
            pScreen = rLib.GetScreen(i);
    // Covers a control whose root is not that of a screen in the manager's list but which is still
    // in a group.
    if (pScreen == nullptr)
        pScreen = GetScreen();
    if (pScreen != nullptr)
    {
        pScreen->CheckHighlight(-1, this, nullptr);
        // Users beyond the active ones are not moved on; none may keep a pointer to the control.
        for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
            for (tMLBaseControl* p = pScreen->GetHighlighted(u); p != nullptr; p = p->GetParent())
                if (p == this)
                {
                    // The walk goes up from the highlighted control, so a highlight on a
                    // descendant of this control is cleared as well.
                    pScreen->SetHighlighted(u, nullptr);
                    break;
                }
    }
    // A running scroll, move or resize would otherwise write to the control on the next step.
    tMLAnim2DVec::RemoveControl(this);
    // Children outlive a parent only as roots of their own.
    for (tMLBaseControl* p = m_pChild; p != nullptr;)
    {
        // Read before the links are cleared, or the loop would end after the first child.
        tMLBaseControl* pNext = p->m_pNext;
        p->m_pParent = nullptr;
        p->m_pNext = nullptr;
        p->m_pPrev = nullptr;
        p = pNext;
    }
    m_pChild = nullptr;
    tMLBaseControl::Unlink();
    m_pNext = m_pPrev = nullptr;
    tZODov::Release(m_pLinks);
    m_pLinks = nullptr;
    StyleRelease(m_pStyle);
    m_pStyle = nullptr;
    DropVisibleBinding();
    StoreRelease(m_pValues);
    StoreRelease(m_pSSValues);
    StoreRelease(m_pDisabledValues);
    StoreRelease(m_pCheckedValues);
    // Unbinds as any other caller would, so the function and its target both get their references
    // back.
    SetSelectFn(nullptr);
    tZODov::Release(m_pData);
    m_pData = nullptr;
}

void tMLBaseControl::MoveHighlightsOff()
{
    // A control that is not in a screen's tree has no highlight to move, and nothing happens.
    if (tMLScreen* pScreen = GetScreen())
        pScreen->CheckHighlight(-1, this, nullptr);
}

// ---- tree ------------------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::GetRoot()
{
    tMLBaseControl* p = this;
    while (p->m_pParent != nullptr)
        p = p->m_pParent;
    return p;
}

tMLScreen* tMLBaseControl::GetScreen()
{
    tZQAssetGroup* pGroup = GetGroup();
    if (pGroup == nullptr || pGroup->GetParent() == nullptr)
        return nullptr;
    // The screen is found by name: it stands beside the control's group and is called the same. A
    // control in group "Menus/Main" looks for screen "Main" in "Menus".
    tZQAsset* pAsset = pGroup->GetParent()->FindAsset(pGroup->GetName(), tMLScreen::TypeID());
    if (pAsset == nullptr)
        return nullptr;
    tMLScreen* pScreen = static_cast<tMLScreen*>(pAsset);
    // The result carries no reference: callers use it at once and must not DecRef it.
    pAsset->DecRef();
    // The name alone is not enough. A control in the right group that is not linked into the
    // screen's tree gets null.
    return pScreen->GetRoot() != nullptr && pScreen->GetRoot() == GetRoot() ? pScreen : nullptr;
}

// The control's own sibling links are cleared as well: kept, they would lead a later unlink or the destructor to
// neighbours that have moved or gone since.
void tMLBaseControl::Unlink()
{
    // m_pChild is left alone, so a control moves together with its subtree.
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
    // If the control was the first child, the list now starts at its next sibling, or is empty.
    if (m_pParent != nullptr && m_pParent->m_pChild == this)
        m_pParent->m_pChild = m_pNext;
    m_pParent = nullptr;
    m_pNext = nullptr;
    m_pPrev = nullptr;
}

bool tMLBaseControl::AddControlAfter(tMLBaseControl* pAfter)
{
    // Comes first, so a null pAfter, or the control itself, leaves it as a root without siblings.
    // It also comes before pAfter's links are read: if the control already followed pAfter,
    // pAfter->m_pNext would otherwise be the control itself.
    Unlink();
    if (pAfter != nullptr && pAfter != this)
    {
        m_pParent = pAfter->m_pParent;
        m_pPrev = pAfter;
        m_pNext = pAfter->m_pNext;
        if (m_pNext != nullptr)
            m_pNext->m_pPrev = this;
        pAfter->m_pNext = this;
    }
    else
    {
        m_pNext = nullptr;
        m_pPrev = nullptr;
    }
    // Asked after the linking, because GetScreen compares the roots of the finished tree.
    if (tMLScreen* pScreen = GetScreen())
        LinkToScreen(pScreen);
    return true;
}

bool tMLBaseControl::AddControlBefore(tMLBaseControl* pBefore)
{
    ZQASSERTL(pBefore != nullptr, ASSERT_FATAL, "Null pointer passed to AddControlBefore");
    // Continued past the report: the control is left where it was.
    if (pBefore == nullptr || pBefore == this)
        return false;
    // Must precede reading pBefore->m_pPrev, which may be this very control.
    Unlink();
    m_pParent = pBefore->m_pParent;
    m_pNext = pBefore;
    m_pPrev = pBefore->m_pPrev;
    // With no sibling in front, the control becomes the parent's first child. Beside a root
    // without a parent there is no list head to change.
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = this;
    else if (m_pParent != nullptr)
        m_pParent->m_pChild = this;
    pBefore->m_pPrev = this;
    if (tMLScreen* pScreen = GetScreen())
        LinkToScreen(pScreen);
    return true;
}

bool tMLBaseControl::AddControlInside(tMLBaseControl* pParent)
{
    ZQASSERT(pParent != nullptr, "Null pointer passed to AddControlInside");
    // A null parent or one inside this control's own subtree would lose the subtree or make a loop.
    for (tMLBaseControl* p = pParent; p != nullptr; p = p->m_pParent)
        if (p == this)
            return false;
    if (pParent == nullptr)
        return false;
    // The checks are done by now, so a refused call has changed nothing.
    Unlink();
    m_pParent = pParent;
    m_pNext = nullptr;
    m_pPrev = nullptr;
    if (pParent->m_pChild == nullptr)
        pParent->m_pChild = this;
    else
    {
        // New children go to the end, so the order of the calls is the order of the children. Copy
        // relies on this to keep the order of the source.
        tMLBaseControl* pLast = pParent->m_pChild;
        while (pLast->m_pNext != nullptr)
            pLast = pLast->m_pNext;
        pLast->m_pNext = this;
        m_pPrev = pLast;
    }
    if (tMLScreen* pScreen = GetScreen())
        LinkToScreen(pScreen);
    return true;
}

void tMLBaseControl::LinkToScreen(tMLScreen* pScreen)
{
    // Nothing is stored for the base control; the call just travels down the subtree.
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->LinkToScreen(pScreen);
}

void tMLBaseControl::UpdatePosition()
{
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->UpdatePosition();
}

tMLBaseControl* tMLBaseControl::SearchForSelectFn(const tMLSelectFn* pFn, bool bVisibleOnly, bool bSkipDisabled)
{
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
    {
        // A child that is skipped takes its whole subtree with it, even if a control further down
        // would qualify.
        if ((bVisibleOnly && !p->GetVisible()) || (bSkipDisabled && p->GetDisabled()))
            continue;
        // Compares the function objects, not the code they call: two functions that open different
        // targets are different here. A null pFn finds the first control without a function.
        if (p->m_pSelectFn == pFn)
            return p;
        if (tMLBaseControl* pFound = p->SearchForSelectFn(pFn, bVisibleOnly, bSkipDisabled))
            return pFound;
    }
    return nullptr;
}

tMLBaseControl* tMLBaseControl::FindSortableControl()
{
    // Children are asked first, so a sortable control deep in the tree is preferred to its
    // sortable ancestors.
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        if (tMLBaseControl* pFound = p->FindSortableControl())
            return pFound;
    return GetSort() ? this : nullptr;
}

// ---- style -----------------------------------------------------------------------------------------------------

void tMLBaseControl::SetStyle(tMLStyle* pStyle, bool bApply)
{
    const bool hadStyle = m_pStyle != nullptr;
    StyleRelease(m_pStyle);
    m_pStyle = pStyle;
    // The first style supplies its defaults in any case. A later one does so just with bApply, so
    // a style can be exchanged while sizes, break and cursor stay as they are.
    if (!hadStyle || bApply)
        ApplyStyleDefaults();
    StyleAddRef(m_pStyle);
}

void tMLBaseControl::ApplyStyleDefaults()
{
    const tMLStyle* pStyle = m_pStyle;
    if (pStyle == nullptr)
        return;
    // A set bit means that no explicit value has replaced the style's. A control with Width in its
    // layout has this bit cleared and keeps its own width through later style changes.
    if (m_FromStyle & FROMSTYLE_WIDTH)
        m_InitialWidth = pStyle->GetInitialWidth();
    if (m_FromStyle & FROMSTYLE_HEIGHT)
        m_InitialHeight = pStyle->GetInitialHeight();
    if (m_FromStyle & FROMSTYLE_LINEHEIGHT)
        SetLineHeight(pStyle->GetLineHeight());
    if (m_FromStyle & FROMSTYLE_BREAK)
        SetBreak(static_cast<tMLBreak>(pStyle->GetBreak()));
    if (m_FromStyle & FROMSTYLE_CHECKABLE)
        SetCheckable(pStyle->GetCheckableDefault());
    if (m_FromStyle & FROMSTYLE_DEFAULTCURSOR)
        SetDefaultCursor(static_cast<tMenuLib::tDefaultCursor>(pStyle->GetDefaultCursor()));
    if (m_FromStyle & FROMSTYLE_DELAYRENDER)
        SetDelayRender(pStyle->GetDelayRender());
}

void tMLBaseControl::RefreshFromStyle(tMLBaseControl* pCtrl, tMLStyle* pStyle)
{
    // A control with a different style is left alone, so a caller may pass controls without
    // sorting them out first.
    if (pCtrl != nullptr && pStyle != nullptr && pCtrl->m_pStyle == pStyle)
        pCtrl->ApplyStyleDefaults();
}

const char* tMLBaseControl::TextOf(tMLBaseControl* pCtrl)
{
    return pCtrl != nullptr ? pCtrl->GetText() : nullptr;
}

// Reads the pair of values that an animation of this mode changes; SetAnimValues writes the same
// pair. A new mode needs a case in both, as an unknown one reads 0, 0 here and writes nothing
// there.
void tMLBaseControl::GetAnimValues(int Mode, tMLBaseControl* pCtrl, float* pX, float* pY)
{
    int16_t x = 0, y = 0;
    switch (Mode)
    {
    case tMLAnim2DVec::ANIM_SCROLL:
        x = pCtrl->m_HorizOffset;
        y = pCtrl->m_VertOffset;
        break;
    case tMLAnim2DVec::ANIM_POSITION:
        x = pCtrl->m_X;
        y = pCtrl->m_Y;
        break;
    case tMLAnim2DVec::ANIM_SIZE:
        x = pCtrl->m_Width;
        y = pCtrl->m_Height;
        break;
    case tMLAnim2DVec::ANIM_INITIALSIZE:
        x = pCtrl->m_InitialWidth;
        y = pCtrl->m_InitialHeight;
        break;
    default:
        break;
    }
    *pX = x;
    *pY = y;
}

void tMLBaseControl::SetAnimValues(int Mode, tMLBaseControl* pCtrl, int16_t X, int16_t Y)
{
    // Written straight to the members: the values are not limited to the content and no layout
    // pass is started.
    switch (Mode)
    {
    case tMLAnim2DVec::ANIM_SCROLL:
        pCtrl->m_HorizOffset = X;
        pCtrl->m_VertOffset = Y;
        break;
    case tMLAnim2DVec::ANIM_POSITION:
        pCtrl->m_X = X;
        pCtrl->m_Y = Y;
        break;
    case tMLAnim2DVec::ANIM_SIZE:
        pCtrl->m_Width = X;
        pCtrl->m_Height = Y;
        break;
    case tMLAnim2DVec::ANIM_INITIALSIZE:
        pCtrl->m_InitialWidth = X;
        pCtrl->m_InitialHeight = Y;
        break;
    default:
        break;
    }
}

// ---- flags -----------------------------------------------------------------------------------------------------

tMLBaseControl::tZBufferSetting tMLBaseControl::GetZBuffer() const
{
    // Ignore is stored as both flags, test as FLAG_ZTEST alone and inherit as neither.
    if (Flag(FLAG_ZTEST) && Flag(FLAG_ZIGNORE))
        return ZBUFFER_IGNORE;
    return Flag(FLAG_ZTEST) ? ZBUFFER_TEST : ZBUFFER_INHERIT;
}

void tMLBaseControl::SetZBuffer(tZBufferSetting Setting)
{
    // Both flags are written in every case, so going from ignore to test also clears FLAG_ZIGNORE.
    SetFlag(FLAG_ZTEST, Setting == ZBUFFER_TEST || Setting == ZBUFFER_IGNORE);
    SetFlag(FLAG_ZIGNORE, Setting == ZBUFFER_IGNORE);
}

void tMLBaseControl::SetScrollV(bool bAuto, bool bOn)
{
    // The modes exclude each other, and automatic wins if both arguments are true. The other two
    // go back to the top of the content, while automatic keeps the offset.
    m_Flags2 &= ~(FLAG2_SCROLLV | FLAG2_SCROLLVAUTO);
    if (bAuto)
        m_Flags2 |= FLAG2_SCROLLVAUTO;
    else
    {
        m_VertOffset = 0;
        if (bOn)
            m_Flags2 |= FLAG2_SCROLLV;
    }
}

void tMLBaseControl::SetPosition(long X, long Y)
{
    // The members hold 16 bits, so a caller has to pass values from -32768 to 32767.
    m_X = static_cast<int16_t>(X);
    m_Y = static_cast<int16_t>(Y);
}

// ---- select function -------------------------------------------------------------------------------------------

// The reference on a standard function's target follows the binding, so that every control bound to one shared
// function holds exactly one reference on its target and drops exactly that one.
void tMLBaseControl::SetSelectFn(tMLSelectFn* pFn)
{
    // Taken before the old reference is dropped, so that setting the same function again cannot
    // bring its count to zero in between.
    if (pFn != nullptr)
        pFn->IncRef();
    // Works on the old m_pSelectFn, so it has to run before that function is released and
    // replaced; the matching add comes after the assignment for the same reason.
    DropSelectTargetReference();
    if (m_pSelectFn != nullptr)
        m_pSelectFn->DecRef();
    m_pSelectFn = pFn;
    AddSelectTargetReference();
}

void tMLBaseControl::CallSelectFn(tMLBaseControl* pOther, tAction Action, long Value)
{
    if (m_pSelectFn != nullptr)
        m_pSelectFn->Call(this, pOther, Action, Value);
}

void tMLBaseControl::AddSelectTargetReference()
{
    // The data may be treated as an asset just for the standard functions; for others it can be
    // something else.
    if (IsStandardSelectFn(m_pSelectFn) && m_pSelectFn->GetData() != nullptr)
        static_cast<tZQAsset*>(m_pSelectFn->GetData())->IncRef();
}

void tMLBaseControl::DropSelectTargetReference()
{
    // The target is read from the function again, so its data must stay the same while controls
    // are bound, or the count would drop on another asset.
    if (IsStandardSelectFn(m_pSelectFn) && m_pSelectFn->GetData() != nullptr)
        static_cast<tZQAsset*>(m_pSelectFn->GetData())->DecRef();
}

// ---- cloning ---------------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::Copy(const char* pPrefix, const char* pSuffix, bool bChildren, const char* pName)
{
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    // CreateCopy registers in the current group, so the source's group is selected first; the
    // caller's group is put back at the end.
    if (GetGroup() != nullptr)
        tZQAssetPool::SetGroup(GetGroup());
    const char* pPrefixPart = pPrefix != nullptr ? pPrefix : "";
    // A path in the prefix chooses the group instead: "Menu/Copy_" selects group "Menu" and leaves
    // "Copy_" for the name, and "/Copy_" selects the root.
    if (const char* pSlash = std::strrchr(pPrefixPart, '/'))
    {
        char group[256];
        const size_t n = static_cast<size_t>(pSlash - pPrefixPart);
        if (n < sizeof group)
        {
            std::memcpy(group, pPrefixPart, n);
            group[n] = 0;
            tZQAssetPool::SetGroup(n == 0 ? "/" : group);
        }
        pPrefixPart = pSlash + 1;
    }
    char name[256];
    // pName replaces the name of the top control alone; children are copied with null and keep
    // their own names between prefix and suffix.
    std::snprintf(name, sizeof name, "%s%s%s", pPrefixPart, pName != nullptr ? pName : GetName(),
                  pSuffix != nullptr ? pSuffix : "");
    const char* pUnique = tZQAsset::GetUniqueName(tZQAssetName(name), TypeID());
    // Kept in a local buffer, so the name no longer depends on storage that belongs to
    // GetUniqueName.
    char unique[sizeof name];
    std::snprintf(unique, sizeof unique, "%s", pUnique != nullptr ? pUnique : name);
    tMLBaseControl* pCopy = CreateCopy(unique);
    pCopy->CopyFrom(this);
    pCopy->SetNoSave(true);
    if (bChildren)
    {
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            // The child's copy is made as a root of its own with its subtree complete, then
            // appended. The recursion restores the current group each time.
            tMLBaseControl* pChildCopy = p->Copy(pPrefix, pSuffix, true, nullptr);
            pChildCopy->AddControlInside(pCopy);
        }
    }
    tZQAssetPool::SetGroup(pPrevious);
    return pCopy;
}

tMLBaseControl* tMLBaseControl::CreateCopy(const char* pName)
{
    return new tMLBaseControl(pName, nullptr, CTRLTYPE_BASE, true);
}

// Takes over the source's settings, bindings and data, but not its name, its type bits or its
// place in the tree.
void tMLBaseControl::CopyFrom(tMLBaseControl* pSrc)
{
    if (pSrc == nullptr || pSrc == this)
        return;
    // The source holds its own reference, so this cannot free a style that both share. SetStyle is
    // not used, because the values it would supply are copied from the source below.
    StyleRelease(m_pStyle);
    m_pStyle = pSrc->m_pStyle;
    StyleAddRef(m_pStyle);

    SetSelectFn(pSrc->m_pSelectFn);
    m_SelectFnValue = pSrc->m_SelectFnValue;
    if (pSrc->m_pData != nullptr)
    {
        tZODov::Release(m_pData);
        // The sizes come from the source, as this control's data type is not copied yet. A
        // negative main size takes one byte more than its amount: -20 with a sub size of 8 gives 4
        // + 21 + 8 = 33, while 20 gives 32.
        const int32_t mainSize = pSrc->GetMainSize();
        const int32_t size = 4 + (mainSize < 0 ? 1 - mainSize : mainSize) + pSrc->GetSubSize();
        m_pData = static_cast<char*>(tZODov::Claim(size, tZODov::NORMAL, __LINE__, GetName()));
        if (m_pData != nullptr)
            std::memcpy(m_pData, pSrc->m_pData, static_cast<size_t>(size));
    }

    StoreRelease(m_pDisabledValues);
    m_pDisabledValues = pSrc->m_pDisabledValues;
    m_pDisabledVariable = pSrc->m_pDisabledVariable;
    // A store without a variable is not a binding here, so the pointer is cleared and no reference
    // is taken.
    if (m_pDisabledVariable != nullptr)
        StoreAddRef(m_pDisabledValues);
    else
        m_pDisabledValues = nullptr;
    StoreRelease(m_pCheckedValues);
    m_pCheckedValues = pSrc->m_pCheckedValues;
    m_pCheckedVariable = pSrc->m_pCheckedVariable;
    if (m_pCheckedVariable != nullptr)
        StoreAddRef(m_pCheckedValues);
    else
        m_pCheckedValues = nullptr;
    StoreRelease(m_pSSValues);
    m_pSSValues = pSrc->m_pSSValues;
    m_pSSVariable = pSrc->m_pSSVariable;
    StoreAddRef(m_pSSValues);
    StoreRelease(m_pValues);
    m_pValues = pSrc->m_pValues;
    m_pVariable = pSrc->m_pVariable;
    // Unlike the disabled and checked stores, this one is kept without a variable: that is how a
    // binding to "[rows]" looks.
    StoreAddRef(m_pValues);

    DropVisibleBinding();
    m_pVisValues = pSrc->m_pVisValues;
    m_pVisVariable = pSrc->m_pVisVariable;
    // The source's flag tells what to count. With it, m_pVisVariable is another control, which
    // gets the reference itself; without it, the reference goes to the variable's store. The flag
    // arrives with m_Flags just below.
    if (pSrc->Flag(FLAG_VISFROMCONTROL))
    {
        if (m_pVisVariable != nullptr)
            static_cast<tMLBaseControl*>(m_pVisVariable)->IncRef();
    }
    else if (m_pVisVariable != nullptr)
        StoreAddRef(m_pVisValues);
    else
        m_pVisValues = nullptr;

    m_Flags = pSrc->m_Flags;
    // The link block has one owner, so it is not shared; the link counts are set to 0 further down
    // to match.
    tZODov::Release(m_pLinks);
    m_pLinks = nullptr;
    // The settings come from the source, but the type bits stay with the object that was actually
    // created.
    m_Flags2 = (pSrc->m_Flags2 & ~FLAG2_CTRLTYPEMASK) | (m_Flags2 & FLAG2_CTRLTYPEMASK);
    // Running animations are copied with the animation code (MLAnim); none runs on a control yet.

    m_X = pSrc->m_X;
    m_Y = pSrc->m_Y;
    m_TotalHeight = pSrc->m_TotalHeight;
    m_VertOffset = pSrc->m_VertOffset;
    m_TotalWidth = pSrc->m_TotalWidth;
    m_HorizOffset = pSrc->m_HorizOffset;
    m_ScrollRequiredHeight = pSrc->m_ScrollRequiredHeight;
    m_Width = pSrc->m_Width;
    m_Height = pSrc->m_Height;
    m_LineHeight = pSrc->m_LineHeight;
    m_LineHeightPerecent = pSrc->m_LineHeightPerecent;
    m_InitialLineHeight = pSrc->m_InitialLineHeight;
    m_InitialWidth = pSrc->m_InitialWidth;
    m_InitialHeight = pSrc->m_InitialHeight;
    m_Logic = pSrc->m_Logic;
    m_TextID = pSrc->m_TextID;
    m_SubTextID = pSrc->m_SubTextID;
    m_RadioGroup = pSrc->m_RadioGroup;
    m_StateSet = pSrc->m_StateSet;
    m_NumLinks = 0;
    m_MaxNumLinks = 0;
    m_HighlightedLink = -1;
    m_EditLength = pSrc->m_EditLength;
    m_Transition = pSrc->m_Transition;
    m_CheckedTransition = pSrc->m_CheckedTransition;
    m_DataType = pSrc->m_DataType;
    // The two lowest bits start at zero in the copy: 6 becomes 4.
    m_State = static_cast<uint8_t>(pSrc->m_State & ~3u);
    m_HighlightTransition = pSrc->m_HighlightTransition;
    // Properties that were set explicitly on the source stay independent of the style in the copy.
    m_FromStyle = pSrc->m_FromStyle;
}

// Exchanges the contents of two controls with the same structure, children included, while the
// controls keep their places, bindings and styles.
void tMLBaseControl::RecursiveSwapData(tMLBaseControl* pOther)
{
    if (pOther == nullptr || pOther == this)
        return;
    std::swap(m_SelectFnValue, pOther->m_SelectFnValue);
    // Ownership moves with the pointer, so nothing is counted or freed; the link counts must be
    // exchanged along with it.
    std::swap(m_pLinks, pOther->m_pLinks);
    std::swap(m_NumLinks, pOther->m_NumLinks);
    std::swap(m_Flags2, pOther->m_Flags2);
    std::swap(m_MaxNumLinks, pOther->m_MaxNumLinks);
    // Just the break bits of m_Flags change sides. They are saved first, since the next line
    // overwrites them.
    const uint32_t breakA = m_Flags & FLAG_BREAKMASK;
    m_Flags = (m_Flags & ~FLAG_BREAKMASK) | (pOther->m_Flags & FLAG_BREAKMASK);
    pOther->m_Flags = (pOther->m_Flags & ~FLAG_BREAKMASK) | breakA;
    // m_DataType is not exchanged, so both controls must hold the same kind of data.
    std::swap(m_pData, pOther->m_pData);
    std::swap(m_StateSet, pOther->m_StateSet);
    std::swap(m_State, pOther->m_State);
    // Being disabled travels with the contents; other states are reset, so that a highlight does
    // not move along.
    for (tMLBaseControl* p : {this, pOther})
        if (p->GetState() != MLSTATE_DISABLED)
            p->SetState(MLSTATE_NORMAL);
    tMLBaseControl* pMine = m_pChild;
    tMLBaseControl* pTheirs = pOther->m_pChild;
    // Children are paired by position. If the other side runs out first, the swap stops and the
    // pairs done so far stay swapped; extra children on the other side are left alone.
    for (; pMine != nullptr; pMine = pMine->m_pNext, pTheirs = pTheirs->m_pNext)
    {
        if (pTheirs == nullptr)
        {
            ZQASSERT(false, "7QJ;Out of sync replication");
            return;
        }
        pMine->RecursiveSwapData(pTheirs);
    }
}

// ---- resources -------------------------------------------------------------------------------------------------

void tMLBaseControl::ReleaseResources()
{
    // Data with a sub part is kept here.
    if (m_DataType != NO_DATA_TYPE && m_pData != nullptr && GetSubSize() == 0)
        EnsureDataLargeEnough(0, 0, false, false);
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->ReleaseResources();
}

void tMLBaseControl::ClaimResources()
{
    // The base control claims nothing itself: data given up by ReleaseResources is not rebuilt
    // here.
    for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        p->ClaimResources();
}

void tMLBaseControl::ReleaseWithChildren()
{
    for (tMLBaseControl* p = m_pChild; p != nullptr;)
    {
        // Read first, because the child may be destroyed by the call and its links with it.
        // Children go before their parent, whose destructor would otherwise turn them into
        // separate roots.
        tMLBaseControl* pNext = p->m_pNext;
        p->ReleaseWithChildren();
        p = pNext;
    }
    // Needs the control still in its group and tree to find the screen, so it comes before the
    // release, after which the control must not be touched.
    MoveHighlightsOff();
    Release();
}
