#include "Code/Main/Background.h"

#include "Code/Screens/ScreenGameOptions.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQModel.h"
#include "ZQWorld/ZQWorldNode.h"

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

void tBackgroundManager::Poll(long milliseconds)
{
    if (tScreenGameOptions::IsPauseMenuOpen())
        return;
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
}
