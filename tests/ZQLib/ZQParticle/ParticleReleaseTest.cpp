// The release build's emitters in the asset browser: the particle viewer is not part of that build, so no emitter
// kind offers its row.
#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQParticle/ZQParticleEmitters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

static_assert(ZQ_DEVTOOLS == 0, "the release flavour");

TEST(ParticleRelease, NoEmitterKindOffersTheParticleViewer)
{
    ZQDebug_SetHaltFn([](tAssertLevel) {});
    ZQParticle_Initialise();
    std::unique_ptr<tZQEmitter> emitters[] = {std::make_unique<tWIIPointEmitter>("dots"),
                                              std::make_unique<tWIISpriteEmitter>("flakes"),
                                              std::make_unique<tZQModelEmitter>("chips")};
    for (const auto& e : emitters)
    {
        tZQAssetDebugList list;
        e->DebugSelectAsset(list);
        for (tZQAssetDebugList::tRow* p = list.GetRows(); p != nullptr; p = p->m_pNext)
            EXPECT_STRNE(p->GetString(0), "Display Particles") << e->GetName();
        EXPECT_EQ(list.GetNumRows(), 0) << e->GetName();
    }
}
