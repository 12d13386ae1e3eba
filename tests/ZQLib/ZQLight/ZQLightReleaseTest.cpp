// The release build has no assertions: a fifth light, a 65th scene light and a request for more than 16 lights
// are still refused there.
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(ZQLightRelease, LimitsHoldWithoutAssertions)
{
    ZQTrig_Initialise();
    std::vector<std::unique_ptr<tZQLight>> lights;
    for (int i = 0; i < 70; ++i)
        lights.push_back(std::make_unique<tZQLight>("light"));

    tWIILightManager& manager = tWIILightManager::Get();
    manager.Reset();
    for (int i = 0; i < 6; ++i)
        manager.AddLight(lights[static_cast<size_t>(i)].get());
    EXPECT_EQ(manager.GetNumLights(), 4);
    EXPECT_EQ(manager.GetLight(3).GetZQLight(), lights[3].get());

    tZQLight::ClearLights();
    for (auto& l : lights)
        l->Process(nullptr, ZQCULL_UNSCISSORED);
    EXPECT_EQ(tZQLight::GetNumSceneLights(), 64);
    EXPECT_EQ(lights[69]->GetID(), -1) << "not in the table";

    tZQCullSphere sphere;
    sphere.m_Centre = zqvector(0, 0, 0);
    sphere.m_Radius = 1;
    tZQLight::tLightInfo* found[32] = {};
    EXPECT_EQ(tZQLight::GetLights(&sphere, 32, found, 0xFFFFFFFF), 16);
    EXPECT_EQ(found[16], nullptr);
    tZQLight::ClearLights();
}
