#include "Code/Main/Background.h"

#include "Code/Screens/ScreenGameOptions.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQModel.h"
#include "ZQVector/ZQVector.h"
#include "ZQWorld/ZQWorldNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

tBackgroundManager* g_pBackgroundManager = nullptr;
float tBackgroundManager::s_MorphWeights[NUM_MORPHS] = {};

namespace
{
const char* const kSeriesScreens[tBackgroundManager::NUM_SERIES] = {
    "background_home", "background_home", "background_home",  "background_home", "background_home",
    "background_home", "background_home", "background_globe", "background_home",
};

// The backdrop drawn with the home screens.
constexpr const char* kBackdropModel = "//Backgrounds/background";

// The models are made for the 640 x 480 layout plane; in the menu world they are spread, ten times as large and
// centred on the plane's origin, to fill the menu camera's default view of a screen, further away than the screens
// (the camera looks along +z): the backdrop behind the curtain. Their faces are made facing +z, away from that
// camera and from the menu lights, which shine along +z: turned over in z, the face the camera sees is the one the
// fill and back lights reach (else only the ambient colour would light them).
constexpr float kModelScale = 10.0f;
constexpr float kCurtainDepth = 0.0f;
constexpr float kBackdropDepth = 500.0f;
// The backdrop's plane in its model (data/Models/background.txt).
constexpr float kBackdropPlaneZ = -10.0f;
// The curtain's ripple (its first morph target, data/Models/curtain.txt): a wave in depth of this height at full
// weight.
constexpr long kRippleTarget = 0;
constexpr float kRippleAmplitude = 12.0f;

// Hangs a model in the screen's container, so that it is drawn while the screen is in the menu stack. The node is
// named after the model's path and made once; it and the model's reference stay for the program's life. A missing
// model or screen leaves the screen without it (false); true once the model hangs there.
bool HangModel(tMLScreen* pScreen, tZQModel* pModel, const char* pModelPath, float depth)
{
    if (pScreen == nullptr || pModel == nullptr || pScreen->GetWorldNode() == nullptr)
        return false;
    char name[160];
    std::snprintf(name, sizeof name, "%s_node", pModelPath);
    auto* pNode = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(name, tZQWorldNode_List::TypeID(), true));
    if (pNode == nullptr)
        return false;
    if (pNode->GetParent() != nullptr)
    {
        pNode->DecRef();
        return true;
    }
    pModel->IncRef();
    pNode->SetZQWorldProcessAPI(pModel, true);
    pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
    pNode->GetLocator().SetScale(kModelScale, kModelScale, -kModelScale);
    pNode->GetLocator().SetPosition(-320.0f * kModelScale, -240.0f * kModelScale, depth);
    pScreen->GetWorldNode()->AddChild(pNode);
    return true;
}

// The node a model hangs from (made by HangModel), without a reference; null before it hangs.
tZQWorldNode_List* HungNode(const char* pModelPath)
{
    char name[160];
    std::snprintf(name, sizeof name, "%s_node", pModelPath);
    auto* pNode = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(name, tZQWorldNode_List::TypeID(), false));
    if (pNode != nullptr)
        pNode->DecRef();
    return pNode != nullptr && pNode->GetParent() != nullptr ? pNode : nullptr;
}

// How far past the edges of the view the curtain must reach, in halves of the view (a hundredth: two to three
// pixels), for the backdrop behind it to be left out; past the half-pixel shift of the menus' edge smoothing. On the
// main menu the cloth reaches five pixels past the top of the view.
constexpr float kCoverMargin = 0.01f;

long StackIndex(tMLScreen* pScreen)
{
    tMenuLib& lib = tMenuLib::Get();
    for (long i = 0; i < lib.GetNumScreens(); ++i)
        if (lib.GetScreen(i) == pScreen)
            return i;
    return -1;
}
} // namespace

void tBackgroundManager::CreateBackgroundManager()
{
    g_pBackgroundManager = new tBackgroundManager();
    g_pBackgroundManager->FindModels();
}

void tBackgroundManager::FindModels()
{
    if (m_pCurtainModel == nullptr)
    {
        // The manager holds the curtain for its life: the model's file may leave the loading manager's cache.
        m_pCurtainModel = tZQModel::Find(CURTAIN_MODEL);
        if (m_pCurtainModel != nullptr)
        {
            m_pCurtainModel->IncRef();
            // The curtain hangs in the shared series screen, which leaves the stack with the globe series.
            if (tMLScreen* pShared = tMLScreen::Find(SHARED_SCREEN, false))
            {
                HangModel(pShared, m_pCurtainModel, CURTAIN_MODEL, kCurtainDepth);
                pShared->DecRef();
            }
        }
    }
    // The backdrop hangs in the home background, which every series but the globe shows; it stays there.
    if (!m_bBackdropHung && m_pBackground != nullptr && std::strcmp(m_pBackground->GetName(), "background_home") == 0)
        m_bBackdropHung = HangModel(m_pBackground, tZQModel::Find(kBackdropModel), kBackdropModel, kBackdropDepth);
}

tBackgroundManager* tBackgroundManager::GetBackgroundManager()
{
    return g_pBackgroundManager;
}

void tBackgroundManager::DestroyBackgroundManager()
{
    if (g_pBackgroundManager != nullptr && g_pBackgroundManager->m_pCurtainModel != nullptr)
        g_pBackgroundManager->m_pCurtainModel->DecRef();
    delete g_pBackgroundManager;
    g_pBackgroundManager = nullptr;
}

long tBackgroundManager::CurtainMorphIndex(long series)
{
    if (series >= 0 && series <= 5)
        return series + 2;
    return series == 8 ? 1 : 0;
}

void tBackgroundManager::SetBackground(const char* pName)
{
    char path[128];
    std::snprintf(path, sizeof path, "//MenuLib/Main/%s", pName);
    tMLScreen* pScreen = tMLScreen::Find(path, false);
    if (pScreen != m_pBackground)
    {
        if (m_pBackground != nullptr)
        {
            const long index = StackIndex(m_pBackground);
            if (index >= 0)
                tMenuLib::Get().RemoveScreen(index, nullptr);
        }
        m_pBackground = pScreen;
        if (pScreen != nullptr)
        {
            tMenuLib::Get().InsertScreen(pScreen, 0, false);
            FindModels();
        }
    }
    if (pScreen != nullptr)
        pScreen->DecRef();
}

void tBackgroundManager::SetBackgroundForSeries(long series)
{
    m_GoToBackGroundSeriesID = series;
    if (m_Fade != 1.0f && series != GLOBE_SERIES && m_BackgroundSeriesID != GLOBE_SERIES)
        return;
    const bool inRange = series >= 0 && series < NUM_SERIES;
    ZQASSERT(inRange, "4;Unexpected series index");
    tMLScreen* pShared = tMLScreen::Find(SHARED_SCREEN, false);
    ZQASSERTF(pShared != nullptr, ("4;Background %s not found", SHARED_SCREEN));
    if (pShared != nullptr)
    {
        const long index = StackIndex(pShared);
        if (series == GLOBE_SERIES)
        {
            if (index >= 0)
                tMenuLib::Get().RemoveScreen(index, nullptr);
        }
        else if (index < 0)
            tMenuLib::Get().InsertScreen(pShared, 1, false);
        pShared->DecRef();
    }
    if (!inRange)
    {
        // An unknown series settles on the default one, so that the curtain opens again.
        m_BackgroundSeriesID = DEFAULT_SERIES;
        m_GoToBackGroundSeriesID = DEFAULT_SERIES;
        return;
    }
    SetBackground(kSeriesScreens[series]);
    m_BackgroundSeriesID = series;
}

bool tBackgroundManager::CurtainHidesBackdrop()
{
    tZQWorldNode_List* pCurtain = HungNode(CURTAIN_MODEL);
    tZQWorldNode_List* pBackdrop = HungNode(kBackdropModel);
    tMLScreen* pShared = tMLScreen::Find(SHARED_SCREEN, false);
    const bool shown = pShared != nullptr && StackIndex(pShared) >= 0;
    if (pShared != nullptr)
        pShared->DecRef();
    if (m_pCurtainModel == nullptr || pCurtain == nullptr || pBackdrop == nullptr || !shown || pCurtain->GetHidden())
        return false;
    // The camera is read before the frame's menu update, which may move it: only a camera at rest since the last
    // frame is trusted. One that starts to move in this frame's update is seen a frame late, its first step allowed
    // for by the margin only.
    zqcamera& camera = *tMenuLib::Get().GetCamera();
    const bool atRest = std::memcmp(&camera.MSCamera, &m_LastView, sizeof m_LastView) == 0 &&
                        std::memcmp(pCurtain->GetWorldMatrix(), &m_LastCurtain, sizeof m_LastCurtain) == 0;
    std::memcpy(&m_LastView, &camera.MSCamera, sizeof m_LastView);
    std::memcpy(&m_LastCurtain, pCurtain->GetWorldMatrix(), sizeof m_LastCurtain);
    if (!atRest)
        return false;
    // The ripple moves the cloth only in depth, within a slab about its plane; the other shapes gather it: the
    // curtain is known to cover the view only while they are at rest.
    const long targets = std::min<long>(m_pCurtainModel->GetNumMorphTargets(), NUM_MORPHS);
    for (long i = 0; i < targets; ++i)
        if (i != kRippleTarget && s_MorphWeights[i] != 0.0f)
            return false;
    const float depth = targets > kRippleTarget ? kRippleAmplitude * std::fabs(s_MorphWeights[kRippleTarget]) : 0.0f;
    const float(*p)[4] = camera.MSCamera.ProjMatrix.m44;
    constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {640.0f, 0.0f}, {640.0f, 480.0f}, {0.0f, 480.0f}};
    zqvector backdrop[4];
    for (int i = 0; i < 4; ++i)
    {
        const zqvector local(kCorners[i][0], kCorners[i][1], kBackdropPlaneZ);
        backdrop[i] = zqvector(0.0f, 0.0f, 0.0f);
        ZQVector_TransformCoord(&backdrop[i], &local, pBackdrop->GetWorldMatrix());
    }
    // Each face of the slab (both models are planes of the 640 x 480 layout: data/Models/curtain.txt and
    // background.txt) covers the whole view, widened by the margin, from in front of the eye, with the backdrop
    // beyond it: every line of sight that reaches the backdrop then crosses the cloth first.
    for (const float z : {-depth, depth})
    {
        zqvector world[4], screen[4];
        for (int i = 0; i < 4; ++i)
        {
            // Through the menu camera as ZQCamera_CameraToScreen projects: -1 to 1 across the view.
            const zqvector local(kCorners[i][0], kCorners[i][1], z);
            zqvector eye(0.0f, 0.0f, 0.0f);
            world[i] = zqvector(0.0f, 0.0f, 0.0f);
            ZQVector_TransformCoord(&world[i], &local, pCurtain->GetWorldMatrix());
            ZQVector_TransformCoord(&eye, &world[i], &camera.MSCamera.ViewMatrix);
            const float d = p[3][2] * eye.Z;
            if (!(d > 0.0f))
                return false;
            screen[i] =
                zqvector((p[0][0] * eye.X + p[0][2] * eye.Z) / -d, (p[1][1] * eye.Y + p[1][2] * eye.Z) / -d, 0.0f);
        }
        // The outline convex, and each corner of the widened view on the inner side of every edge.
        float turn = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const zqvector& a = screen[i];
            const zqvector& b = screen[(i + 1) % 4];
            const zqvector& c = screen[(i + 2) % 4];
            const float t = (b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X);
            if (t == 0.0f || (turn != 0.0f && (t > 0.0f) != (turn > 0.0f)))
                return false;
            turn = t;
        }
        const float reach = 1.0f + kCoverMargin;
        for (const float vx : {-reach, reach})
            for (const float vy : {-reach, reach})
                for (int i = 0; i < 4; ++i)
                {
                    const zqvector& a = screen[i];
                    const zqvector& b = screen[(i + 1) % 4];
                    const float side = (b.X - a.X) * (vy - a.Y) - (b.Y - a.Y) * (vx - a.X);
                    if (side == 0.0f || (side > 0.0f) != (turn > 0.0f))
                        return false;
                }
        zqvector u(0.0f, 0.0f, 0.0f), v(0.0f, 0.0f, 0.0f), n(0.0f, 0.0f, 0.0f), toEye(0.0f, 0.0f, 0.0f);
        ZQVector_Sub(&u, &world[1], &world[0]);
        ZQVector_Sub(&v, &world[3], &world[0]);
        ZQVector_Cross(&n, &u, &v);
        ZQVector_Sub(&toEye, &camera.Location, &world[0]);
        const float eyeSide = ZQVector_Dot(&n, &toEye);
        for (const zqvector& b : backdrop)
        {
            zqvector rel(0.0f, 0.0f, 0.0f);
            ZQVector_Sub(&rel, &b, &world[0]);
            if (!(ZQVector_Dot(&n, &rel) * eyeSide < 0.0f))
                return false;
        }
    }
    return true;
}

void tBackgroundManager::Poll(long milliseconds)
{
    if (tScreenGameOptions::IsPauseMenuOpen())
    {
        ShowOrHideBackdrop();
        return;
    }
    if (m_pCurtainModel == nullptr || !m_bBackdropHung)
        FindModels();
    long step = milliseconds;
    if (m_GoToBackGroundSeriesID != m_BackgroundSeriesID)
    {
        if (m_Fade >= 1.0f)
            SetBackgroundForSeries(m_GoToBackGroundSeriesID);
    }
    else
        step = -step;
    if (step != 0)
    {
        m_Fade += static_cast<float>(step) / 500.0f;
        m_Fade = m_Fade < 0.0f ? 0.0f : (m_Fade > 1.0f ? 1.0f : m_Fade);
    }
    for (float& w : s_MorphWeights)
        w = 0.0f;
    s_MorphWeights[CurtainMorphIndex(m_BackgroundSeriesID)] = 1.0f - m_Fade;
    if (m_pCurtainModel != nullptr)
    {
        const long targets = m_pCurtainModel->GetNumMorphTargets();
        // The model copies as many weights as it has targets: more than the table holds would read past it.
        ZQASSERT(targets <= NUM_MORPHS, "4;More morphs in curtain model than expected.");
        if (targets <= NUM_MORPHS)
            if (auto* pWii = dynamic_cast<tWIIModel*>(m_pCurtainModel))
                pWii->Morph(s_MorphWeights);
    }
    ShowOrHideBackdrop();
}

void tBackgroundManager::ShowOrHideBackdrop()
{
    // Left out while the closed curtain hides it: a plane across the whole view, drawn twice a frame (the menus'
    // edge smoothing), for nothing.
    if (tZQWorldNode_List* pBackdrop = HungNode(kBackdropModel))
    {
        const bool hide = CurtainHidesBackdrop();
        if (hide != pBackdrop->GetHidden())
            pBackdrop->SetHidden(hide);
    }
}
