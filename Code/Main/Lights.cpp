#include "Code/Main/Lights.h"

#include "MenuLib/MenuLib.h"
#include "Platform/VI/VI.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cstdint>
#include <cstdio>

tLightsManager* g_pLightsManager = nullptr;

namespace
{
tZQLight::tColour Colour(float r, float g, float b)
{
    tZQLight::tColour c;
    c.m_R = r;
    c.m_G = g;
    c.m_B = b;
    return c;
}

tZQLight::tColour g_HomeAmbientColour;
tZQLight::tColour g_GlobeAmbientColour;
tZQLight::tColour g_HomeFillColour;
tZQLight::tColour g_GlobeFillColour;
tZQLight::tColour g_BackColour;
bool s_bGlobalsSet = false;

// The display's rate: a blend advances by it over 1000 each update, so it takes about 17 frames at 60 Hz, 20 at
// 50 Hz.
float DisplayRate()
{
    const uint32_t format = VIGetTvFormat();
    return format == VI_PAL || format == VI_DEBUG_PAL ? 50.0f : 60.0f;
}

uint32_t Byte(float component)
{
    return static_cast<uint32_t>(static_cast<int32_t>(255.0f * component)) & 0xFFu;
}
} // namespace

void tLightsManager::CreateLights(tZQWorldNode_List* cursorNode)
{
    g_pLightsManager = new tLightsManager(cursorNode);
}

tLightsManager* tLightsManager::GetLightsManager()
{
    return g_pLightsManager;
}

void tLightsManager::DestroyLights()
{
    delete g_pLightsManager;
    g_pLightsManager = nullptr;
}

tLightsManager::tLightsManager(tZQWorldNode_List* cursorNode)
{
    if (!s_bGlobalsSet)
    {
        g_HomeAmbientColour = Colour(90.0f / 255.0f, 90.0f / 255.0f, 120.0f / 255.0f);
        g_GlobeAmbientColour = Colour(90.0f / 255.0f * 1.2f, 90.0f / 255.0f * 1.2f, 80.0f / 255.0f * 1.2f);
        g_HomeFillColour = Colour(1.0f, 1.0f, 1.0f);
        g_GlobeFillColour = Colour(0.0f, 0.0f, 0.0f);
        g_BackColour = Colour(149.0f / 255.0f, 149.0f / 255.0f, 149.0f / 255.0f);
        s_bGlobalsSet = true;
    }
    m_pCursorNode = cursorNode;
    // What the engine lights with when the menus do not.
    m_EngineAmbient = tZQLight::GetGlobalAmbient();
    InitLights(m_pCursorNode);
}

void tLightsManager::SetMenusLit(bool lit)
{
    if (lit == m_bMenusLit)
        return;
    m_bMenusLit = lit;
    if (m_pCursorNode != nullptr)
    {
        if (!lit)
        {
            if (auto* pParent = static_cast<tZQWorldNode_List*>(m_pCursorNode->GetParent()))
                pParent->RemoveChild(m_pCursorNode);
        }
        else if (m_pCursorNode->GetParent() == nullptr)
            tMenuLib::AddNodeNonScreen(m_pCursorNode);
        tMenuLib::RefreshLightList();
    }
    if (!lit)
        tZQLight::SetGlobalAmbient(m_EngineAmbient);
}

tZQLight* tLightsManager::AttachLight(const char* pName, tZQWorldNode_List* cursorNode, tZQWorldNode_List** ppNode)
{
    tZQLight* pLight = tZQLight::Find(pName);
    // The menus expect both lights; without one they go on unlit by it rather than stop.
    ZQASSERTF(pLight != nullptr, ("4;Menu light %s not found: the menus are drawn without it", pName));
    if (pLight == nullptr)
        return nullptr;
    // The asset pool keeps one asset per name in a group, so the light's container takes a name of its own.
    char nodeName[128];
    std::snprintf(nodeName, sizeof nodeName, "%s_node", pName);
    auto* pNode = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(nodeName, tZQWorldNode_List::TypeID(), true));
    if (pNode != nullptr)
    {
        pNode->SetZQWorldProcessAPI(pLight, true);
        pNode->SetFlags(16);
        pNode->GetLocator().SetMatrix(pLight->GetMatrix(), 0);
        if (cursorNode != nullptr)
            cursorNode->AddChild(pNode);
    }
    *ppNode = pNode;
    return pLight;
}

void tLightsManager::InitLights(tZQWorldNode_List* cursorNode)
{
    // The lights keep the finds' references for the rest of the run.
    m_pFillLight = AttachLight("//Cursor/light_fill", cursorNode, &m_pFillLightNode);
    if (m_pFillLight != nullptr)
    {
        m_pFillLight->SetCastShadows(true);
        m_pFillLight->SetShadowParams(1, 1024, tZQLight::SHADOW_TYPE_DISTATT);
        g_HomeFillColour = m_pFillLight->GetDiffuse();
    }
    m_pBackLight = AttachLight("//Cursor/light_back", cursorNode, &m_pBackLightNode);
    if (m_pBackLight != nullptr)
        g_BackColour = m_pBackLight->GetDiffuse();
    m_AmbientLight = g_HomeAmbientColour;
    m_FillLight = g_HomeFillColour;
    m_BackLight = g_BackColour;
    tMenuLib::RefreshLightList();
}

tZQLight::tColour tLightsManager::BlendLight(tZQLight::tColour& current, tZQLight::tColour& target, float& percent,
                                             bool& blending)
{
    ZQASSERT(percent >= 0.0f && percent < 1.0f, "5^WQ;Invalid Blend Percent");
    percent += DisplayRate() / 1000.0f;
    if (percent > 1.0f)
        percent = 1.0f;
    tZQLight::tColour result;
    result.m_R = Interpolate(current.m_R, target.m_R, percent);
    result.m_G = Interpolate(current.m_G, target.m_G, percent);
    result.m_B = Interpolate(current.m_B, target.m_B, percent);
    if (percent == 1.0f)
    {
        blending = false;
        current = result;
    }
    return result;
}

void tLightsManager::Update()
{
    if (!m_bMenusLit)
        return;
    uint32_t word = 0;
    if (m_BlendAmbientLight)
    {
        const tZQLight::tColour c =
            BlendLight(m_AmbientLight, m_NewAmbientLight, m_PercentAmbientBlend, m_BlendAmbientLight);
        word = Byte(c.m_R) << 24 | Byte(c.m_G) << 16 | Byte(c.m_B) << 8;
    }
    else
        word = static_cast<uint32_t>(static_cast<int32_t>(255.0f * m_AmbientLight.m_R)) << 24 |
               static_cast<uint32_t>(static_cast<int32_t>(255.0f * m_AmbientLight.m_G)) << 16 |
               static_cast<uint32_t>(static_cast<int32_t>(255.0f * m_AmbientLight.m_B)) << 8;
    tZQLight::SetGlobalAmbient(word);
    if (m_pFillLight != nullptr)
    {
        tZQLight::tColour c = m_FillLight;
        if (m_BlendFillLight)
            c = BlendLight(m_FillLight, m_NewFillLight, m_PercentFillBlend, m_BlendFillLight);
        SetLightColour(m_pFillLight, c);
    }
    if (m_pBackLight != nullptr)
    {
        tZQLight::tColour c = m_BackLight;
        if (m_BlendBackLight)
            c = BlendLight(m_BackLight, m_NewBackLight, m_PercentBackBlend, m_BlendBackLight);
        SetLightColour(m_pBackLight, c);
    }
    for (int i = 0; i < NUM_CUSTOM; ++i)
        if (m_pCustomLight[i] != nullptr && m_BlendCustomLight)
            SetLightColour(m_pCustomLight[i],
                           BlendLight(m_CustomLight, m_NewCustomLight, m_PercentCustomBlend, m_BlendCustomLight));
}

tZQLight* tLightsManager::GetShadowCastingLight()
{
    for (int i = 0; i < NUM_CUSTOM; ++i)
        if (m_bCustomLightCastsShadow[i] && m_pCustomLight[i] != nullptr)
            return m_pCustomLight[i];
    return m_pFillLight;
}

void tLightsManager::BlendAmbientTo(const tZQLight::tColour& target)
{
    m_NewAmbientLight = target;
    m_PercentAmbientBlend = 0.0f;
    m_BlendAmbientLight = true;
}

void tLightsManager::SetCustomLight(int slot, tZQLight* light, bool castsShadow)
{
    if (slot < 0 || slot >= NUM_CUSTOM)
        return;
    m_pCustomLight[slot] = light;
    m_bCustomLightCastsShadow[slot] = castsShadow;
}
