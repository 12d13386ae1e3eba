/*
 * Implements a menu screen: an asset that loads its control tree from an XML layout, lays it out
 * and places it in the world. Construction optionally loads and registers the screen; Load fills
 * an asset group named after it and keeps a plain pointer to the root control found there. Later
 * changes are requested through update flags, which UpdateTextAndPosition acts on and clears. The
 * layout box, scale factors, sounds, main text and open pop-up menus are static, so all screens
 * share them. Initialise sets up that shared state and should come before screens are built, since
 * the constructor copies the layout box.
 */
#include "MenuLib/MLScreen.h"
#include "MenuLib/Shared/MLRegisterAsset.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLLayoutReader.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQText/ZQText.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <cstdio>
#include <cstring>

const char* tMLScreen::m_pRootFolder = "Screens/";
float tMLScreen::m_ScaleXf = 1.0f;
float tMLScreen::m_ScaleYf = 1.0f;
float tMLScreen::m_InvScaleX = 1.0f;
float tMLScreen::m_InvScaleY = 1.0f;
// The box that layouts are fitted to. SetSafeZone switches it between the safe zone and the full
// screen, while m_sMaxScreen receives the full screen in Initialise.
tZQ2DBox tMLScreen::m_sTRCScreen = {{0.0f, 0.0f}, {640.0f, 480.0f}};
tZQ2DBox tMLScreen::m_sMaxScreen = {{0.0f, 0.0f}, {640.0f, 480.0f}};
bool tMLScreen::m_sPlotInsideSafeZoneOnly = false;
int16_t tMLScreen::m_sScreenX = 0;
int16_t tMLScreen::m_sScreenY = 0;
int16_t tMLScreen::m_sScreenW = 640;
int16_t tMLScreen::m_sScreenH = 480;
tMLScreen* tMLScreen::m_spRootScreen = nullptr;
// Both this and the next pointer are set by UpdateTextAndPosition and not cleared when it ends, so
// the destructor has to clear them if they name the dying screen.
tMLScreen* tMLScreen::m_pUpdatingTextAndPositionForScreen = nullptr;
tMLScreen* tMLScreen::m_spUpdateTextAndPositionScreen = nullptr;
bool tMLScreen::m_sUpdateModals = false;
signed char tMLScreen::s_NumberOfMenusOpenAbove = 0;
// Counts loads in progress, so that a load started inside another does not release the reader's
// cache too early.
long tMLScreen::s_LoadDepth = 0;
tMLLayoutReader* tMLScreen::s_pLayoutReader = nullptr;
tMLScreen::tPlaySoundFn tMLScreen::s_pPlaySoundCallback = tMLScreen::DefaultPlaySound;
tMLScreen::tStopSoundFn tMLScreen::s_pStopSoundCallback = tMLScreen::DefaultStopSound;
bool tMLScreen::m_sSound = true;
tZQText* tMLScreen::m_spMainTxt = nullptr;
tZQText* tMLScreen::m_spTRCTxt = &gCorvaneMSText;

namespace
{
// Null and empty text both give null, so a null tool tip means there is none. The caller owns the
// copy and frees it with delete[].
char* CopyText(const char* pText)
{
    if (pText == nullptr || pText[0] == '\0')
        return nullptr;
    const size_t n = std::strlen(pText) + 1;
    char* pCopy = ZQNEW(tZODov::NORMAL) char[n];
    std::memcpy(pCopy, pText, n);
    return pCopy;
}

long ModeChange(void*, void*)
{
    return 0;
}
} // namespace

// Makes an empty screen for the pool: nothing is loaded and it does not register itself.
tZQAsset* tMLScreen::tType::DoCreate(const char* pName)
{
    return new tMLScreen(pName, false, false);
}

tMLScreen::tType& tMLScreen::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

tMLScreen::tMLScreen(const char* pName, bool bLoad, bool bRegister)
    : tZQAsset(pName), m_UpdateFlags(0), m_ScreenFlags(0), m_pEvents{}, m_Scale(1.0f), m_ScreenSpace(0.0f),
      m_LockCamera(false), m_pResetToolTip(nullptr), m_pResetToolTipParentText(nullptr),
      m_InsertPosition(INSERT_CURRENT), m_LeaveOption(LEAVE_REMOVE),
      m_pRoot(nullptr), m_pWorldNode(nullptr), m_pWorldBox(nullptr), m_pHighlighted{}, m_pHighlightBeforeMouseOver{}, m_pScrollingBar{}, m_SetScreenSize(false)
{
    m_sDefaultOrigin = *ZQ2D_GetOrigin();
    // The box is copied into whole numbers when a screen is constructed, and UpdateTextAndPosition
    // uses the copy to size the root.
    m_sScreenX = static_cast<int16_t>(m_sTRCScreen.TopLeft.X);
    m_sScreenY = static_cast<int16_t>(m_sTRCScreen.TopLeft.Y);
    m_sScreenW = static_cast<int16_t>(m_sTRCScreen.BotRight.X - m_sTRCScreen.TopLeft.X);
    m_sScreenH = static_cast<int16_t>(m_sTRCScreen.BotRight.Y - m_sTRCScreen.TopLeft.Y);
    AddUpdate(UPDATE_TEXTANDPOSITIONONEFRAME);
    // The pop-up menus belong to whichever screen is current; a new screen starts with none.
    m_sNumOpenMenus = 0;
    for (tMLBaseControl*& rMenu : m_spOpenMenus)
        rMenu = nullptr;
    // Loading comes before registering. Load puts the current group back when it ends, so the
    // screen itself is registered in the group that was current at the start, not among its own
    // controls.
    if (bLoad)
        Load(false);
    if (bRegister)
        RegisterAsset(pName);
    // The container is placed in its parent's space (the world root's while the screen is stacked) and culled
    // through its box, whose matrix is the container's.
    m_pWorldNode = tZQAssetPool::FindOrCreate<tZQWorldNode_List>(pName);
    if (m_pWorldNode != nullptr)
    {
        m_pWorldNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
        m_pWorldBox = tZQAssetPool::FindOrCreate<tZQWorldAPI_BoundingBox>(pName);
        if (m_pWorldBox != nullptr)
            m_pWorldNode->SetZQWorldProcessAPI(m_pWorldBox, true);
    }
}

// First clears the places that hold this screen's address, then drops what it owns. The root
// control is only forgotten, since the screen holds no reference to it.
tMLScreen::~tMLScreen()
{
    if (m_spRootScreen == this)
        m_spRootScreen = nullptr;
    if (m_pUpdatingTextAndPositionForScreen == this)
        m_pUpdatingTextAndPositionForScreen = nullptr;
    if (m_spUpdateTextAndPositionScreen == this)
        m_spUpdateTextAndPositionScreen = nullptr;
    tMLHistory::ScreenDestroyed(this);
    m_pRoot = nullptr;
    for (tZQWorldNode_Base* pShadow : m_Shadows)
        pShadow->DecRef();
    m_Shadows.clear();
    if (m_pWorldNode != nullptr)
    {
        // The container leaves its parent before its reference is dropped, so the world does not
        // go on processing a screen that is gone.
        if (tZQWorldNode_Base* pParent = m_pWorldNode->GetParent())
            pParent->RemoveChild(m_pWorldNode);
        // Whoever else still holds the container must not reach the box through it.
        m_pWorldNode->SetZQWorldProcessAPI(nullptr, true);
        m_pWorldNode->Release();
        m_pWorldNode = nullptr;
    }
    if (m_pWorldBox != nullptr)
    {
        m_pWorldBox->Release();
        m_pWorldBox = nullptr;
    }
    SetBackground(nullptr);
    delete[] m_pResetToolTip;
    delete[] m_pResetToolTipParentText;
}

namespace
{
// Any depth gives the same picture; this one is the depth of a screen asked to face the camera without one.
constexpr float kFlatDepth = 1000.0f;
} // namespace

// Builds a matrix that sets the layout squarely before the camera at the given depth. With the
// origin at (320, 240) the shift is zero; with (0, 0) it is (-320, -240), which brings layout
// point (320, 240) to the middle of the view.
void tMLScreen::GetFacingMatrix(msmatrix* pOut, float Depth)
{
    // The screen-space plane has the layout's origin at the middle of the view; the layout point that the 2D
    // layer draws there is the virtual screen's middle less the 2D origin in force while screens are drawn.
    msmatrix centre;
    ZQMatrix_CreateIT(&centre, m_sDefaultOrigin.X - 320.0f, m_sDefaultOrigin.Y - 240.0f, 0.0f);
    ZQMatrix_Multiply(pOut, tMenuLib::GetScreenSpaceMatrix(Depth), &centre);
}

// Three cases: a screen-space depth wins, then the flat view for a screen without a camera
// distance or container, and last the container's own world matrix. The first two can return the
// shared static matrix, which the next call overwrites, so copy it if it must last.
const msmatrix* tMLScreen::GetMatrix()
{
    static msmatrix s_Flat;
    if (m_ScreenSpace != 0.0f)
    {
        GetFacingMatrix(&s_Flat, m_ScreenSpace);
        if (m_pWorldNode == nullptr)
            return &s_Flat;
        // The container is moved as well, so that what hangs from it follows the facing plane, and
        // its resulting world matrix is returned.
        m_pWorldNode->GetLocator().SetMatrix(&s_Flat, 0);
        return m_pWorldNode->GetWorldMatrix();
    }
    if (m_DefCameraDist == 0.0f || m_pWorldNode == nullptr)
    {
        // Drawn by the 2D projection: the world's plane at the container would put the pointer's hits where the
        // camera sees that plane, not on the controls drawn under the pointer.
        GetFacingMatrix(&s_Flat, kFlatDepth);
        return &s_Flat;
    }
    return m_pWorldNode->GetWorldMatrix();
}

void tMLScreen::RegisterAsset(const char* pName)
{
    MLRegisterAsset(*this, pName, TypeID(), "Screen name already exists");
}

tMLScreen* tMLScreen::Find(const char* pName, bool Create)
{
    return static_cast<tMLScreen*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

// Loads a screen as a file type. The constructor creates its groups under the current one, so the
// requested group is made current first and the previous one restored afterwards.
tLMFileResult tMLScreen::LMLoadFn(tLMCustomLoadParams& rParams)
{
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::SetGroup(rParams.m_pAssetGroup);
    tMLScreen* pScreen = new tMLScreen(rParams.m_pFilename, true, true);
    rParams.m_pData = reinterpret_cast<unsigned char*>(pScreen);
    // The data pointer is really a screen object, not a raw file buffer, so the loader is told not
    // to release it.
    rParams.m_bReleaseData = false;
    tZQAssetPool::SetGroup(pPrevious);
    return pScreen != nullptr ? LM_RESULT_LOADED : LM_RESULT_NO_FILE;
}

void tMLScreen::Initialise()
{
    ResetClassState();
    tMenuLib::Get().SetAllowedUserMask(0, 0xFFFFFFFFu);
    // Removed before it is added, so that calling Initialise again does not register the function
    // twice.
    g_ZQCB_ModeChange.RemoveFn(ModeChange, nullptr);
    g_ZQCB_ModeChange.AddFn(ModeChange, nullptr);
    ZQ2D_GetScreenRect(&m_sMaxScreen);
    SetSafeZone(true);
    tMenuLib::Get().DebounceButtons();
    // The table is emptied only while the flag is off, so handlers installed later survive a call
    // that finds it on.
    if (!m_sGlobalEventsInitialised)
    {
        for (tMLScreenEventFn*& rHandler : m_spGlobalEvents)
            rHandler = nullptr;
        m_sGlobalEventsInitialised = true;
    }
}

// ---- loading ---------------------------------------------------------------------------------------------------

void tMLScreen::Load(bool Flag)
{
    // Marks the screen as not valid while its tree is being built, which makes IsLoaded false
    // until the end.
    SetFlagBits(FLAG_VALID, false);
    ++s_LoadDepth;
    // The first screen to load while there is no root screen becomes it.
    if (m_spRootScreen == nullptr)
        m_spRootScreen = this;

    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    if (m_pRoot != nullptr)
    {
        // A reload builds the whole tree again in the screen's own group.
        tZQAssetGroup* pGroup = GetGroup() != nullptr ? GetGroup() : tZQAssetPool::GetCurrentGroup();
        tZQAssetPool::SetGroup(pGroup);
        tZQAssetPool::SetGroup(GetName());
        // The old root is forgotten before Release frees the controls, as it is about to become a
        // dangling pointer.
        m_pRoot = nullptr;
        Release(tZQAssetPool::GetCurrentGroup());
    }
    else
    {
        tZQAssetGroup* pParent = pPrevious != nullptr ? pPrevious : tZQAssetPool::GetRoot();
        // On a first load the screen's group is made under the current group, or under the pool's
        // root when none is current.
        tZQAssetGroup* pGroup = pParent->CreateGroup(GetAName(), false, true);
        tZQAssetPool::SetGroup(pGroup);
    }

    // A screen named Title reads "Screens/Title.xml". With that folder, a name of up to 115
    // characters fits; a longer one is cut by snprintf.
    char path[128];
    std::snprintf(path, sizeof path, "%s%s.xml", m_pRootFolder, GetName());
    if (s_pLayoutReader != nullptr)
        s_pLayoutReader->Load(path, Flag, nullptr, this);

    tZQAssetGroup* pOwn = tZQAssetPool::GetCurrentGroup();
    // The root is found by its fixed name, "croot" first and "cscreen" as the second choice. If
    // neither is there, m_pRoot stays null and IsLoaded remains false even though the valid flag
    // is set below.
    tZQAsset* pRoot = pOwn != nullptr ? pOwn->FindAsset("croot", tMLBaseControl::TypeID()) : nullptr;
    if (pRoot == nullptr && pOwn != nullptr)
        pRoot = pOwn->FindAsset("cscreen", tMLBaseControl::TypeID());
    if (pRoot != nullptr)
    {
        m_pRoot = static_cast<tMLBaseControl*>(pRoot);
        // FindAsset's reference is given back, so the group alone keeps the control alive.
        // Releasing that group must therefore also clear m_pRoot.
        pRoot->DecRef();
    }

    // Only the outermost load empties the cache: a nested one brings the depth from 2 to 1 and
    // leaves the files for the load around it.
    if (--s_LoadDepth == 0 && s_pLayoutReader != nullptr)
        s_pLayoutReader->ReleaseCache();
    tZQAssetPool::SetGroup(pPrevious);
    SetFlagBits(FLAG_VALID, true);
}

bool tMLScreen::IsLoaded() const
{
    return m_pRoot != nullptr && IsValid();
}

// Releases the assets of a group and then those of its child groups. Screens are not released, but
// they lose their root pointer because their controls are going.
void tMLScreen::Release(tZQAssetGroup* pGroup)
{
    if (pGroup == nullptr)
        return;
    // Collected first: releasing an asset may take it out of the group being walked.
    for (;;)
    {
        tZQAsset* pVictim = nullptr;
        // The walk starts afresh after each release, so no iterator outlives a change to the
        // group. Assets already flagged for release are skipped, or the same one would be picked
        // again for ever.
        tZQAssetIteratorBase it(pGroup, false);
        for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        {
            if (p->GetTypeID() == TypeID())
                static_cast<tMLScreen*>(p)->m_pRoot = nullptr;
            else if (!p->FlaggedForRelease())
            {
                pVictim = p;
                break;
            }
        }
        if (pVictim == nullptr)
            break;
        pVictim->Release();
    }
    for (tZQAssetGroup* pChild = pGroup->GetChild(); pChild != nullptr; pChild = pChild->GetNext())
        Release(pChild);
}

// ---- settings --------------------------------------------------------------------------------------------------

tMLBaseControl* tMLScreen::GetHighlighted(long User) const
{
    return User >= 0 && User < tMenuLib::MAXUSERS ? m_pHighlighted[User] : nullptr;
}

void tMLScreen::SetHighlighted(long User, tMLBaseControl* pControl)
{
    if (User >= 0 && User < tMenuLib::MAXUSERS)
        m_pHighlighted[User] = pControl;
}

void tMLScreen::SetResetToolTip(const char* pText)
{
    delete[] m_pResetToolTip;
    m_pResetToolTip = CopyText(pText);
}

void tMLScreen::SetResetToolTipParentText(const char* pText)
{
    delete[] m_pResetToolTipParentText;
    m_pResetToolTipParentText = CopyText(pText);
}

void tMLScreen::ReleaseHistory(long, void*) {}

void tMLScreen::PostRender()
{
    CallEvent(tMenuLib::EVENT_POSTRENDER, 0, nullptr, nullptr);
}

// ---- layout rectangle and scaling ------------------------------------------------------------------------------

void tMLScreen::SetSafeZone(bool On)
{
    m_sPlotInsideSafeZoneOnly = On;
    if (On)
        ZQ2D_GetSafeZone(&m_sTRCScreen);
    else
        ZQ2D_GetScreenRect(&m_sTRCScreen);
}

// Centres the box on zero: 640 by 480 runs from (-320, -240) to (320, 240). Halving drops the
// fraction, but the far edge is added from the near one, so a width of 641 gives -320 to 321 and
// stays 641. Neither scale may be zero, because the inverses are stored too.
void tMLScreen::SetScreenSize(long Width, long Height, float ScaleX, float ScaleY)
{
    const long left = (-Width) / 2;
    const long top = (-Height) / 2;
    m_sTRCScreen.TopLeft = {static_cast<float>(left), static_cast<float>(top)};
    m_sTRCScreen.BotRight = {static_cast<float>(left + Width), static_cast<float>(top + Height)};
    m_ScaleXf = ScaleX;
    m_ScaleYf = ScaleY;
    m_InvScaleX = 1.0f / ScaleX;
    m_InvScaleY = 1.0f / ScaleY;
}

namespace
{
float Scale(float v, float scale, float inverse)
{
    float r;
    // Values up to 1 are not scaled, and larger ones do not shrink below 1. With scale 0.5 and
    // inverse 2, 1.5 becomes 1 and 10 becomes 5, while -3 stays -3. The final cut drops the
    // fraction, so 0.7 ends as 0.
    if (v <= 1.0f)
        r = v;
    else if (v <= inverse)
        r = 1.0f;
    else
        r = v * scale;
    // Sizes come from layout text: a number past any screen (or not a number) is held to the 32-bit range before the
    // cut to a whole number, which is only defined inside it.
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    // Written as a negated test so that a value that is not a number lands here as well; it then
    // fails r < 0 and becomes 0.
    if (!(r >= -kLimit))
        r = r < 0.0f ? -kLimit : 0.0f;
    else if (r > kLimit)
        r = kLimit;
    return static_cast<float>(static_cast<long>(r));
}
} // namespace

float tMLScreen::ScaleX(float v)
{
    return Scale(v, m_ScaleXf, m_InvScaleX);
}

float tMLScreen::ScaleY(float v)
{
    return Scale(v, m_ScaleYf, m_InvScaleY);
}

// ---- re-layout -------------------------------------------------------------------------------------------------

void tMLScreen::Update(bool Modals)
{
    if (Modals)
        m_sUpdateModals = true;
    else if (tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen())
        pCurrent->AddUpdate(UPDATE_TEXTONEFRAME);
}

// Runs one layout pass: texts first, so that positions are calculated from the new ones, then
// positions if asked for, then shortcuts.
void tMLScreen::UpdateTextAndPosition()
{
    m_pUpdatingTextAndPositionForScreen = this;
    // Returning before any flag is removed keeps one-frame requests waiting until the pause ends.
    if (GetUpdate(UPDATE_PAUSEUPDATES))
        return;
    // Read before the one-frame flag is removed, or the request would be lost. The always flag is
    // left set and asks again on the next pass.
    const bool text = GetUpdate(UPDATE_TEXTALLWAYS | UPDATE_TEXTONEFRAME);
    RemoveUpdate(UPDATE_TEXTONEFRAME);
    // The count of open menus is visible to the controls only while their texts are being set, and
    // goes back to zero right after.
    s_NumberOfMenusOpenAbove = static_cast<signed char>(m_sNumOpenMenus);
    m_spUpdateTextAndPositionScreen = this;
    if (m_pRoot != nullptr)
        m_pRoot->SetTextFromData(text);
    s_NumberOfMenusOpenAbove = 0;
    if (GetUpdate(UPDATE_POSITIONALLWAYS | UPDATE_POSITIONONEFRAME))
    {
        RemoveUpdate(UPDATE_POSITIONONEFRAME);
        if (m_pRoot != nullptr)
        {
            // Without this flag the root keeps the position and size from its layout.
            if (m_SetScreenSize)
            {
                m_pRoot->SetPosition(m_sScreenX, m_sScreenY);
                m_pRoot->SetWidth(m_sScreenW);
                m_pRoot->SetHeight(m_sScreenH);
            }
            m_pRoot->CalcPositions();
        }
    }
    // The screen's own shortcuts are collected again with each pass: visibility and styles may have changed.
    m_sShortCuts.Scan(nullptr, 0);
    m_sShortCuts.Scan(m_pRoot, 0);
    // Removed last, so the flag stays in force for the whole pass and ends with it.
    if (GetUpdate(UPDATE_SNAPMLANIMS))
        RemoveUpdate(UPDATE_SNAPMLANIMS);
}

// ---- texts and sounds ------------------------------------------------------------------------------------------

void tMLScreen::SetMainText(tZQText* pText)
{
    // Stored before the walk, because the controls are then given their own text ids again to pick
    // up the change. Without a root group only the pointer is changed.
    m_spMainTxt = pText;
    tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
    if (pRoot == nullptr)
        return;
    tZQAssetIteratorBase it(pRoot, tMLBaseControl::TypeID(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
    {
        tMLBaseControl* pCtrl = static_cast<tMLBaseControl*>(p);
        pCtrl->SetMainTextID(pCtrl->GetMainTextID(), true);
        pCtrl->SetSubTextID(pCtrl->GetSubTextID(), true);
    }
}

// A plain sound plays once started and needs nothing more. A claimed one repeats until its handle
// is passed to DefaultStopSound, which stops and releases it. Null comes back without a name or a
// sound system.
void* tMLScreen::DefaultPlaySound(const char* pName, bool Claim)
{
    if (pName == nullptr || !tZQSnd::Created())
        return nullptr;
    tZQSnd* pSnd = tZQSnd::Get();
    if (!Claim)
        return pSnd->Play(pName, 1.0f, tZQSnd::FLAG_AUTOSTART);
    tZQSnd_Handle* pHandle = pSnd->Claim(pName, 1.0f, tZQSnd::FLAG_REPEAT);
    if (pHandle != nullptr)
        pHandle->Start();
    return pHandle;
}

void tMLScreen::DefaultStopSound(void* pHandle, unsigned long Param)
{
    if (pHandle == nullptr)
        return;
    tZQSnd_Handle* pSound = static_cast<tZQSnd_Handle*>(pHandle);
    pSound->Stop(static_cast<uint32_t>(Param));
    pSound->Release();
}

// Plays a sound without claiming it, unless sounds are switched off or the callback has been set
// to null.
void tMLScreen::PlaySwitchedSound(const char* pName)
{
    if (m_sSound && s_pPlaySoundCallback != nullptr)
        s_pPlaySoundCallback(pName, false);
}

void tMLScreen::AddShadow(tZQWorldNode_Base* pNode)
{
    if (pNode == nullptr)
        return;
    // Each entry holds a reference of its own. A node added twice is listed twice, and
    // RemoveShadow takes out one entry at a time.
    pNode->IncRef();
    // The newest caster comes first.
    m_Shadows.insert(m_Shadows.begin(), pNode);
}

void tMLScreen::RemoveShadow(tZQWorldNode_Base* pNode)
{
    for (auto it = m_Shadows.begin(); it != m_Shadows.end(); ++it)
        if (*it == pNode)
        {
            // The entry goes before the reference, so the list does not hold a node that has just
            // been freed. Erasing also ends the use of the iterator, hence the immediate return.
            m_Shadows.erase(it);
            pNode->DecRef();
            return;
        }
}
