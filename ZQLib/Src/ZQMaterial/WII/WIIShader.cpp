// Shader assets: the 13 built-in kinds with their TEV programs, scripted shaders and the copy of their passes into
// a material, and the built-in kinds made in "//Corvane" at start-up.
#include "ZQMaterial/ZQShader.h"

#include "ZODov/ZODov.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/WIIShaderParser.h"

#include <strings.h>

namespace
{
struct tKind
{
    const char* pName;
    int32_t Stages, IndirectStages, Textures, TexGens;
};

// In table order: the index is the kind's ID.
const tKind kKinds[tWIIShader::NUM_BUILT_IN] = {
    {"UNTEXTURED", 1, 0, 0, 0},
    {"TEXTUREDQ", 1, 0, 1, 1},
    {"TEXTURED", 1, 0, 1, 1},
    {"REFLECTION", 1, 0, 1, 1},
    {"REFLECTIONMASK", 1, 0, 1, 1},
    {"BUMP", 2, 0, 1, 2},
    {"DUALPASS", 2, 0, 2, 2},
    {"TRIPASS", 3, 0, 3, 3},
    {"QUADPASS", 4, 0, 4, 4},
    {"SELFILLUMINATION", 1, 0, 1, 1},
    {"DEPTHSHADER", 1, 0, 0, 0},
    {"SPECULARMASK", 2, 0, 2, 2},
    {"SPECULARMASKDUP", 2, 0, 2, 2},
};

// The passes of scripted shaders live in MEM1, like the materials' copies.
constexpr uint32_t kShaderPassFlags = tZODov::NORMAL | 0x20;

tWIIShader::tScriptReader s_pScriptReader = nullptr;

// A model has UV sets 0 to 7.
long UVSet(long Set)
{
    return Set < 0 ? 0 : (Set > 7 ? 7 : Set);
}

// The coordinate of UV set n through the identity.
int32_t AddUVTexGen(tTEV* pTEV, long Set)
{
    return pTEV->AddTexCoordGen(GX_TG_MTX2x4, static_cast<GXTexGenSrc>(GX_TG_TEX0 + UVSet(Set)), GX_IDENTITY, GX_FALSE,
                                GX_PTIDENTITY);
}

int32_t AddMap(tTEV* pTEV, const tWIIMaterial::tEffect* pEffect, long i)
{
    return pTEV->AddTexture(static_cast<tWIIBitmap*>(pEffect->GetBitmap(i)));
}

// A new stage reading a coordinate and a map (-1: none) through a colour channel; null when the block is full.
tTEV::tStage* AddStage(tTEV* pTEV, int32_t Coord, int32_t Map, GXChannelID Channel)
{
    tTEV::tStage* pStage = pTEV->AddStage();
    if (pStage != nullptr)
        pStage->SetTevOrder(Coord < 0 ? GX_TEXCOORD_NULL : static_cast<GXTexCoordID>(Coord),
                            Map < 0 ? GX_TEXMAP_NULL : static_cast<GXTexMapID>(Map), Channel);
    return pStage;
}

// Add, no bias, scale 1, clamped, into PREV.
void PlainOps(tTEV::tStage* pStage)
{
    pStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// The layer (texture colour and alpha) blended onto the previous colour by blend i of the effect.
bool BlendStage(tTEV* pTEV, tTEV::tStage* pStage, const tWIIMaterial::tEffect* pEffect, long i)
{
    return pTEV->SetBlendSettings(pStage, pEffect->GetBlend(i), GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_TEVPREV);
}

tWIIBitmap* FindEngineBitmap(const char* pPath)
{
    // The engine's textures in "//Corvane" stay loaded for the run: the pass binds them without a reference.
    tWIIBitmap* pBitmap = tZQAssetPool::Find<tWIIBitmap>(pPath);
    if (pBitmap != nullptr)
        pBitmap->DecRef();
    return pBitmap;
}
} // namespace

// ---- Types and life ----------------------------------------------------------------------------------------------

tZQShader* tZQShader::Find(const char* pName, bool Create)
{
    return static_cast<tZQShader*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

tWIIShader::tTEVPass::tTEVPass() : TEV(), nTextures(0), TextureIndex{-1, -1, -1, -1, -1, -1, -1, -1}
{
}

tZQAsset* tWIIShader::tType::DoCreate(const char* pName)
{
    return ZQNEW(tZODov::NORMAL | 0x20) tWIIShader(pName);
}

tWIIShader::tType& tWIIShader::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

const tZQAsset::tType* tWIIShader::GetType() const
{
    return &GetAssetType();
}

void tWIIShader::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
    tWIIShaderParser::Install();
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    if (tZQAssetPool::CreateGroup("//Corvane", true) != nullptr)
        for (const tKind& k : kKinds)
        {
            // The kinds live for the run: the reference Find gives is kept. A second call finds them again.
            tZQShader* pShader = tZQShader::Find(k.pName, true);
            if (pShader != nullptr && pShader->GetReferenceCount() > 1)
                pShader->DecRef();
        }
    tZQAssetPool::SetGroup(pCurrent);
}

long tWIIShader::GetShaderID(const char* pName)
{
    for (long i = 0; pName != nullptr && i < NUM_BUILT_IN; ++i)
        if (strcasecmp(pName, kKinds[i].pName) == 0)
            return i;
    return SHADER_SCRIPTED;
}

const char* tWIIShader::GetBuiltInName(long ID)
{
    return ID >= 0 && ID < NUM_BUILT_IN ? kKinds[ID].pName : nullptr;
}

void tWIIShader::SetScriptReader(tScriptReader pReader)
{
    s_pScriptReader = pReader;
}

tWIIShader::tWIIShader(const char* pName)
    : tZQShader(pName), m_ShaderID(SHADER_SCRIPTED), m_nStagesReqd(0), m_nIndStagesReqd(0), m_nTexturesReqd(0),
      m_nTexGensReqd(0), m_nPasses(0), m_pPass(nullptr), m_nAllocatedPasses(0), m_CullMode(tZQMaterial::CULL_INVALID)
{
    m_ShaderID = static_cast<int32_t>(GetShaderID(GetName()));
    if (m_ShaderID != SHADER_SCRIPTED)
    {
        const tKind& k = kKinds[m_ShaderID];
        m_nStagesReqd = k.Stages;
        m_nIndStagesReqd = k.IndirectStages;
        m_nTexturesReqd = k.Textures;
        m_nTexGensReqd = k.TexGens;
        return;
    }
    // A scripted shader always has its pass array, even when the script gives it no pass.
    ClaimPassArray(1);
    const bool parsed = s_pScriptReader != nullptr && s_pScriptReader(GetName(), *this);
    ZQASSERTF(parsed, ("Unsupported shader type '%s'", GetName()));
    (void)parsed; // only reported
}

tWIIShader::~tWIIShader()
{
    delete[] m_pPass;
}

bool tWIIShader::ClaimPassArray(int32_t Count)
{
    tTEVPass* pPasses = ZQNEW(kShaderPassFlags) tTEVPass[Count];
    if (pPasses == nullptr)
        return false;
    for (int32_t i = 0; i < m_nPasses; ++i)
        pPasses[i] = m_pPass[i];
    delete[] m_pPass;
    m_pPass = pPasses;
    m_nAllocatedPasses = Count;
    return true;
}

bool tWIIShader::ResetPasses(int32_t Reserve)
{
    m_nPasses = 0;
    return ClaimPassArray(Reserve < 1 ? 1 : Reserve);
}

tWIIShader::tTEVPass* tWIIShader::AddPass()
{
    if (m_nPasses >= m_nAllocatedPasses && !ClaimPassArray(m_nAllocatedPasses + 1))
        return nullptr;
    m_pPass[m_nPasses] = tTEVPass();
    return &m_pPass[m_nPasses++];
}

// ---- The built-in programs ---------------------------------------------------------------------------------------

bool tWIIShader::AddToTEV(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord)
{
    ZQASSERT(m_nPasses == 0, "8QJX; AddToTev cannot be used with scripted shaders; use CopyTEVs instead");
    if (pTEV == nullptr || pEffect == nullptr)
        return false;
    switch (m_ShaderID)
    {
    case SHADER_UNTEXTURED:
    {
        tTEV::tStage* pStage = AddStage(pTEV, -1, -1, GX_COLOR0A0);
        return pStage != nullptr && pTEV->SetBlendSettings(pStage, pEffect->GetBlend(0), GX_CC_CPREV, GX_CC_RASC,
                                                           GX_CC_RASA, GX_TEVPREV);
    }
    case SHADER_TEXTUREDQ:
    case SHADER_TEXTURED:
    {
        const int32_t map = AddMap(pTEV, pEffect, 0);
        const int32_t coord = AddUVTexGen(pTEV, BaseTexCoord++);
        tTEV::tStage* pStage = AddStage(pTEV, coord, map, GX_COLOR0A0);
        if (pStage == nullptr)
            return false;
        // The blend of map 0 is the pass's own blending.
        pStage->SetTevOp(GX_MODULATE);
        return true;
    }
    case SHADER_REFLECTION:
    {
        pTEV->SetReflectionShader(GX_TEXMTX1);
        const int32_t map = AddMap(pTEV, pEffect, 0);
        const int32_t coord =
            pTEV->AddTexCoordGen(GX_TG_MTX3x4, GX_TG_NRM, pTEV->GetReflectionMtxID(), GX_TRUE, GX_PTTEXMTX0);
        tTEV::tStage* pStage = AddStage(pTEV, coord, map, GX_COLOR0A0);
        return pStage != nullptr && BlendStage(pTEV, pStage, pEffect, 0);
    }
    case SHADER_REFLECTIONMASK:
        return AddReflectionMask(pTEV, pEffect, BaseTexCoord);
    case SHADER_BUMP:
        return AddBump(pTEV, pEffect, BaseTexCoord);
    case SHADER_DUALPASS:
    case SHADER_TRIPASS:
    case SHADER_QUADPASS:
    {
        const long layers = m_ShaderID - SHADER_DUALPASS + 2;
        bool result = false;
        for (long i = 0; i < layers; ++i)
        {
            const int32_t map = AddMap(pTEV, pEffect, i);
            const int32_t coord = AddUVTexGen(pTEV, BaseTexCoord++);
            tTEV::tStage* pStage = AddStage(pTEV, coord, map, GX_COLOR0A0);
            if (pStage == nullptr)
                return false;
            if (i == 0)
            {
                pStage->SetTevOp(GX_MODULATE);
                continue;
            }
            result = BlendStage(pTEV, pStage, pEffect, i);
            if (!result && i < layers - 1)
                return false;
        }
        return result;
    }
    case SHADER_SELFILLUMINATION:
    {
        const int32_t map = AddMap(pTEV, pEffect, 0);
        // The UV set of the effect before (the first set when none came before).
        const int32_t coord = AddUVTexGen(pTEV, BaseTexCoord - 1);
        tTEV::tStage* pStage = AddStage(pTEV, coord, map, GX_COLOR_NULL);
        return pStage != nullptr && BlendStage(pTEV, pStage, pEffect, 0);
    }
    case SHADER_DEPTHSHADER:
    {
        tTEV::tStage* pStage = AddStage(pTEV, -1, -1, GX_COLOR0A0);
        if (pStage == nullptr)
            return false;
        // A constant grey of one eighth.
        pStage->SetTevKColorSel(GX_TEV_KCSEL_1_8);
        pStage->SetTevColorIn(GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        PlainOps(pStage);
        return true;
    }
    case SHADER_SPECULARMASK:
    case SHADER_SPECULARMASKDUP:
        return AddSpecularMask(pTEV, pEffect, BaseTexCoord);
    default:
        ZQASSERTF(false, ("Unsupported shader type '%s'", GetName()));
        return false;
    }
}

// Masks a reflection that an earlier effect put into the same block: the reflection stage writes REG1 instead, and
// a new stage adds it, weighted by the mask texture, to the previous colour.
bool tWIIShader::AddReflectionMask(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord)
{
    const uint32_t reflection = pTEV->GetReflectionMtxID();
    tTEV::tStage* pReflection = nullptr;
    // Without a reflection matrix there is no reflection: plain UV coordinates also use the identity.
    for (int32_t s = 0; reflection != GX_IDENTITY && s < pTEV->GetNumStages() && pReflection == nullptr; ++s)
    {
        tTEV::tStage* pStage = pTEV->GetStage(s);
        const int32_t coord = pStage->GetTexCoordID();
        if (pStage->GetTexCoordID() != GX_TEXCOORD_NULL && coord < pTEV->GetNumTexGens() &&
            pTEV->GetTexGen(coord)->GetMtxID() == reflection)
            pReflection = pStage;
    }
    ZQASSERT(pReflection != nullptr, "Failed to find any reflection to mask");
    if (pReflection == nullptr)
        return false;
    pReflection->SetTevColorOpOutput(GX_TEVREG1);
    pReflection->SetTevAlphaOpOutput(GX_TEVREG1);

    tTEV::tStage* pStage = pTEV->AddStage();
    if (pStage == nullptr)
        return false;
    const int32_t coord = BaseTexCoord > 0 ? AddUVTexGen(pTEV, 0) : AddUVTexGen(pTEV, BaseTexCoord++);
    const int32_t map = AddMap(pTEV, pEffect, 0);
    pStage->SetTevOrder(static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map), GX_COLOR_NULL);
    pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_C1, GX_CC_TEXC, GX_CC_CPREV);
    pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    PlainOps(pStage);
    return true;
}

// Emboss bump from one height texture: the previous colour plus half the height, minus half the height read at
// the light-shifted coordinates.
bool tWIIShader::AddBump(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord)
{
    const int32_t map = AddMap(pTEV, pEffect, 0);
    const long position = pEffect->FindStream(tZQMaterial::DATA_UV);
    // Without a UV stream the height is read through the first UV set.
    long set = 0;
    if (position >= 0)
    {
        set = UVSet(pEffect->GetStream(position)->m_StreamID);
        if (position < BaseTexCoord - 1)
            ++BaseTexCoord;
    }
    const int32_t coordA = AddUVTexGen(pTEV, set);
    const int32_t coordB = pTEV->AddTexCoordGen(GX_TG_BUMP0, static_cast<GXTexGenSrc>(GX_TG_TEXCOORD0 + set),
                                                GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* pStage1 = AddStage(pTEV, coordA, map, GX_COLOR0A0);
    tTEV::tStage* pStage2 = AddStage(pTEV, coordB, map, GX_COLOR_NULL);
    if (pStage1 == nullptr || pStage2 == nullptr)
        return false;
    GXTevKColorSel half = GX_TEV_KCSEL_1_2;
    pTEV->AddKonstant8(128, &half, nullptr);
    for (tTEV::tStage* pStage : {pStage1, pStage2})
    {
        pStage->SetTevKColorSel(half);
        pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
        pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    }
    pStage1->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    pStage2->SetTevColorOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    return true;
}

// The material's specular lookup into REG0, then a stage adding it, weighted by the mask texture, to the previous
// colour. The duplicate kind reads the mask through the UV set of the effect before.
bool tWIIShader::AddSpecularMask(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord)
{
    tWIIMaterial* pMaterial = static_cast<tWIIMaterial*>(pEffect->GetParent());
    if (!pMaterial->AddSpecularTexLookup(pTEV, GX_CC_ZERO, GX_TEVREG0))
        return false;
    tTEV::tStage* pStage = pTEV->AddStage();
    if (pStage == nullptr)
        return false;
    int32_t coord;
    if (m_ShaderID == SHADER_SPECULARMASKDUP && BaseTexCoord > 0)
        coord = AddUVTexGen(pTEV, BaseTexCoord - 1);
    else
    {
        ZQASSERT(m_ShaderID != SHADER_SPECULARMASKDUP,
                 "6;No Previous texture coordinates to use - should be in Shader_SpecularMask case");
        coord = AddUVTexGen(pTEV, BaseTexCoord++);
    }
    const int32_t map = AddMap(pTEV, pEffect, 0);
    pStage->SetTevOrder(static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map), GX_COLOR1A1);
    pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_C0, GX_CC_TEXC, GX_CC_CPREV);
    pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    PlainOps(pStage);
    return true;
}

// ---- Scripted passes into a material -----------------------------------------------------------------------------

bool tWIIShader::CopyTEVs(tWIIMaterial* pMaterial)
{
    ZQASSERT(pMaterial != nullptr, "8^; pMaterial cannot be NULL");
    if (pMaterial == nullptr)
        return false;
    ZQASSERT(IsScripted(), "8^; Not a scripted TEV - use AddToTEV");
    if (!IsScripted())
        return true;
    ZQASSERT(pMaterial->GetNumEffects() == 1, "7QJX; Multiple effects not supported with scripted shaders");
    if (!pMaterial->ClaimPasses(m_nPasses))
        return false;
    const tZQMaterial::tEffect* pEffect = pMaterial->GetNumEffects() > 0 ? pMaterial->GetEffect(0) : nullptr;
    for (int32_t p = 0; p < m_nPasses; ++p)
    {
        const tTEVPass& rPass = m_pPass[p];
        tTEV* pTEV = pMaterial->GetPass(p);
        *pTEV = rPass.TEV;
        const int32_t entries = rPass.nTextures < tTEV::MAX_TEXTURES ? rPass.nTextures : tTEV::MAX_TEXTURES;
        for (int32_t k = 0; k < entries; ++k)
        {
            const int32_t entry = rPass.TextureIndex[k];
            tWIIBitmap* pBitmap;
            if (entry == tTEVPass::TEXTURE_SPECULAR)
                pBitmap = FindEngineBitmap("//Corvane/specular");
            else if (entry >= 0 && entry < tZQMaterial::MAX_MAPS)
                pBitmap = pEffect != nullptr ? static_cast<tWIIBitmap*>(pEffect->GetBitmap(entry)) : nullptr;
            else
            {
                // -1, and any entry naming no map slot: the default texture.
                ZQASSERT(false, "7QJX; Non sequential texture definitions in WiiShader script: consider revision");
                pBitmap = FindEngineBitmap("//Corvane/default");
            }
            pTEV->AddTexture(pBitmap);
        }
    }
    if (m_CullMode != tZQMaterial::CULL_INVALID)
        pMaterial->SetCullMode(m_CullMode);
    return true;
}
