/*
 * Holds the look and feel that menu controls share: images, colours and fonts per state, sizes,
 * shortcuts, fades and sounds. Values live in an array of sets, each with one image per slot and
 * one record per control state; SetNumSets must have made a set before images or state values can
 * be stored in it. Set 0 is the base: its side images feed the padding, and other sets borrow its
 * images where they have none. Code that touches the sets takes the render lock, which is
 * recursive because these methods call one another. Press and drag sound state is static, shared
 * by all styles.
 */
#include "MenuLib/MLStyle.h"

#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLRegisterAsset.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

using tLock = std::lock_guard<std::recursive_mutex>;

namespace
{
class tStyleType : public tZQAsset::tType
{
  public:
    tStyleType() : tZQAsset::tType(tMLStyle::TypeID(), "MLStyle") {}
    // An asset made through the pool starts with an empty image name, 1 frame at 60 FPS, and
    // bRegister false, so the constructor doesn't call RegisterAsset for it.
    tZQAsset* DoCreate(const char* pName) override { return new tMLStyle(pName, "", false, 1, 60); }
};
} // namespace

// SetShortCut stores the position of the matching entry as the shortcut value, so the order here
// must follow the shortcut enum. The empty string has to stay last: the search stops there.
const char* const tMLStyle::s_ShortCutNames[SHORTCUT_MAX + 1] = {
    "none",
    "lr",
    "left",
    "right",
    "ud",
    "down",
    "up",
    "button1",
    "button2",
    "button3",
    "button4",
    "button5",
    "button6",
    "button7",
    "button8",
    "wing",
    "wingleft",
    "wingright",
    "wingl",
    "winglleft",
    "winglright",
    "start",
    "stop",
    "lr2",
    "left2",
    "right2",
    "ud2",
    "down2",
    "up2",
    "select",
    "back",
    "stick",
    "stick2",
    "leftwings",
    "rightwings",
    "answer1",
    "answer2",
    "answer3",
    "answer4",
    "analoguelr",
    "analogueleft",
    "analogueright",
    "analogueud",
    "analoguedown",
    "analogueup",
    "analoguelr2",
    "analogueleft2",
    "analogueright2",
    "analogueud2",
    "analoguedown2",
    "analogueup2",
    "analogueleft3",
    "analogueright3",
    "analoguedown3",
    "analogueup3",
    "",
};

// Positions are the stored action values, as with the shortcut names, but this table has no end
// marker: the search runs to SHORTCUTACTION_MAX, so every entry up to there needs a string.
const char* const tMLStyle::s_ShortCutActionNames[SHORTCUTACTION_MAX] = {
    "None",         "Area", "GoTo",           "Open",          "Next Tab",
    "Previous Tab", "Main", "MainCloseMenus", "MainPostItems", "Previous Screen",
};

const char* const tMLStyle::m_SoundParams[SOUND_NUMTYPES] = {"OverSound", "PressSound", "ReleaseSound", "DragSound",
                                                             "DropSound"};

tMLStyle::tFont** tMLStyle::s_ppFonts = nullptr;
int32_t tMLStyle::m_NumFontSizes = 0;
int32_t tMLStyle::m_NumFontStyles = 0;
// True until Init runs. The constructor tests it, so the first style built triggers Init if nobody
// has called it before.
bool tMLStyle::m_Initalized = true;
bool tMLStyle::m_sEnableCentre = true;
// Set by PlayPress once a press sound has been requested and cleared by PlayRelease. Being static,
// it pairs a press with its release even when two different styles handle them.
bool tMLStyle::m_PlayedStartClick = false;
// Handle of the looping drag sound, or null when there is none to stop. One handle serves all
// styles, so the old loop must be stopped before another starts.
void* tMLStyle::m_pDragHandle = nullptr;
// Both hooks stay null until SetControlHooks is called; until then ChangeFont and
// UpdateControlsUsingStyle do nothing.
tMLStyle::tControlTextFn tMLStyle::m_pControlText = nullptr;
tMLStyle::tRefreshControlFn tMLStyle::m_pRefreshControl = nullptr;

// ---- type, construction ----------------------------------------------------------------------------------------

tZQAsset::tType& tMLStyle::GetAssetType()
{
    // A function-local static is built on first use, so the type is ready whenever registration
    // asks for it, and the returned reference stays valid afterwards.
    static tStyleType s_Type;
    return s_Type;
}

namespace
{
// Binds "//MenuLib/FChangeFont" when its function type is registered and nothing is bound yet.
void BindChangeFont()
{
    tZQAsset::tType* pTypes = tZQAssetPool::GetAssetTypes();
    if (pTypes == nullptr || pTypes->Find(tMLSelectFn::TypeID()) == nullptr)
        return;
    // Find may create the asset here. A function that is already bound is kept, which makes
    // repeated calls harmless, and the DecRef gives back the reference obtained from Find.
    if (tMLSelectFn* p = tMLSelectFn::Find("//MenuLib/FChangeFont", true))
    {
        if (!p->HasFunction())
            p->SetFn(tMLStyle::ChangeFont);
        p->DecRef();
    }
}
} // namespace

void tMLStyle::Initialise()
{
    // Type registration happens once, however often this is called. The binding below sits outside
    // the guard, so each call tries it again in case the function type was not registered earlier.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        tZQAssetPool::RegisterAssetType(GetAssetType());
        tMLRectRender::Initialise();
        tMLAnim::Initialise();
        tZQAssetPool::RegisterAssetType(tMLTransitionFn::GetAssetType());
        tZQAssetPool::RegisterAssetType(tMLTransitionDelayFn::GetAssetType());
    }
    BindChangeFont();
}

void tMLStyle::Init()
{
    // Cleared before the binding, so the constructor won't call Init again for later styles.
    m_Initalized = false;
    BindChangeFont();
}

void tMLStyle::SetControlHooks(tControlTextFn Text, tRefreshControlFn Refresh)
{
    m_pControlText = Text;
    m_pRefreshControl = Refresh;
}

void tMLStyle::ChangeFont(tMLBaseControl* pCtrl, tMLBaseControl*, tAction Action, long)
{
    // Reacts to the main action only. The text of the control that fired it, fetched through the
    // hook, is used as the font folder.
    if (Action != ACTION_MAINACTION || pCtrl == nullptr || m_pControlText == nullptr)
        return;
    ChangeFontFolder(m_pControlText(pCtrl));
}

void tMLStyle::UpdateControlsUsingStyle(tZQAssetGroup* pGroup)
{
    if (pGroup == nullptr || m_pRefreshControl == nullptr)
        return;
    // The controls are gathered first and refreshed afterwards, so the iterator is finished before
    // a hook runs and possibly changes the group. The hook receives this style along with each
    // control found in the group.
    std::vector<tMLBaseControl*> controls;
    tZQAssetIteratorBase it(pGroup, true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (p->GetTypeID() == tMLBaseControl::TypeID())
            controls.push_back(static_cast<tMLBaseControl*>(p));
    for (tMLBaseControl* p : controls)
        m_pRefreshControl(p, this);
}

tMLStyle::tMLStyle(const char* pName, const char* pImage, bool bRegister, signed char Frames, signed char FPS)
    : tZQAsset(pName), m_Flags(0), m_Flags2(0), m_NumStateSets(0), m_pSets(nullptr), m_AllowHighlight(false),
      m_pSpecular(nullptr), m_ImageLeftMargin{}, m_ImageRightMargin{}, m_Height(0), m_Width(0), m_InitialWidth(-1),
      m_InitialHeight(-1), m_PadLeft(0), m_PadTop(0), m_PadWidth(0), m_PadHeight(0), m_MarginLeft(0), m_MarginTop(0),
      m_MarginWidth(0), m_MarginHeight(0), m_TotalHorizSpace(0), m_TotalVertSpace(0), m_TotalLeft(0), m_TotalTop(0),
      m_ShortCut(SHORTCUT_NONE), m_ShortCutAction(SHORTCUTACTION_NONE), m_ShortCutDistance(0), m_FirstCharWidth(0),
      m_FirstGapWidth(0), m_TextBlur(0), m_ShadowBlur(0), m_ShadowXOffset(0), m_ShadowYOffset(0), m_OutlineWidth(0),
      m_TextFormat(64), m_pMaterial(nullptr), m_LineSpacing(0), m_LineSpacingParagraph(0), m_LineHeight(-1),
      m_IgnoreContentsSize(false), m_BreakBefore(OPTIONALBREAK), m_Sounds{}, m_TransitionDelay(0),
      m_TransitionSpeed(255), m_HighlightAnimSpeed(255), m_CheckedAnimSpeed(255), m_ScrollSpeed(1),
      m_HighlightAnimSpeedOff(255), m_CheckedAnimSpeedOff(255), m_pTransitionDelayFn(nullptr), m_pTransitionFn(nullptr),
      m_pAnim(nullptr), m_pHighlightAnim(nullptr), m_pCheckedAnim(nullptr)
{
    // Held for the whole construction. The calls below lock again, which works only because the
    // mutex is recursive.
    tLock lock(tMLRectRender::GetLock());
    if (m_Initalized)
        Init();
    // Adds bit 0x100 to the initial text format: 64 becomes 320 (0x140).
    SetMultiLine(false);
    SetSound(SOUND_PRESS, "UI_GENERIC_SELECT_1");
    SetSound(SOUND_RELEASE, "UI_GENERIC_RELEASED_1");
    SetSound(SOUND_OVER, "UI_GENERIC_HIGHLIGHT_1");
    SetSound(SOUND_DROP, "UI_GENERIC_DROP_1");
    SetSound(SOUND_DRAG, "UI_GENERIC_DRAG_1");
    // The order matters from here: the set must exist before its main image is stored, and the
    // image must be stored before the minimum sizes are read from it.
    SetNumSets(1);
    m_pSets[0].m_pImages[IMAGE_MAIN] = tMLRectRender::MakeOrFind(pImage, Frames, FPS);
    SetMinWidthFromBitmap();
    SetMinHeightFromBitmap();
    if (pImage != nullptr && *pImage != '\0')
    {
        char spec[256];
        // The specular bitmap is looked up by name: image "panel" looks for "panel_Spec". The
        // reference is given back in the destructor.
        std::snprintf(spec, sizeof spec, "%s_Spec", pImage);
        m_pSpecular = tZQBitmap::Find(spec);
    }
    if (bRegister)
        RegisterAsset(pName);
}

tMLStyle::~tMLStyle()
{
    tLock lock(tMLRectRender::GetLock());
    if (m_pSpecular != nullptr)
        m_pSpecular->DecRef();
    SetAnim(nullptr);
    SetHighlightAnim(nullptr);
    SetCheckedAnim(nullptr);
    // Releases the images of all sets, frees the array and leaves m_pSets null, so the delete[]
    // that follows has nothing left to free.
    SetNumSets(0);
    delete[] m_pSets;
}

// Drawn in the asset browser line by line from (X, Y), moving Y down.
void tMLStyle::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Minimum Size\t(%d,%d)", m_Width, m_Height);
    Y = ZQFont_DrawString(X, Y, "Default Size\t(%d,%d)", m_InitialWidth, m_InitialHeight);
    // The width and height fields hold both sides added together, so the right and bottom parts
    // are found by subtraction. Padding of left 4 and right 6 without side images is stored as 4
    // and 10, and shown as 4 and 6.
    Y = ZQFont_DrawString(X, Y, "Padding\tTL(%d,%d)\tBR(%d,%d)", m_PadLeft, m_PadTop, m_PadWidth - m_PadLeft,
                   m_PadHeight - m_PadTop);
    Y = ZQFont_DrawString(X, Y, "Margin\tTL(%d,%d)\tBR(%d,%d)", m_MarginLeft, m_MarginTop, m_MarginWidth - m_MarginLeft,
                   m_MarginHeight - m_MarginTop);
    Y = ZQFont_DrawString(X, Y, "Allow Highlight\t%d", m_AllowHighlight ? 1 : 0);
    Y = ZQFont_DrawString(X, Y, "Multiline\t%d", GetMultiLine() ? 1 : 0);
    Y = ZQFont_DrawString(X, Y, "Justification\t%x", m_Justification.m_Data);
    Y = ZQFont_DrawString(X, Y, "Text Formatting\t%d", static_cast<int>(m_TextFormat));
    Y = ZQFont_DrawString(X, Y, "Linespace\t%d", m_LineSpacing);
    Y = ZQFont_DrawString(X, Y, "LinespaceP\t%d", m_LineSpacingParagraph);
    // Taken only now because the lines above read plain members, while the loop walks the set
    // array, which SetNumSets can replace.
    tLock lock(tMLRectRender::GetLock());
    for (long set = 0; set < m_NumStateSets; ++set)
    {
        const tState* st = m_pSets[set].m_States;
        Y = ZQFont_DrawString(X, Y, "Set %ld", set);
        Y = ZQFont_DrawString(X, Y, "FSize\t%u,%u,%u,%u,%u,%u,%u,%u", st[0].m_FontSize, st[1].m_FontSize, st[2].m_FontSize,
                       st[3].m_FontSize, st[4].m_FontSize, st[5].m_FontSize, st[6].m_FontSize, st[7].m_FontSize);
        Y = ZQFont_DrawString(X, Y, "FStyle\t%u,%u,%u,%u,%u,%u,%u,%u", st[0].m_FontStyle, st[1].m_FontStyle, st[2].m_FontStyle,
                       st[3].m_FontStyle, st[4].m_FontStyle, st[5].m_FontStyle, st[6].m_FontStyle, st[7].m_FontStyle);
        Y = ZQFont_DrawString(X, Y, "FCol\t%x,%x,%x,%x\n      \t%x,%x,%x,%x", st[0].m_FGColour, st[1].m_FGColour, st[2].m_FGColour,
                       st[3].m_FGColour, st[4].m_FGColour, st[5].m_FGColour, st[6].m_FGColour, st[7].m_FGColour);
        Y = ZQFont_DrawString(X, Y, "Colour\t%x,%x,%x,%x\n      \t%x,%x,%x,%x", st[0].m_BGColour, st[1].m_BGColour,
                       st[2].m_BGColour, st[3].m_BGColour, st[4].m_BGColour, st[5].m_BGColour, st[6].m_BGColour,
                       st[7].m_BGColour);
    }
}

void tMLStyle::RegisterAsset(const char* pName)
{
    MLRegisterAsset(*this, pName, TypeID(), "5@QJ;Style name already exists");
}

tMLStyle* tMLStyle::Find(const char* pName, bool Create)
{
    return static_cast<tMLStyle*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

// ---- sets and per-state values ---------------------------------------------------------------------------------

void tMLStyle::SetNumSets(long n)
{
    // Resizes by building a new array with defaults, moving over the sets that survive and
    // releasing the rest. Growing from 1 to 3 keeps set 0 and leaves sets 1 and 2 with defaults
    // and no images; shrinking from 3 to 2 releases the images of set 2. Pointers into the old
    // array are invalid afterwards.
    tLock lock(tMLRectRender::GetLock());
    if (n < 0)
        n = 0;
    tSet* pOld = m_pSets;
    const long oldCount = m_NumStateSets;
    tSet* pNew = n > 0 ? new tSet[static_cast<size_t>(n)] : nullptr;
    for (long i = 0; i < n; ++i)
    {
        tSet& s = pNew[i];
        for (tMLRectRender*& p : s.m_pImages)
            p = nullptr;
        for (long st = 0; st < MLStates::NUMSTATES; ++st)
        {
            tState& v = s.m_States[st];
            v.m_FontSize = v.m_FontStyle = 0;
            v.m_FGColour = 0x000000FF;
            v.m_IMColour = v.m_ILColour = v.m_IRColour = 0xFFFFFFFF;
            v.m_FirstCharColour = v.m_ShadowColour = 0;
            v.m_SpecularScale = 0xFFFFFFFF;
            v.m_OutlineColour = 0;
            // The OVER and CLICKED states start with a different background from the others, so
            // they stand out until a style sets its own colours.
            v.m_BGColour = (st == MLStates::OVER || st == MLStates::CLICKED) ? 0xFFFF00FF : 0xFFFFFFFF;
        }
    }
    if (pOld != nullptr)
    {
        // Only the sets that are dropped give up their image references.
        for (long i = n; i < oldCount; ++i)
            for (tMLRectRender*& p : pOld[i].m_pImages)
                if (p != nullptr)
                {
                    p->DecRef();
                    p = nullptr;
                }
        // The surviving sets are copied with their image pointers. The references move along with
        // them, so there is no IncRef here and no DecRef on the old entries.
        for (long i = 0; i < (oldCount < n ? oldCount : n); ++i)
            pNew[i] = pOld[i];
        delete[] pOld;
    }
    m_pSets = pNew;
    m_NumStateSets = static_cast<int32_t>(n);
}

long tMLStyle::GetNumSets() const
{
    tLock lock(tMLRectRender::GetLock());
    return m_NumStateSets;
}

// Brings a set index into range: with 2 sets, 5 becomes 1 and -1 becomes 0. With no sets the
// result can be -1, so callers check m_NumStateSets first.
long tMLStyle::ClampSet(long Set) const
{
    if (Set < 0)
        return 0;
    return Set >= m_NumStateSets ? m_NumStateSets - 1 : Set;
}

// Returns a copy made under the lock, so the caller holds nothing that points into the array once
// the lock is gone. A bad state, or a style without sets, gives a record of zeros; a bad set is
// clamped.
tMLStyle::tState tMLStyle::StateOf(long State, long Set) const
{
    tLock lock(tMLRectRender::GetLock());
    if (m_NumStateSets < 1 || State < 0 || State >= MLStates::NUMSTATES)
        return tState{};
    return m_pSets[ClampSet(Set)].m_States[State];
}

uint32_t tMLStyle::GetColour(long State, long Set, tStateColour Which) const
{
    if (Which < 0 || Which > StateColour_OutlineColour)
        return 0;
    const tState s = StateOf(State, Set);
    // Which is used as a word index into the record, so the tStateColour values must follow the
    // member order of tState. Reordering members without the enum would return the wrong value
    // without an error.
    uint32_t words[sizeof(tState) / sizeof(uint32_t)];
    static_assert(sizeof words == sizeof s, "eleven words");
    std::memcpy(words, &s, sizeof words);
    return words[Which];
}

// Hands out a pointer for direct reading or writing. It points into the set array, so it must not
// be kept across SetNumSets, and the lock no longer covers it once this returns.
uint32_t* tMLStyle::GetStateValue(tStateValueType Type, long State, long Set)
{
    tLock lock(tMLRectRender::GetLock());
    static uint32_t s_Unknown;
    // Requests that can't be met get this shared dummy word. It is reset on every call, so a value
    // written through an earlier pointer doesn't show up as the next default.
    s_Unknown = 0x00FFFFFF;
    if (m_NumStateSets < 1 || State < 0 || State >= MLStates::NUMSTATES)
        return &s_Unknown;
    tState& s = m_pSets[ClampSet(Set)].m_States[State];
    switch (Type)
    {
    case BGColour:
        return &s.m_BGColour;
    case FGColour:
        return &s.m_FGColour;
    case FontSize:
        return &s.m_FontSize;
    case FontStyle:
        return &s.m_FontStyle;
    case ILColour:
        return &s.m_ILColour;
    case IMColour:
        return &s.m_IMColour;
    case IRColour:
        return &s.m_IRColour;
    case SpecularScale:
        return &s.m_SpecularScale;
    case FirstCharColour:
        return &s.m_FirstCharColour;
    case ShadowColour:
        return &s.m_ShadowColour;
    case OutlineColour:
        return &s.m_OutlineColour;
    }
    return &s_Unknown;
}

// Common writer for one member across states and sets; pWord picks the member.
void tMLStyle::SetWord(uint32_t tState::*pWord, unsigned long Value, long State, long Set)
{
    tLock lock(tMLRectRender::GetLock());
    // A state or set outside the style writes nothing.
    if (State < 0 || State > MLStates::NUMSTATES || Set < -1 || Set >= m_NumStateSets)
        return;
    // State NUMSTATES means all states and Set -1 means all sets. With 2 sets, both together write
    // 16 words, while state 3 with set 1 writes one. With no sets, the -1 range is empty and
    // nothing is written.
    const long s0 = State == MLStates::NUMSTATES ? 0 : State, s1 = State == MLStates::NUMSTATES ? 7 : State;
    const long t0 = Set < 0 ? 0 : Set, t1 = Set < 0 ? m_NumStateSets - 1 : Set;
    for (long t = t0; t <= t1; ++t)
        for (long s = s0; s <= s1; ++s)
            m_pSets[t].m_States[s].*pWord = static_cast<uint32_t>(Value);
}

void tMLStyle::SetFont(long Size, long Style, long State, long Set)
{
    // Two separate writes with the same State and Set, so both follow the wildcard and range rules
    // of SetWord.
    SetWord(&tState::m_FontSize, static_cast<unsigned long>(Size), State, Set);
    SetWord(&tState::m_FontStyle, static_cast<unsigned long>(Style), State, Set);
}

tMLRectRender* tMLStyle::GetImage(long Slot, long Set) const
{
    tLock lock(tMLRectRender::GetLock());
    if (Slot < 0 || Slot >= IMAGE_MAX)
    {
        ZQASSERT(false, "Index out of range!");
        return nullptr;
    }
    // Unlike SkinOf, this neither clamps the set nor falls back to set 0: a set out of range gives
    // null. The pointer is returned without an added reference.
    if (m_NumStateSets < 1 || Set < 0 || Set >= m_NumStateSets)
        return nullptr;
    return m_pSets[Set].m_pImages[Slot];
}

bool tMLStyle::GetHasLCRImage() const
{
    tLock lock(tMLRectRender::GetLock());
    // Only set 0 is consulted, since later sets borrow from it or add to it.
    return m_NumStateSets > 0 &&
           (m_pSets[0].m_pImages[IMAGE_LEFT] != nullptr || m_pSets[0].m_pImages[IMAGE_CENTRE] != nullptr ||
            m_pSets[0].m_pImages[IMAGE_RIGHT] != nullptr);
}

// Picks the image to use for a set: clamp the index, take that set's image, and fall back to set 0
// when the slot is empty. Slot is not range-checked and no lock is taken here.
tMLRectRender* tMLStyle::SkinOf(long Set, tGraphic Slot) const
{
    if (m_NumStateSets < 1)
        return nullptr;
    tMLRectRender* p = m_pSets[ClampSet(Set)].m_pImages[Slot];
    return p != nullptr ? p : m_pSets[0].m_pImages[Slot];
}

void tMLStyle::SetGraphic(long Set, const char* pName, tGraphic Slot, long Frames, long FPS)
{
    tLock lock(tMLRectRender::GetLock());
    if (Slot < IMAGE_MAIN || Slot > IMAGE_ALPHA)
    {
        ZQASSERT(false, "Invalid Position!");
        return;
    }
    // Set -1 (a <state> tag without a Set) stands for every set; a set beyond the sets writes nothing.
    if (Set == -1)
    {
        // Goes upwards from 0, so the new image of set 0 is in place before later sets fall back
        // on it.
        for (long s = 0; s < m_NumStateSets; ++s)
            SetGraphicLocked(s, pName, Slot, Frames, FPS);
        return;
    }
    if (Set < 0 || Set >= m_NumStateSets)
    {
        MLREPORTF(false, ("5@QJ;Style '%s': image for set %ld of %d sets ignored", GetName(), Set,
                          static_cast<int>(m_NumStateSets)));
        return;
    }
    SetGraphicLocked(Set, pName, Slot, Frames, FPS);
}

// Does the work for one valid set; SetGraphic has checked the indexes and holds the lock.
void tMLStyle::SetGraphicLocked(long Set, const char* pName, tGraphic Slot, long Frames, long FPS)
{
    tMLRectRender*& rSlot = m_pSets[Set].m_pImages[Slot];
    // Sets other than 0 only swap an image. The name is used whole, with no margins or prefix read
    // from it, and padding and minimum sizes stay as set 0 left them.
    if (Set != 0)
    {
        if (rSlot != nullptr)
            rSlot->DecRef();
        rSlot = nullptr;
        if (pName != nullptr && *pName != '\0')
            rSlot = tMLRectRender::MakeOrFind(pName, Frames, static_cast<float>(FPS));
        if (rSlot == nullptr && m_pSets[0].m_pImages[Slot] != nullptr)
        {
            rSlot = m_pSets[0].m_pImages[Slot];
            // The borrowed image gets its own reference, because SetNumSets and later changes
            // release each set's slot separately.
            rSlot->IncRef();
        }
        return;
    }

    // A local copy is needed because the comma below is overwritten to end the name. Names longer
    // than 255 characters are cut.
    char name[256];
    name[0] = '\0';
    if (pName != nullptr)
        std::snprintf(name, sizeof name, "%s", pName);
    const char* pUse = name;
    short leftMargin = 0, rightMargin = 0;
    if (Slot == IMAGE_LEFT || Slot == IMAGE_RIGHT || Slot == IMAGE_CENTRE)
    {
        const uint32_t present = Slot == IMAGE_LEFT    ? FLAG_LEFTIMAGE
                                 : Slot == IMAGE_RIGHT ? FLAG_RIGHTIMAGE
                                                       : FLAG_CENTREIMAGE;
        // Side and centre images may carry two margins after a comma. For the left slot,
        // "#arrow,2,3" gives image "arrow" with margins 2 and 3; numbers left out stay 0.
        if (char* pComma = std::strchr(name, ','))
        {
            *pComma = '\0';
            long m[2] = {0, 0};
            tMLAttrList::ToInts(pComma + 1, m, 2);
            leftMargin = static_cast<short>(m[0]);
            rightMargin = static_cast<short>(m[1]);
        }
        // A leading '#' loads the image but clears its flag, '^' sets the flag together with its
        // pulse bit, and a plain name sets just the flag. The prefix is skipped so that it isn't
        // part of the image name.
        if (*pUse == '#')
        {
            ++pUse;
            m_Flags &= ~present;
        }
        else if (*pUse == '^')
        {
            ++pUse;
            m_Flags |= present | (present << FLAG_PULSE_SHIFT);
        }
        else
            m_Flags |= present;
    }
    // The old image's share of the padding is taken out first. This must use the old width and old
    // margins, so it comes before the DecRef and before the margins are overwritten.
    if (rSlot != nullptr)
    {
        const short w = static_cast<short>(rSlot->GetWidth() + m_ImageLeftMargin[Slot] + m_ImageRightMargin[Slot]);
        if (Slot == IMAGE_LEFT)
        {
            m_PadLeft = static_cast<short>(m_PadLeft - w);
            m_PadWidth = static_cast<short>(m_PadWidth - w);
        }
        else if (Slot == IMAGE_RIGHT)
            m_PadWidth = static_cast<short>(m_PadWidth - w);
        rSlot->DecRef();
        rSlot = nullptr;
    }
    // An empty name leaves a slot empty, except the main slot, which still asks for a renderer.
    if (*pUse != '\0' || Slot == IMAGE_MAIN)
        rSlot = tMLRectRender::MakeOrFind(pUse, Frames, static_cast<float>(FPS));
    m_ImageLeftMargin[Slot] = leftMargin;
    m_ImageRightMargin[Slot] = rightMargin;
    if (rSlot != nullptr)
    {
        // Adds the new share. A left image 20 wide with margins 2 and 3 adds 25 to both m_PadLeft
        // and m_PadWidth; a right image adds to m_PadWidth alone, because the left edge doesn't
        // move.
        const short w = static_cast<short>(rSlot->GetWidth() + leftMargin + rightMargin);
        if (Slot == IMAGE_LEFT)
        {
            m_PadLeft = static_cast<short>(m_PadLeft + w);
            m_PadWidth = static_cast<short>(m_PadWidth + w);
        }
        else if (Slot == IMAGE_RIGHT)
            m_PadWidth = static_cast<short>(m_PadWidth + w);
        else if (Slot == IMAGE_MAIN)
        {
            // The size follows the image only while the matching flag is set, so a value given
            // through SetMinWidth or SetMinHeight survives an image change.
            if (GetMinWidthFromBitmap())
                m_Width = w;
            if (GetMinHeightFromBitmap())
                m_Height = static_cast<short>(rSlot->GetHeight());
        }
    }
    // Only the horizontal totals are refreshed, as nothing above changes the vertical padding.
    m_TotalLeft = static_cast<short>(m_PadLeft + m_MarginLeft);
    m_TotalHorizSpace = static_cast<short>(m_PadWidth + m_MarginWidth);
}

// ---- sizes -----------------------------------------------------------------------------------------------------

void tMLStyle::RecomputeTotals()
{
    // The totals are cached sums of padding and margin, so this must run after either changes.
    // Padding 10 and margin 12 give a horizontal total of 22.
    m_TotalHorizSpace = static_cast<short>(m_PadWidth + m_MarginWidth);
    m_TotalVertSpace = static_cast<short>(m_PadHeight + m_MarginHeight);
    m_TotalLeft = static_cast<short>(m_PadLeft + m_MarginLeft);
    m_TotalTop = static_cast<short>(m_PadTop + m_MarginTop);
}

void tMLStyle::SetPadding(short Left, short Top, short Right, short Bottom)
{
    tLock lock(tMLRectRender::GetLock());
    // Works from the given values, not the stored ones, so repeated calls don't pile up. With Left
    // 4, Right 6 and a left image of 20 with margins 2 and 3, m_PadLeft becomes 29 and, with no
    // right image, m_PadWidth becomes 35.
    short left = Left, width = 0;
    if (tMLRectRender* p = m_pSets[0].m_pImages[IMAGE_LEFT])
        left =
            static_cast<short>(left + p->GetWidth() + m_ImageLeftMargin[IMAGE_LEFT] + m_ImageRightMargin[IMAGE_LEFT]);
    width = static_cast<short>(left + Right);
    if (tMLRectRender* p = m_pSets[0].m_pImages[IMAGE_RIGHT])
        width = static_cast<short>(width + p->GetWidth() + m_ImageLeftMargin[IMAGE_RIGHT] +
                                   m_ImageRightMargin[IMAGE_RIGHT]);
    m_PadLeft = left;
    m_PadWidth = width;
    m_PadTop = Top;
    m_PadHeight = static_cast<short>(Top + Bottom);
    RecomputeTotals();
}

void tMLStyle::SetMargin(short Left, short Top, short Right, short Bottom)
{
    tLock lock(tMLRectRender::GetLock());
    m_MarginLeft = Left;
    // Stored as the sum of both sides, like the padding: Left 5 and Right 7 give 12.
    m_MarginWidth = static_cast<short>(Left + Right);
    m_MarginTop = Top;
    m_MarginHeight = static_cast<short>(Top + Bottom);
    RecomputeTotals();
}

void tMLStyle::SetMinWidth(short w)
{
    m_Width = w;
    // Clearing the flag makes the explicit width stick; otherwise the next main image for set 0
    // would replace it.
    SetFlag(FLAG_MINWIDTHFROMBITMAP, false);
}

void tMLStyle::SetMinHeight(short h)
{
    m_Height = h;
    SetFlag(FLAG_MINHEIGHTFROMBITMAP, false);
}

void tMLStyle::SetMinWidthFromBitmap()
{
    tLock lock(tMLRectRender::GetLock());
    SetFlag(FLAG_MINWIDTHFROMBITMAP, true);
    tMLRectRender* p = m_NumStateSets > 0 ? m_pSets[0].m_pImages[IMAGE_MAIN] : nullptr;
    const long w = p != nullptr ? p->GetWidth() : 0;
    // No image, or one less than 1 wide, falls back to 30 scaled to the screen, so the style
    // doesn't start with no width.
    m_Width = static_cast<short>(w < 1 ? tMLScreen::ScaleX(30.0f) : w);
}

void tMLStyle::SetMinHeightFromBitmap()
{
    tLock lock(tMLRectRender::GetLock());
    SetFlag(FLAG_MINHEIGHTFROMBITMAP, true);
    tMLRectRender* p = m_NumStateSets > 0 ? m_pSets[0].m_pImages[IMAGE_MAIN] : nullptr;
    const long h = p != nullptr ? p->GetHeight() : 0;
    // Same fallback as for the width, with the vertical scale.
    m_Height = static_cast<short>(h < 1 ? tMLScreen::ScaleY(30.0f) : h);
}

void tMLStyle::SetMultiLine(bool b)
{
    // Bit 0x100 of the text format must mirror this flag: set for single-line text, clear for
    // multi-line. The other format bits are kept.
    SetFlag(FLAG_MULTILINE, b);
    if (b)
        m_TextFormat &= ~0x100u;
    else
        m_TextFormat |= 0x100u;
}

void tMLStyle::SetTextFormatting(uint32_t v)
{
    // Replaces the whole format but keeps the single-line bit on. A value of 0x40 is stored as
    // 0x140 on a single-line style and unchanged on a multi-line one.
    m_TextFormat = GetMultiLine() ? v : (v | 0x100u);
}

bool tMLStyle::SetShortCut(const char* pName)
{
    // Case is ignored. A null, empty or unknown name returns false and leaves the current shortcut
    // as it was.
    for (long i = 0; pName != nullptr && *s_ShortCutNames[i] != '\0'; ++i)
        if (strcasecmp(pName, s_ShortCutNames[i]) == 0)
        {
            m_ShortCut = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

bool tMLStyle::SetShortCutAction(const char* pName)
{
    for (long i = 0; pName != nullptr && i < SHORTCUTACTION_MAX; ++i)
        if (strcasecmp(pName, s_ShortCutActionNames[i]) == 0)
        {
            m_ShortCutAction = static_cast<uint8_t>(i);
            // The area action also turns on the quick navigation default; choosing another action
            // later doesn't turn it off here.
            if (i == SHORTCUTACTION_AREA)
                SetQuickNavDefault(true);
            return true;
        }
    return false;
}

void tMLStyle::SwapAnim(tMLAnim*& rpAnim, tMLAnim* pNew)
{
    // The new animation is referenced before the old one is released. If both are the same object,
    // the reverse order could drop the last reference and destroy it. Null simply empties the
    // slot.
    if (pNew != nullptr)
        pNew->IncRef();
    if (rpAnim != nullptr)
        rpAnim->DecRef();
    rpAnim = pNew;
}

// ---- transitions -----------------------------------------------------------------------------------------------

uint8_t tMLStyle::Fade(uint8_t Previous, long Steps, uint8_t Value, tMLBaseControl* pCtrl, long* pAnimComplete) const
{
    *pAnimComplete = 0;
    // Steps carries the direction: a positive count fades in, a negative one fades out. With the
    // default speed of 255 a single step covers the whole range.
    const long amount = Steps * m_TransitionSpeed;
    if (m_pTransitionDelayFn != nullptr)
        m_pTransitionDelayFn->Call(pCtrl, amount, Previous);
    // A fade that hasn't started waits for the previous value to reach the delay: with a delay of
    // 100 it stays at 0 for Previous 99 and may start at 100.
    if (Value == 0 && Previous < m_TransitionDelay)
        return Value;
    long v = Value + amount;
    // The sum is kept in a long and clamped before it is narrowed to a byte. 200 plus 3 steps of
    // 20 is 260, so it ends at 255 and reports -2. The report comes only on arrival: a value
    // already at 255 leaves it at 0.
    if (v >= 255)
    {
        if (Value < 255)
            *pAnimComplete = -2;
        v = 255;
    }
    else if (v < 1)
    {
        if (Value != 0)
            *pAnimComplete = -1;
        v = 0;
    }
    return static_cast<uint8_t>(v);
}

void tMLStyle::DoTransition(tMLBaseControl* pCtrl, uint8_t TransitionValue, tMLAnimTransition& rTransition) const
{
    // The function runs before the animation and both get the same rTransition, so swapping them
    // would change what the animation starts from.
    if (m_pTransitionFn != nullptr)
        m_pTransitionFn->Call(pCtrl, &rTransition);
    if (m_pAnim != nullptr)
        m_pAnim->DoAnim(rTransition, TransitionValue, 0);
}

// ---- sounds ----------------------------------------------------------------------------------------------------

void tMLStyle::SetSound(tSound Slot, const char* pName)
{
    if (Slot < 0 || Slot >= SOUND_NUMTYPES)
        return;
    // An empty name marks a slot as silent; the play methods test the first character.
    if (pName == nullptr)
    {
        m_Sounds[Slot][0] = '\0';
        return;
    }
    std::strncpy(m_Sounds[Slot], pName, sizeof m_Sounds[Slot]);
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by hand
    // and longer names are cut.
    m_Sounds[Slot][sizeof m_Sounds[Slot] - 1] = '\0';
}

// Through the screens' player and switch: the game installs one player for every menu sound.
void tMLStyle::PlaySound(const char* pName, bool Loop, void** ppHandle)
{
    void* pHandle = nullptr;
    if (tMLScreen::m_sSound)
        if (tMLScreen::tPlaySoundFn fn = tMLScreen::GetPlaySoundCallback())
            pHandle = fn(pName, Loop);
    // The handle is written even when sound is off or no player is installed. It is then null, so
    // the caller doesn't keep an old one.
    if (ppHandle != nullptr)
        *ppHandle = pHandle;
}

void tMLStyle::PlayOver() const
{
    if (m_Sounds[SOUND_OVER][0] != '\0')
        PlaySound(m_Sounds[SOUND_OVER], false, nullptr);
}

void tMLStyle::PlayPress(bool StartDrag) const
{
    // Ends a loop left from an earlier drag before m_pDragHandle can be overwritten, since without
    // the handle it could no longer be stopped.
    StopDragSound();
    // Repeated presses before a release play the press sound once. A style with no press sound
    // leaves the flag clear, which also silences the release.
    if (!m_PlayedStartClick && m_Sounds[SOUND_PRESS][0] != '\0')
    {
        PlaySound(m_Sounds[SOUND_PRESS], false, nullptr);
        m_PlayedStartClick = true;
    }
    if (StartDrag && m_Sounds[SOUND_DRAG][0] != '\0')
        PlaySound(m_Sounds[SOUND_DRAG], true, &m_pDragHandle);
}

void tMLStyle::PlayRelease(bool Drop) const
{
    StopDragSound();
    // No release or drop sound without a press sound before it. The drag loop has been stopped by
    // then in either case.
    if (!m_PlayedStartClick)
        return;
    // Exactly one of the two slots is considered. A drop with an empty drop sound stays silent and
    // doesn't fall back to the release sound.
    if (Drop && m_Sounds[SOUND_DROP][0] != '\0')
        PlaySound(m_Sounds[SOUND_DROP], false, nullptr);
    else if (!Drop && m_Sounds[SOUND_RELEASE][0] != '\0')
        PlaySound(m_Sounds[SOUND_RELEASE], false, nullptr);
    m_PlayedStartClick = false;
}

void tMLStyle::StopDragSound()
{
    if (m_pDragHandle == nullptr)
        return;
    if (tMLScreen::tStopSoundFn fn = tMLScreen::GetStopSoundCallback())
        fn(m_pDragHandle, 10);
    // Forgotten even when no stop callback is installed, so the same handle isn't passed on twice.
    m_pDragHandle = nullptr;
}
