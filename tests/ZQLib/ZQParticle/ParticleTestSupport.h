// Shared by the particle tests: emitter, force, plane and polygon records written as ast descriptions, and a
// fixture that registers the particle types and releases every asset after each test.
#pragma once

#include "../ZQAsset/AssetTestSupport.h"
#include "ParticleRecordText.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQTrig/ZQTrig.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class ParticleTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ZQTrig_Initialise();
        ZQParticle_Initialise();
        tZQModel::Initialise();
        tWIIMaterial::Initialise();
        tZQEmitter::SetRandState(0);
    }
    void TearDown() override
    {
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        ReleaseEverythingLeftInThePool();
        m_Files.clear();
        tAssetTest::TearDown();
    }
    bool Load(const std::string& text, const char* pName = "Fx")
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(std::string(pName) + ".ast", "set\n" + text));
        return tZQAssetPool::Load(pName, &m_Block, true);
    }
    template <class T> static T* Get(const char* pName)
    {
        tZQAsset* p = tZQAssetPool::Find(pName, T::TypeID(), false);
        if (p != nullptr)
            p->DecRef();
        return static_cast<T*>(p);
    }

    tZQAssetBlock m_Block;
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
};
