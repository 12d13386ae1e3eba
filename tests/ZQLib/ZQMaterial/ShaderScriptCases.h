// Shared by the shader-script tests of both builds: scripts whose elements stand out of their context, with what the
// shader must hold afterwards (the same in both builds) and what the development build reports. Each script is read
// as "MShader/MS<name>.tev" from a memory file into a scripted shader of the group "//Shd".
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQMaterial/WIIShaderParser.h"
#include "ZQMaterial/ZQShader.h"
#include "tests/support/NamedMemoryFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Scripts registered as memory files for one test; forgotten when it ends.
class tScriptFiles
{
  public:
    ~tScriptFiles()
    {
        for (const auto& f : m_Files)
            tNamedMemoryFiles::Forget(f.first.c_str());
    }
    void Add(const std::string& path, const std::string& text)
    {
        std::string& held = m_Files[path];
        held = text;
        tNamedMemoryFiles::Register(path.c_str(), held.data(), static_cast<long>(held.size()));
    }
    void Forget(const std::string& path)
    {
        tNamedMemoryFiles::Forget(path.c_str());
        m_Files.erase(path);
    }

  private:
    std::map<std::string, std::string> m_Files;
};

// The scripted shader of that name in "//Shd", made now (the group holds it; the caller drops the group).
inline tWIIShader* MakeScriptedShader(const std::string& name)
{
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup("//Shd", true);
    tZQShader* pShader = tZQShader::Find(("//Shd/" + name).c_str(), true);
    tZQAssetPool::SetGroup(pCurrent);
    return static_cast<tWIIShader*>(pShader);
}

inline tTEV& PassTEV(const tWIIShader& rShader, long Pass)
{
    return rShader.GetPass(Pass)->TEV;
}

struct tContextCase
{
    const char* Name;
    const char* Script;
    std::vector<const char*> Reports; // development build only
    std::function<void(const tWIIShader&)> Check;
};

// A stage element never reaches a stage of another pass or a stage of the wrong kind; a pass-level element never
// writes without a pass.
inline std::vector<tContextCase> ContextCases()
{
    return {
        {"cull mode outside any pass is the shader's",
         "<WiiShader><CullMode mode='CULL_BACK'/><Pass/></WiiShader>",
         {},
         [](const tWIIShader& s)
         {
             EXPECT_EQ(s.GetCullMode(), tZQMaterial::CULL_CCW);
             EXPECT_EQ(s.GetNumPasses(), 1);
         }},
        {"CULL_ALL is stored as no culling",
         "<WiiShader><CullMode mode='CULL_ALL'/></WiiShader>",
         {},
         [](const tWIIShader& s) { EXPECT_EQ(s.GetCullMode(), tZQMaterial::CULL_NONE); }},
        {"pass state before any pass is skipped",
         "<WiiShader><BlendMode type='BM_BLEND' src_factor='BL_ONE' dst_factor='BL_ONE' op='LO_CLEAR'/>"
         "<Texture src='Texture1'/><TevStage/><KColor colour='FF0000'/></WiiShader>",
         {"No active TEV pass"},
         [](const tWIIShader& s) { EXPECT_EQ(s.GetNumPasses(), 0); }},
        {"a stage element before the pass's first TevStage is skipped",
         "<WiiShader><Pass><TevOp mode='REPLACE'/><TevStage/></Pass></WiiShader>",
         {"No active TEV stage"},
         [](const tWIIShader& s)
         {
             ASSERT_EQ(PassTEV(s, 0).GetNumStages(), 1);
             // The stage added after it keeps its reset inputs (PASSCLR: the rasterised colour).
             EXPECT_EQ(PassTEV(s, 0).GetStage(0)->m_ColorIn.d, GX_CC_RASC);
         }},
        {"a stage element after a new Pass does not reach the last pass's stage",
         "<WiiShader><Pass><TevStage/></Pass>"
         "<Pass><TevColorIn a='CC_ONE' b='CC_ONE' c='CC_ONE' d='CC_ONE'/><TevStage/></Pass></WiiShader>",
         {"No active TEV stage"},
         [](const tWIIShader& s)
         {
             ASSERT_EQ(s.GetNumPasses(), 2);
             ASSERT_EQ(PassTEV(s, 0).GetNumStages(), 1);
             EXPECT_EQ(PassTEV(s, 0).GetStage(0)->m_ColorIn.a, GX_CC_ZERO);
             ASSERT_EQ(PassTEV(s, 1).GetNumStages(), 1);
             EXPECT_EQ(PassTEV(s, 1).GetStage(0)->m_ColorIn.a, GX_CC_ZERO);
         }},
        {"a TEV stage element while an indirect stage is active is skipped",
         "<WiiShader><Pass><TevStage/><IndTexStage/><TevOp mode='REPLACE'/></Pass></WiiShader>",
         {"No active TEV stage", "Indirect Texture stage cannot be active"},
         [](const tWIIShader& s) { EXPECT_EQ(PassTEV(s, 0).GetStage(0)->m_ColorIn.d, GX_CC_RASC); }},
        {"an indirect element while a TEV stage is active is skipped",
         "<WiiShader><Pass><IndTexStage/><TevStage/><IndTexOrder tex_coord='TEXCOORD3' tex_map='TEXMAP3'/>"
         "</Pass></WiiShader>",
         {"TEV stage cannot be active", "No active Indirect Texture stage"},
         [](const tWIIShader& s) { EXPECT_EQ(PassTEV(s, 0).GetIndirectStage(0)->m_TexMap, GX_TEXMAP_NULL); }},
        {"an indirect element after a new Pass does not reach the last pass's stage",
         "<WiiShader><Pass><IndTexStage/></Pass><Pass><IndTexCoordScale scale_s='ITS_256' scale_t='ITS_256'/>"
         "</Pass></WiiShader>",
         {"No active Indirect Texture stage"},
         [](const tWIIShader& s)
         {
             EXPECT_EQ(PassTEV(s, 0).GetIndirectStage(0)->m_ScaleS, GX_ITS_1);
             EXPECT_EQ(PassTEV(s, 1).GetNumIndirectStages(), 0);
         }},
        {"a second WiiShader after a pass only reports",
         "<WiiShader><Pass><TevStage/></Pass><WiiShader/></WiiShader>",
         {"TEV is not NULL", "pTEVStage is not NULL", "pShader->nPasses should be 0"},
         [](const tWIIShader& s) { EXPECT_EQ(s.GetNumPasses(), 1); }},
        {"a missing attribute reads as 0",
         "<WiiShader><Pass><TevStage/><TevOp/><AlphaCompare comp0='GREATER' op='AOP_AND' comp1='ALWAYS'/></Pass>"
         "</WiiShader>",
         {"mode variable not set: corrupt script file?", "ref0 variable not set", "ref1 variable not set"},
         [](const tWIIShader& s)
         {
             // Mode 0 is MODULATE: texture times rasterised colour.
             const tTEV::tStage* pStage = PassTEV(s, 0).GetStage(0);
             EXPECT_EQ(pStage->m_ColorIn.b, GX_CC_RASC);
             EXPECT_EQ(pStage->m_ColorIn.c, GX_CC_TEXC);
         }},
        {"a sixteenth TevStage leaves no active stage",
         "<WiiShader><Pass><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/>"
         "<TevStage/><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/><TevStage/>"
         "<TevStage/><TevOp mode='REPLACE'/></Pass></WiiShader>",
         {"m_NumStages < MAX_STAGES", "No active TEV stage"},
         [](const tWIIShader& s)
         {
             ASSERT_EQ(PassTEV(s, 0).GetNumStages(), tTEV::MAX_STAGES);
             EXPECT_EQ(PassTEV(s, 0).GetStage(14)->m_ColorIn.d, GX_CC_CPREV);
         }},
    };
}
