// The menu world's lights: a fill light that casts the menu shadows and a back light, both hung under the 3D cursor
// model's node so that they move with it, a global ambient colour pushed to the engine every frame, and up to four
// custom lights. Each group keeps a current and a target colour with a blend between them. One manager, made when
// the main cursor's model is set up. Main thread only.
#pragma once

#include "ZQLight/ZQLight.h"

#include <cstdint>

class tZQWorldNode_List;

class tLightsManager
{
  public:
    enum CustomListAttachd
    {
        ATTACHED_TO_CAMERA = 0,
        ATTACHED_TO_CURSOR = 1,
        ATTACHED_TO_NOTHING = 2,
    };
    static constexpr int NUM_CUSTOM = 4;

    static void CreateLights(tZQWorldNode_List* cursorNode);
    static tLightsManager* GetLightsManager();
    // Forgets the manager (its lights stay with the world); for the tests.
    static void DestroyLights();

    explicit tLightsManager(tZQWorldNode_List* cursorNode);

    void InitLights(tZQWorldNode_List* cursorNode);
    void Update();
    tZQLight::tColour BlendLight(tZQLight::tColour& current, tZQLight::tColour& target, float& percent,
                                 bool& blending);
    float Interpolate(float a, float b, float t) const { return a * (1.0f - t) + b * t; }
    void SetLightColour(tZQLight*, tZQLight::tColour) {}
    tZQLight* GetShadowCastingLight();
    tZQWorldNode_List* GetFillLightNode() { return m_pFillLightNode; }
    tZQLight* GetFillLight() { return m_pFillLight; }
    tZQLight* GetBackLight() { return m_pBackLight; }

    // The menus' lighting handed back while a screen that the menus do not light is up (the HUD, over the menus'
    // backdrop): the 3D cursor's node, with the lights under it, leaves the menu world and the engine's ambient
    // colour from before the menus' comes back, no longer overwritten each frame; true takes them up again.
    void SetMenusLit(bool lit);
    bool AreMenusLit() const { return m_bMenusLit; }

    // A blend of the ambient colour towards target, starting now.
    void BlendAmbientTo(const tZQLight::tColour& target);
    void SetCustomLight(int slot, tZQLight* light, bool castsShadow);

  private:
    tZQLight* AttachLight(const char* pName, tZQWorldNode_List* cursorNode, tZQWorldNode_List** ppNode);

    tZQLight* m_pCustomLight[NUM_CUSTOM] = {};
    tZQLight::tColour m_NewCustomLight, m_CustomLight;
    bool m_BlendCustomLight = false;
    float m_PercentCustomBlend = 0.0f;
    tZQLight* m_pFillLight = nullptr;
    tZQWorldNode_List* m_pFillLightNode = nullptr;
    tZQLight::tColour m_NewFillLight, m_FillLight;
    bool m_BlendFillLight = false;
    float m_PercentFillBlend = 0.0f;
    tZQLight* m_pBackLight = nullptr;
    tZQWorldNode_List* m_pBackLightNode = nullptr;
    tZQLight::tColour m_NewBackLight, m_BackLight;
    bool m_BlendBackLight = false;
    float m_PercentBackBlend = 0.0f;
    tZQLight::tColour m_NewAmbientLight, m_AmbientLight;
    bool m_BlendAmbientLight = false;
    float m_PercentAmbientBlend = 0.0f;
    tZQWorldNode_List* m_pCursorNode = nullptr;
    bool m_bCustomLightCastsShadow[NUM_CUSTOM] = {};
    bool m_bMenusLit = true;
    uint32_t m_EngineAmbient = 0;
};

extern tLightsManager* g_pLightsManager;
