// The console's material: building the TEV passes at load end, drawing a pass, the 2D quad, run-time changes of
// blend, alpha test, konstants, texture matrices and UV transforms, and references.
#include "ZQMaterial/WIIMaterial.h"

#include "ZODov/ZODov.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQMaterial/WIIShaderParser.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/WII/WIIScreen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Turns loaded effects into TEV passes and sends those passes to the graphics hardware. EndLoad
// collects the effect chunks, converts the colours and then either copies the passes of a script's
// shader or packs the effects into as few passes as they fit. The passes form one owned array, of
// which nTEVs are in use and m_NumClaimed exist. ApplyPass sets up a pass for a model and Render
// draws a 2D quad with them. Setters that edit what a pass sends mark the TEV state dirty, or the
// next Apply could skip the change.
const uint32_t tWIIMaterial::s_TexMtxTable[MAX_UV_TRANSFORMS] = {GX_TEXMTX2, GX_TEXMTX3, GX_TEXMTX4, GX_TEXMTX5,
                                                                  GX_TEXMTX6};

namespace
{
// The passes live in MEM1.
constexpr uint32_t kPassFlags = tZODov::NORMAL | 0x20;

// By cull mode, then normal or mirrored.
const GXCullMode kCullTable[4][2] = {
    {GX_CULL_NONE, GX_CULL_NONE},
    {GX_CULL_FRONT, GX_CULL_BACK},
    {GX_CULL_BACK, GX_CULL_FRONT},
    {GX_CULL_NONE, GX_CULL_NONE},
};

// A model's instance colour replaces the white of textured passes.
constexpr uint32_t kModelInstanceColour = 0x4000;
// The shadow quality at which lights shadow a model even without occluders.
constexpr long kShadowQualityAll = 3;
// Shadow stages take their matrix from GX_TEXMTX7 to GX_TEXMTX9, which allows three of them.
constexpr int32_t kMaxShadowStages = 3;

// Red is the top byte and alpha the lowest: 0x11223344 gives r 0x11, g 0x22, b 0x33 and a 0x44.
GXColor ToGX(uint32_t Colour)
{
    return {static_cast<uint8_t>(Colour >> 24), static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8),
            static_cast<uint8_t>(Colour)};
}

// A byte times a factor, truncated toward zero and kept within a byte (a factor that is not a number gives 0).
uint8_t Scale(uint8_t Byte, float Factor)
{
    // The limits are tested before the cast, since converting a float outside a byte's range is
    // undefined. 200 times 1.5 gives 255, and 255 times 0.5 gives 127.
    const float product = static_cast<float>(Byte) * Factor;
    if (!(product > 0.0f))
        return 0;
    return product >= 255.0f ? 255 : static_cast<uint8_t>(product);
}

// A null effect or an effect without a shader gives null. The cast is unchecked and takes it that
// shaders on this platform are tWIIShader objects.
tWIIShader* ShaderOf(const tZQMaterial::tEffect* pEffect)
{
    return pEffect != nullptr ? static_cast<tWIIShader*>(pEffect->GetShader()) : nullptr;
}
} // namespace

// ---- Types and life ----------------------------------------------------------------------------------------------

tWIIMaterial::tType::tType()
{
    RegisterChunkType(&tEffect::GetChunkType());
    tZQAssetPool::RegisterAssetType(*this);
}

tZQAsset* tWIIMaterial::tType::DoCreate(const char* pName)
{
    return new tWIIMaterial(pName);
}

tWIIMaterial::tType& tWIIMaterial::GetAssetType()
{
    // Built on the first call, so the type registers itself with the asset pool once, however
    // often this is called.
    static tType s_Type;
    return s_Type;
}

void tWIIMaterial::Initialise()
{
    // Called for its side effect: the first use builds and registers the type, which has to happen
    // before the pool can make materials of it.
    GetAssetType();
}

const tZQAsset::tType* tWIIMaterial::GetType() const
{
    return &GetAssetType();
}

tWIIMaterial::tWIIMaterial(const char* pName)
    : tZQMaterial(pName), m_WII{0, nullptr}, m_NumClaimed(0), m_pEffect{}, m_LoadedBlendType(0),
      m_bOverrideAlpha(false), m_MaterialAlpha(255)
{
    Reset();
}

tWIIMaterial::~tWIIMaterial()
{
    Reset();
}

void tWIIMaterial::ReleasePasses()
{
    // Runs over the claimed passes, not just those in use, because BuildBuiltIn claims more than
    // it may need. A second call finds no passes and does nothing.
    for (int32_t i = 0; i < m_NumClaimed; ++i)
        m_WII.pTEVs[i].Reset(false);
    delete[] m_WII.pTEVs;
    m_WII.pTEVs = nullptr;
    m_WII.nTEVs = 0;
    m_NumClaimed = 0;
}

// Drops the old passes first, so a failed claim leaves the material with none. A count of 0 or
// less succeeds with no passes. On success nTEVs equals the count; a caller that fills the passes
// one by one must set it back itself.
bool tWIIMaterial::ClaimPasses(long Count)
{
    ReleasePasses();
    if (Count <= 0)
        return true;
    m_WII.pTEVs = ZQNEW(kPassFlags) tTEV[Count];
    ZQASSERT(m_WII.pTEVs != nullptr, "Unable to allocate memory for material TEVs");
    if (m_WII.pTEVs == nullptr)
        return false;
    m_NumClaimed = static_cast<int32_t>(Count);
    m_WII.nTEVs = static_cast<int32_t>(Count);
    return true;
}

void tWIIMaterial::Reset()
{
    ReleasePasses();
    m_LoadedBlendType = 0;
    m_bOverrideAlpha = false;
    m_MaterialAlpha = 255;
    // The table just points at chunks of the asset and does not own them, so the pointers are
    // cleared and nothing is deleted.
    for (tEffect*& p : m_pEffect)
        p = nullptr;
    tZQMaterial::Reset();
}

long tWIIMaterial::DoGetSize()
{
    return static_cast<long>(sizeof(tWIIMaterial) + static_cast<size_t>(m_WII.nTEVs) * sizeof(tTEV));
}

tTEV* tWIIMaterial::GetPass(long i) const
{
    const bool valid = i >= 0 && i < m_WII.nTEVs;
    ZQASSERTF(valid, ("Index out of range (%d)", static_cast<int>(m_WII.nTEVs)));
    // The test is repeated after the assertion, so a bad index gives null where assertions do not
    // stop the program.
    return valid ? &m_WII.pTEVs[i] : nullptr;
}

tWIIMaterial::tEffect* tWIIMaterial::GetEffect(long nEffect)
{
    ZQASSERTL(nEffect >= 0, ASSERT_CONDITION, "nEffect >= 0");
    ZQASSERTL(nEffect < m_NumEffects, ASSERT_CONDITION, "nEffect < (sint32)m_NumEffects");
    // Checked against the table's size as well as the count, so a count larger than the table
    // cannot read past it.
    if (nEffect < 0 || nEffect >= m_NumEffects || nEffect >= MAX_EFFECTS)
        return nullptr;
    return m_pEffect[nEffect];
}

// ---- Load end --------------------------------------------------------------------------------------------------

bool tWIIMaterial::EndLoad(bool ErrorOccured)
{
    ReleasePasses();
    for (tEffect*& p : m_pEffect)
        p = nullptr;
    // The record's effects are its first chunks; one of a version this program does not read was reported as it
    // was read, and is left out.
    int32_t found = 0, present = 0;
    tZQAssetChunkIterator<tEffect> effects(this, tEffect::TypeID());
    // present counts the chunks seen and found those kept. With three announced and the second of
    // an unknown version, the table gets the first and third, and m_NumEffects becomes 2.
    for (tEffect* p = effects.GetNext(); p != nullptr && present < m_NumEffects; p = effects.GetNext())
    {
        ++present;
        if (p->IsOfUnknownVersion())
            DeleteChunk(p);
        else
            m_pEffect[found++] = p;
    }
    // Measured on the chunks seen, so a left-out version does not count as a missing chunk.
    const bool enough = present >= m_NumEffects;
    ZQASSERT(enough, "Not enough shader chunks in material");
    m_NumEffects = enough ? found : 0;
    if (!enough)
    {
        // The material fails to load: the reader drops it, and a holder that keeps it draws nothing.
        for (tEffect*& p : m_pEffect)
            p = nullptr;
        tZQAssetErr::Set("Not enough shader chunks in material");
    }

    if (m_NumEffects > 0)
    {
        // The first effect's blend speaks for the whole material: it decides transparency and is
        // remembered as the type ApplyModelAlpha goes back to. For a blended material the override
        // flag lets the blend value act on the diffuse alpha.
        const int32_t blend = m_pEffect[0]->GetBlend(0)->m_BlendType;
        if (blend != tMaterialBlend::BLEND_NONE)
            SetTransparent(true);
        m_LoadedBlendType = blend;
        if (blend == tMaterialBlend::BLEND_BLENDED)
            m_bOverrideAlpha = true;
    }

    ResetSort();
    // Must happen once per load, as a second conversion would put the bytes back in file order. It
    // also has to come before the scaling below, which takes the lowest byte to be alpha.
    m_Ambient = ConvertColourAssetToMSRGBA(m_Ambient);
    m_Diffuse = ConvertColourAssetToMSRGBA(m_Diffuse);
    m_Specular = ConvertColourAssetToMSRGBA(m_Specular);
    // The specular power brightens the highlight; a byte cannot go past white.
    const uint32_t specular = m_Specular;
    // Red, green and blue are scaled and alpha is kept: 0xE0E0E0E0 with a power of 0.5 becomes
    // 0x707070E0.
    m_Specular = (static_cast<uint32_t>(Scale(static_cast<uint8_t>(specular >> 24), m_SpecularPower)) << 24) |
                 (static_cast<uint32_t>(Scale(static_cast<uint8_t>(specular >> 16), m_SpecularPower)) << 16) |
                 (static_cast<uint32_t>(Scale(static_cast<uint8_t>(specular >> 8), m_SpecularPower)) << 8) |
                 (specular & 0xFFu);

    if (!enough)
        return tZQMaterial::EndLoad(ErrorOccured);

    // The script's name comes from data: only a plain name inside "MShader/" is looked for.
    char script[tZQAssetName::MAX_CHARS + 1] = "";
    // A dollar sign in the material's name picks the script directly: "wall$glow" asks for "glow".
    // A refused name leaves the script empty, so the passes are built from the effects.
    if (const char* pDollar = std::strchr(GetName(), '$'))
    {
        const bool safe = ZQMaterial_IsScriptName(pDollar + 1);
        ZQASSERTF(safe, ("7QJX; Shader script name '%.40s' refused (Material: %s)", pDollar + 1, GetName()));
        if (safe)
            std::snprintf(script, sizeof script, "%s", pDollar + 1);
    }
    else if (m_NumEffects > 0 && m_pEffect[0]->GetShader() != nullptr)
    {
        const char* pShader = m_pEffect[0]->GetShader()->GetName();
        // Without a dollar sign, a first shader whose name starts with "ms" in either case can
        // name a script. "msglow" looks for MShader/msglow.tev and, if that exists, gives "glow";
        // if not, the built-in way is taken.
        if (strncasecmp(pShader, "ms", 2) == 0 && ZQMaterial_IsScriptName(pShader))
        {
            char path[tFileSystem::MAX_PATH];
            std::snprintf(path, sizeof path, "MShader/%s.tev", pShader);
            if (ZQFile_Exists(path))
                std::snprintf(script, sizeof script, "%s", pShader + 2);
        }
    }

    if (script[0] != 0)
        BuildScripted(script);
    else
        BuildBuiltIn();

    // Done when the stages are complete, whichever way the passes were built.
    for (int32_t i = 0; i < m_WII.nTEVs; ++i)
        m_WII.pTEVs[i].SortTexCoordGens();
    return tZQMaterial::EndLoad(ErrorOccured);
}

// Folds the effects into one, because a script's passes cover the material as a whole. Maps and
// blends are appended in effect order and the old chunks deleted. Their shaders are not carried
// over; BuildScripted sets the new one. If the new chunk cannot be made, the effects stay as they
// were.
tWIIMaterial::tEffect* tWIIMaterial::MergeEffects()
{
    tEffect* pMerged = static_cast<tEffect*>(CreateChunk(tEffect::TypeID(), 1));
    if (pMerged == nullptr)
        return nullptr;
    long maps = 0;
    long streams = 0;
    for (int32_t e = 0; e < m_NumEffects; ++e)
    {
        tEffect* pEffect = m_pEffect[e];
        if (pEffect == nullptr)
            continue;
        const long numMaps = pEffect->GetNumMaps() < MAX_MAPS ? static_cast<long>(pEffect->GetNumMaps()) : MAX_MAPS;
        for (long m = 0; m < numMaps; ++m)
        {
            // Maps past the limit are dropped, while the streams of that effect are still merged.
            ZQASSERTF(maps < MAX_MAPS, ("Number of maps in material (%d) greater than MAX_PASSES (%d)",
                                        static_cast<int>(maps + 1), static_cast<int>(MAX_MAPS)));
            if (maps >= MAX_MAPS)
                break;
            const tMaterialBlend* pBlend = pEffect->GetBlend(m);
            pMerged->SetBitmap(maps, pEffect->GetBitmap(m));
            pMerged->SetBlend(maps, static_cast<tBlend>(pBlend->m_BlendType), pBlend->m_BlendValue);
            ++maps;
        }
        for (long s = 0; s < MAX_STREAMS && streams < MAX_STREAMS; ++s)
        {
            const tMaterialStream* pStream = pEffect->GetStream(s);
            if (pStream->m_StreamType == DATA_END)
                break;
            // A stream with the same type and ID is held once, but UV streams are added each time.
            // Two effects that both list position, normal and UV give position, normal, UV, UV.
            bool held = false;
            for (long k = 0; k < streams && pStream->m_StreamType != DATA_UV && !held; ++k)
                held = pMerged->GetStream(k)->m_StreamType == pStream->m_StreamType &&
                       pMerged->GetStream(k)->m_StreamID == pStream->m_StreamID;
            if (!held)
                *pMerged->GetStream(streams++) = *pStream;
        }
        // Deleted just after its maps, blends and streams were copied. Nulling the entry keeps the
        // table from pointing at a chunk that is gone.
        DeleteChunk(pEffect);
        m_pEffect[e] = nullptr;
    }
    // A full list has no room for an end mark, so readers must also stop at MAX_STREAMS.
    if (streams < MAX_STREAMS)
        pMerged->GetStream(streams)->m_StreamType = DATA_END;
    for (long m = maps; m < MAX_MAPS; ++m)
        pMerged->SetBlend(m, tMaterialBlend::BLEND_NONE, 0.0f);
    pMerged->SetNumMaps(static_cast<uint32_t>(maps));
    m_pEffect[0] = pMerged;
    m_NumEffects = 1;
    return pMerged;
}

void tWIIMaterial::BuildScripted(const char* pScriptName)
{
    tEffect* pMerged = MergeEffects();
    if (pMerged == nullptr)
        return;
    // The current group belongs to the whole pool. It is saved here and put back whether or not
    // the shader was found, or later searches would run in the wrong group.
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tZQShader* pShader = nullptr;
    if (tZQAssetPool::CreateGroup("//Corvane", true) != nullptr)
        pShader = tZQShader::Find(pScriptName, true);
    tZQAssetPool::SetGroup(pCurrent);
    // Must come before the DecRef below, so that the effect's reference keeps the shader alive
    // while its passes are copied. A null shader is stored too, and the material then has no
    // passes to draw.
    pMerged->SetShader(pShader);
    if (pShader == nullptr)
        return;
    pShader->DecRef(); // the merged effect holds its own
    static_cast<tWIIShader*>(pShader)->CopyTEVs(this);
}

void tWIIMaterial::BuildBuiltIn()
{
    // One pass more than there are effects, so that even a single effect has a second pass to
    // spill into, for its own stages or for the specular lookup.
    if (!ClaimPasses(m_NumEffects + 1))
        return;
    // ClaimPasses counted the whole array as used; from here the count grows as passes are filled.
    m_WII.nTEVs = 0;
    long baseTexCoord = 0;
    bool specular = false;
    for (int32_t e = 0; e < m_NumEffects; ++e)
    {
        tEffect* pEffect = m_pEffect[e];
        if (pEffect == nullptr)
            continue;
        if (m_WII.nTEVs < 1)
            m_WII.nTEVs = 1;
        const tWIIShader* pShader = ShaderOf(pEffect);
        if (pShader != nullptr && pShader->IsSpecular())
        {
            ZQASSERTF(!specular, ("Found multiple specular effects (%s)", GetName()));
            specular = true;
        }
        // Pass 0 is offered to each effect first, so one that spills over does not keep a later,
        // smaller one out of it. baseTexCoord is carried from effect to effect.
        AddEffect(pEffect, &m_WII.pTEVs[0], baseTexCoord);
    }

    // Adds a highlight when no effect brings its own and the specular colour is not black. The
    // mask leaves out alpha, so 0x000000FF counts as black.
    if (!specular && (m_Specular & 0xFFFFFF00u) != 0 && m_WII.nTEVs > 0)
    {
        tTEV* pBlock = &m_WII.pTEVs[0];
        if (pBlock->GetNumRemainingStages() < 1 || pBlock->GetNumRemainingTextures() < 1 ||
            pBlock->GetNumRemainingTexGens() < 1)
        {
            ZQASSERT(false, "Untested code - verify specular map works");
            pBlock = &m_WII.pTEVs[1];
            if (m_WII.nTEVs < 2)
                m_WII.nTEVs = 2;
        }
        AddSpecularTexLookup(pBlock, GX_CC_CPREV, GX_TEVPREV);
    }

    // Moves the used passes into an array of exact size: three effects that share pass 0 claimed
    // four passes and keep one. The old passes are reset and freed just after the copy, and
    // m_NumClaimed must then match the new array for ReleasePasses.
    if (m_WII.nTEVs < m_NumClaimed)
    {
        const int32_t used = m_WII.nTEVs;
        tTEV* pOld = m_WII.pTEVs;
        const int32_t claimed = m_NumClaimed;
        m_WII.pTEVs = used > 0 ? ZQNEW(kPassFlags) tTEV[used] : nullptr;
        if (used > 0 && m_WII.pTEVs == nullptr)
        {
            // Keep the larger array rather than lose the passes.
            m_WII.pTEVs = pOld;
            return;
        }
        for (int32_t i = 0; i < used; ++i)
            m_WII.pTEVs[i] = pOld[i];
        for (int32_t i = 0; i < claimed; ++i)
            pOld[i].Reset(false);
        delete[] pOld;
        m_NumClaimed = used;
    }
}

// Tries the given pass, then the one after it if that was claimed. An effect that fits neither is
// left out of the passes.
void tWIIMaterial::AddEffect(tEffect* pEffect, tTEV* pTEV, long& BaseTexCoord)
{
    if (pEffect == nullptr || pTEV == nullptr)
        return;
    const long index = m_WII.pTEVs != nullptr ? static_cast<long>(pTEV - m_WII.pTEVs) : -1;
    // Noted before stages are added, because it decides below whether this effect sets the pass's
    // blend, depth and alpha test.
    const bool wasEmpty = pTEV->GetNumStages() == 0;
    tTEV* pTook = nullptr;
    if (pEffect->AddToTEV(pTEV, BaseTexCoord))
        pTook = pTEV;
    else if (index >= 0 && index + 1 < m_NumClaimed)
    {
        // The pass after: a new pass unless an earlier effect already went there.
        tTEV* pNext = pTEV + 1;
        // A pass opened just for this effect is reset and taken out of the count again if the
        // effect does not fit; one that already holds stages is left alone.
        const bool fresh = index + 1 >= m_WII.nTEVs;
        if (fresh)
            m_WII.nTEVs = static_cast<int32_t>(index + 2);
        if (pEffect->AddToTEV(pNext, BaseTexCoord))
            pTook = pNext;
        else
        {
            ZQASSERT(false, "Couldn't add effect to TEV-block!");
            if (fresh)
            {
                pNext->Reset(true);
                m_WII.nTEVs = static_cast<int32_t>(index + 1);
            }
        }
    }
    else
        ZQASSERT(false, "Couldn't add effect to TEV-block!");

    if (pTook == nullptr || !wasEmpty)
        return;
    // The blend comes before the alpha test because BLEND_NONE also sets the alpha test, which
    // would undo the choice made below.
    SetBlendMode(pTook, static_cast<tBlend>(pEffect->GetBlend(0)->m_BlendType));
    // A transparent surface is tested against the depth buffer but does not write to it, so it
    // hides nothing drawn after it.
    pTook->SetZMode(GX_TRUE, GX_LEQUAL, IsTransparent() ? GX_FALSE : GX_TRUE);
    const tZQBitmap* pMap = pEffect->GetNumMaps() > 0 ? pEffect->GetBitmap(0) : nullptr;
    // An opaque material whose first map has alpha is drawn as a cut-out: a pixel with alpha 8 is
    // dropped and one with 9 is drawn.
    if (!IsTransparent() && pMap != nullptr && pMap->GetAlpha())
        pTook->SetAlphaCompare(GX_GEQUAL, 9, GX_AOP_AND, GX_ALWAYS, 0);
    else
        pTook->SetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

bool tWIIMaterial::AddSpecularTexLookup(tTEV* pTEV, GXTevColorArg ColorIn, GXTevRegID OutputRegister)
{
    // Room for one stage, one texture and one generator is checked before anything is added, so a
    // refusal leaves the pass unchanged.
    if (pTEV == nullptr || pTEV->GetNumRemainingStages() < 1 || pTEV->GetNumRemainingTextures() < 1 ||
        pTEV->GetNumRemainingTexGens() < 1)
        return false;
    tTEV::tStage* pStage = pTEV->AddStage();
    // Has to come before the generator is added below, which asks the pass for the specular
    // matrix.
    pTEV->SetSpecularShader(GX_TEXMTX0);
    // The lookup lives in "//Corvane" for the program's run; the pass binds it without a reference of its own,
    // like the default texture.
    tWIIBitmap* pLookup = tZQAssetPool::Find<tWIIBitmap>("//Corvane/specular");
    ZQASSERT(pLookup != nullptr, "Failed to find specular texture");
    if (pLookup != nullptr)
        pLookup->DecRef();
    const int32_t map = pTEV->AddTexture(pLookup);
    // The coordinate is made from the vertex normal through a matrix, so the lookup needs no UV
    // set from the model.
    const int32_t coord = pTEV->AddTexCoordGen(GX_TG_MTX2x4, GX_TG_NRM, pTEV->GetSpecularMtxID(), GX_FALSE,
                                               GX_PTIDENTITY);
    pStage->SetTevOrder(static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map), GX_COLOR1A1);
    // A TEV stage gives d + (1 - c) * a + c * b, so this is ColorIn plus the lit colour times the
    // texture. The lit colour is channel 1, where ApplyPass puts the specular colour. Alpha passes
    // through unchanged.
    pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, ColorIn);
    pStage->SetTevAlphaIn(GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    pStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, OutputRegister);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, OutputRegister);
    return true;
}

// ---- Blending and the alpha test -------------------------------------------------------------------------------

void tWIIMaterial::SetBlendMode(tTEV* pTEV, tBlend BlendType)
{
    if (pTEV == nullptr)
        return;
    // Additive adds the source times its alpha to the screen; the averaged, blended and lightmap
    // types mix by source alpha; modulate-add scales the screen by source alpha and adds the
    // source. An unknown type leaves the pass as it was.
    switch (BlendType)
    {
    case tMaterialBlend::BLEND_NONE:
        pTEV->SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        pTEV->SetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        break;
    case tMaterialBlend::BLEND_ADDITIVE:
        pTEV->SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
        break;
    case tMaterialBlend::BLEND_SUBTRACTIVE:
        pTEV->SetBlendMode(GX_BM_SUBTRACT, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
        break;
    case tMaterialBlend::BLEND_AVERAGED:
    case tMaterialBlend::BLEND_BLENDED:
    case tMaterialBlend::BLEND_LIGHTMAP:
        pTEV->SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        break;
    case tMaterialBlend::BLEND_MODULATEADD:
        pTEV->SetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA, GX_LO_NOOP);
        break;
    default:
        break;
    }
}

void tWIIMaterial::SetBlendMode(long BlendMode)
{
    // Remembered as the type to return to, so a model that fades and becomes opaque again gets
    // this blend and not the one from the file.
    m_LoadedBlendType = static_cast<int32_t>(BlendMode);
    tEffect* pEffect = m_NumEffects > 0 ? m_pEffect[0] : nullptr;
    if (pEffect == nullptr)
        return;
    // The effect is kept in step with the pass, because GetDiffuseColour reads the blend type from
    // the effect.
    pEffect->GetBlend(0)->m_BlendType = static_cast<int32_t>(BlendMode);
    if (m_WII.nTEVs > 0)
        SetBlendMode(&m_WII.pTEVs[0], static_cast<tBlend>(BlendMode));
}

void tWIIMaterial::SetAlphaTest(unsigned long AlphaRef, unsigned long AlphaFunc)
{
    tZQMaterial::SetAlphaTest(AlphaRef, AlphaFunc);
    // The function number is used directly as a GX comparison, so one above GX_ALWAYS is refused.
    // The shared fields have been set by then, but the pass keeps its old test.
    if (AlphaFunc > GX_ALWAYS)
    {
        ZQASSERTF(false, ("Unexpected AlphaFunc (%d)", static_cast<int>(AlphaFunc)));
        return;
    }
    // The reference does not matter for the two constant comparisons and is set to 0. Otherwise
    // its low byte counts: 0x1FF gives 255.
    const uint8_t reference =
        AlphaFunc == GX_NEVER || AlphaFunc == GX_ALWAYS ? 0 : static_cast<uint8_t>(AlphaRef & 0xFFu);
    if (m_WII.nTEVs > 0)
        m_WII.pTEVs[0].SetAlphaCompare(static_cast<GXCompare>(AlphaFunc), reference, GX_AOP_AND, GX_ALWAYS, 0);
}

// ---- Drawing -----------------------------------------------------------------------------------------------------

void tWIIMaterial::GetDiffuseColour(const tTEV*, tWIIModel* pModel, GXColor& rDiffuse, bool ApplyBlend)
{
    tEffect* pFirst = m_NumEffects > 0 ? m_pEffect[0] : nullptr;
    const tWIIShader* pShader = ShaderOf(pFirst);
    // The material's colour is used for untextured shaders and for models with an instance colour.
    // Others get white, so that the texture keeps its own colours.
    const bool coloured = (pShader != nullptr && pShader->IsUntextured()) ||
                          (pModel != nullptr && (pModel->GetModelFlags() & kModelInstanceColour) != 0);
    rDiffuse = ToGX(coloured ? m_Diffuse : 0xFFFFFFFFu);
    if (!ApplyBlend || !m_bOverrideAlpha || pFirst == nullptr)
        return;
    const tMaterialBlend* pBlend = pFirst->GetBlend(0);
    const float v = pBlend->m_BlendValue;
    // Additive and subtractive blends keep the whole screen colour, so they fade by darkening the
    // source toward black. The other types fade through alpha.
    if (pBlend->m_BlendType == tMaterialBlend::BLEND_ADDITIVE || pBlend->m_BlendType == tMaterialBlend::BLEND_SUBTRACTIVE)
    {
        rDiffuse.r = Scale(rDiffuse.r, v);
        rDiffuse.g = Scale(rDiffuse.g, v);
        rDiffuse.b = Scale(rDiffuse.b, v);
    }
    else
        rDiffuse.a = Scale(rDiffuse.a, v);
}

void tWIIMaterial::ApplyModelAlpha(tWIIModel* pModel)
{
    const int32_t alpha = pModel != nullptr ? pModel->GetAlpha() : 255;
    // The passes are touched just when the alpha differs from the last draw. A material shared by
    // a solid and a fading model is switched each time they alternate. No model counts as 255.
    if (alpha == m_MaterialAlpha)
        return;
    m_MaterialAlpha = alpha;
    tEffect* pFirst = m_NumEffects > 0 ? m_pEffect[0] : nullptr;
    if (pFirst == nullptr)
        return;
    tMaterialBlend* pBlend = pFirst->GetBlend(0);
    // A fading model needs a blend that uses alpha, so none and averaged become blended, while an
    // additive one stays additive. At full alpha the remembered blend and its transparency come
    // back.
    if (alpha < 255)
    {
        SetTransparent(true);
        if (pBlend->m_BlendType == tMaterialBlend::BLEND_NONE || pBlend->m_BlendType == tMaterialBlend::BLEND_AVERAGED)
            pBlend->m_BlendType = tMaterialBlend::BLEND_BLENDED;
    }
    else
    {
        SetTransparent(m_LoadedBlendType != tMaterialBlend::BLEND_NONE);
        pBlend->m_BlendType = m_LoadedBlendType;
    }
    // Stays set after the model is opaque again, which does no harm to the colour: the value is
    // then 1.0 and scaling by it changes nothing. An alpha of 51 gives 0.2.
    m_bOverrideAlpha = true;
    pBlend->m_BlendValue = static_cast<float>(alpha) / 255.0f;
    if (m_WII.nTEVs > 0)
    {
        SetBlendMode(&m_WII.pTEVs[0], static_cast<tBlend>(pBlend->m_BlendType));
        // Reads the transparency set above, so it has to follow it: a fading model stops writing
        // depth.
        m_WII.pTEVs[0].SetZMode(GX_TRUE, GX_LEQUAL, IsTransparent() ? GX_FALSE : GX_TRUE);
    }
}

void tWIIMaterial::ApplyCullMode() const
{
    // Tested before it indexes the table, whose second index swaps front and back faces for
    // mirrored drawing.
    const bool valid = m_CullMode >= CULL_NONE && m_CullMode <= CULL_INVALID;
    ZQASSERTF(valid, ("7XJ;Invalid m_CullMode (%d)", static_cast<int>(m_CullMode)));
    // A cull mode from a file that names none draws both sides.
    MSScreen_SetCullMode(valid ? kCullTable[m_CullMode][m_bReverseCullMode ? 1 : 0] : GX_CULL_NONE);
}

void tWIIMaterial::ApplyTextureMatrix()
{
    const tTransformUV* pTable = GetTransformUV();
    if (pTable == nullptr)
        return;
    ZQASSERT(m_TransformUVSize <= MAX_UV_TRANSFORMS, "7;Too many UV Transforms for Wii");
    // Entry i goes into matrix i of s_TexMtxTable, the same one SetTransformUV gives to the
    // generator of bitmap i, so the two must agree. Transforms on vertex positions need the 3x4
    // form, and entries past the fifth are not sent.
    for (int32_t i = 0; i < m_TransformUVSize && i < MAX_UV_TRANSFORMS; ++i)
        tTEV::SetTextureMtx(s_TexMtxTable[i], pTable[i].bUseVertexPositions ? GX_MTX3x4 : GX_MTX2x4,
                            pTable[i].Transform.m34);
}

void tWIIMaterial::ApplyPass(long iPass, long BiasZ, tWIIModel* pModel, msmatrix* pModelView, bool ShadowReceiver)
{
    const bool valid = iPass >= 0 && iPass < m_WII.nTEVs;
    ZQASSERTL(valid, ASSERT_CONDITION, "iPass >= 0 && iPass < m_WII.nTEVs");
    if (!valid)
        return;
    // Comes before Apply because it may change the blend and depth mode of pass 0, which Apply
    // then sends.
    ApplyModelAlpha(pModel);
    tTEV& rBlock = m_WII.pTEVs[iPass];
    rBlock.Apply(BiasZ, pModel, this, pModelView);

    if (ShadowReceiver && BiasZ == 0 && pModel != nullptr)
    {
        // Shadow stages are appended behind the pass's own. With 3 stages, 1 texture and 2
        // generators, the first shadow uses stage 3, map 1 and coordinate 2. k counts the accepted
        // lights, so a skipped light leaves no gap.
        const int32_t stages = rBlock.GetNumStages();
        const int32_t textures = rBlock.GetNumTextures();
        const int32_t coords = rBlock.GetNumTexGens();
        int32_t k = 0;
        for (long i = 0; i < pModel->GetNumLights() && k < kMaxShadowStages; ++i)
        {
            tWIILight* pLight = pModel->GetLight(i);
            if (pLight == nullptr || pLight->GetRenderTarget() == nullptr)
                continue;
            // A light that nothing blocks casts no shadow here and would cost a stage, so it is
            // passed over unless the quality setting asks for it.
            if (pLight->GetOccluderCount() == 0 && tZQModel::GetShadowQuality() != kShadowQualityAll)
                continue;
            const uint32_t matrix = pLight->GetTextureMatrixReg();
            const bool set = matrix >= GX_TEXMTX7 && matrix <= GX_TEXMTX9;
            ZQASSERT(set, "Light texture matrix register not setup");
            if (!set)
                continue;
            const int32_t stage = stages + k, map = textures + k, coord = coords + k;
            // The hardware's 16 stages and 8 maps and coordinates are all there is.
            if (stage >= static_cast<int32_t>(GX_MAX_TEVSTAGE) || map >= static_cast<int32_t>(GX_MAX_TEXMAP) ||
                coord >= static_cast<int32_t>(GX_MAX_TEXCOORD))
                break;
            const GXTevStageID s = static_cast<GXTevStageID>(stage);
            static_cast<tWIIBitmap*>(pLight->GetRenderTarget())
                ->UseTexture(static_cast<GXTexMapID>(map), static_cast<uint32_t>(map));
            GXSetNumTexGens(static_cast<uint8_t>(coord + 1));
            // The coordinate comes from the vertex position through the light's matrix, which
            // projects the shadow texture onto the model.
            GXSetTexCoordGen(static_cast<GXTexCoordID>(coord), GX_TG_MTX3x4, GX_TG_POS, matrix);
            GXSetNumTevStages(static_cast<uint8_t>(stage + 1));
            GXSetTevOrder(s, static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map), GX_COLOR_ZERO);
            // With no raster colour selected, this gives the previous colour times (1 - texture):
            // a black texel leaves the surface as it is and a white one turns it black.
            GXSetTevColorIn(s, GX_CC_CPREV, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO);
            GXSetTevAlphaIn(s, GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
            GXSetTevColorOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
            ++k;
        }
        // The shadow stages were sent behind the TEV state's back: the next set-up must be sent whole.
        if (k > 0)
            tTEV::SetDirty();
    }

    GXColor diffuse;
    GetDiffuseColour(&rBlock, pModel, diffuse, true);
    GXSetChanMatColor(GX_COLOR0A0, diffuse);
    // Channel 1 feeds the specular lookup. With a white material colour, the specular colour set
    // as ambient comes through untinted.
    GXSetChanMatColor(GX_COLOR1A1, ToGX(0xFFFFFFFFu));
    GXSetChanAmbColor(GX_COLOR1A1, ToGX(m_Specular));
    ApplyCullMode();
    if (GetTransformUV() != nullptr)
        ApplyTextureMatrix();
}

void tWIIMaterial::Render(float X, float Y, float Width, float Height)
{
    MSScreen_Set2D(true, true);
    // The 2D quad takes its colour from the material register, which the loop below sets for each
    // pass.
    tWIILightManager::Get().DisableLights(GX_SRC_REG);
    ApplyCullMode();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    for (int32_t i = 0; i < m_WII.nTEVs; ++i)
    {
        tTEV& rBlock = m_WII.pTEVs[i];
        GXColor diffuse;
        // Without a model there is no instance colour, so a textured material is drawn in white,
        // faded by its blend value where that applies.
        GetDiffuseColour(&rBlock, nullptr, diffuse, true);
        GXSetChanMatColor(GX_COLOR0A0, diffuse);
        rBlock.Apply();
        // The count must match the four vertices sent, each as position then coordinate, as
        // described above. Passes are drawn one over the other in the same place.
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 4);
        GXPosition2f32(X, Y);
        GXTexCoord2f32(0.0f, 0.0f);
        GXPosition2f32(X + Width, Y);
        GXTexCoord2f32(1.0f, 0.0f);
        GXPosition2f32(X, Y + Height);
        GXTexCoord2f32(0.0f, 1.0f);
        GXPosition2f32(X + Width, Y + Height);
        GXTexCoord2f32(1.0f, 1.0f);
        GXEnd();
    }
}

// ---- Run-time changes --------------------------------------------------------------------------------------------

void tWIIMaterial::SetConstantData(long, long Reg, void* pValues, long Type, unsigned long Size, bool,
                                   long EffectNum)
{
    // Sends the value on instead of storing it in the shared slot; unit and static flag are not
    // used. Sizes 1 and 4 set a konstant colour, 8 and 12 a texture matrix of two or three rows.
    // EffectNum picks a pass, not an effect, and is checked against the pass count.
    const bool sized = Size == 1 || Size == 4 || Size == 8 || Size == 12;
    const bool effect = EffectNum >= 0 && EffectNum < m_WII.nTEVs;
    const bool reg = Reg >= 0 && Reg <= 3;
    ZQASSERT(pValues != nullptr, "8QJX; pValues cannot be NULL");
    ZQASSERT(sized, "8QJX; Size does not match supported inputs");
    ZQASSERT(effect, "8QJX; Invalid effect index");
    ZQASSERTF(reg, ("8QJX; Invalid Register (%d)", static_cast<int>(Reg)));
    // Each of these would write where nothing is.
    if (pValues == nullptr || !sized || !effect || !reg)
        return;
    tTEV& rBlock = m_WII.pTEVs[EffectNum];

    if (Size >= 8)
    {
        ZQASSERT(Type == 1, "8QJX; Unsupported type - Matrices must have floating point values");
        if (Type != 1)
            return;
        // Zeroed first, because a size of 8 fills just two of the three rows: 32 of the 48 bytes.
        float m[3][4] = {};
        std::memcpy(m, pValues, Size * sizeof(float));
        // Set through a static call, so it does not belong to the pass that EffectNum named.
        tTEV::SetTextureMtx(static_cast<uint32_t>(Reg + 12), Size == 8 ? GX_MTX2x4 : GX_MTX3x4, m);
        return;
    }

    ZQASSERT(Type == 1 || Type == 2, "8QJX; Unsupported type - Konstants must have integer/float values");
    uint8_t bytes[4];
    if (Type == 1)
    {
        const float* pFloats = static_cast<const float*>(pValues);
        for (unsigned long i = 0; i < 4; ++i)
        {
            // A single float fills all four bytes. 0.5 becomes 127, and values outside 0 to 1 end
            // at 0 or 255.
            const float v = pFloats[Size == 1 ? 0 : i];
            ZQASSERT(v >= 0.0f && v <= 1.0f, "float multipliers must be in the range of 0-1 on Wii");
            bytes[i] = Scale(255, v);
        }
    }
    else if (Size == 1)
    {
        // A single integer is a packed colour with red in the top byte, whereas four integers are
        // one channel each and are held to 0 to 255, so 300 becomes 255.
        const uint32_t v = *static_cast<const uint32_t*>(pValues);
        bytes[0] = static_cast<uint8_t>(v >> 24);
        bytes[1] = static_cast<uint8_t>(v >> 16);
        bytes[2] = static_cast<uint8_t>(v >> 8);
        bytes[3] = static_cast<uint8_t>(v);
    }
    else
    {
        const int32_t* pInts = static_cast<const int32_t*>(pValues);
        for (int i = 0; i < 4; ++i)
        {
            ZQASSERT(pInts[i] >= 0 && pInts[i] <= 255, "int multipliers must be in the range of 0-255 on Wii");
            bytes[i] = static_cast<uint8_t>(pInts[i] < 0 ? 0 : (pInts[i] > 255 ? 255 : pInts[i]));
        }
    }
    const GXColor colour = {bytes[0], bytes[1], bytes[2], bytes[3]};
    // The konstant is part of what Apply sends; the next apply must not skip it.
    if (rBlock.SetKonstant32(colour, static_cast<GXTevKColorSel>(GX_TEV_KCSEL_K0 + Reg)))
        tTEV::SetDirty();
}

void tWIIMaterial::SetMShaderConstant(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                                      long EffectNum)
{
    // Register 14 becomes 2, which selects konstant 2. For a matrix, SetConstantData adds the 12
    // back and 14 is used again.
    SetConstantData(Unit, Reg - 12, pValues, Type, Size, bStatic, EffectNum);
}

void tWIIMaterial::ConvertReflectionToDiffuse(long)
{
    tTEV* pBlock = m_WII.nTEVs > 0 ? &m_WII.pTEVs[0] : nullptr;
    // GX_IDENTITY stands for a pass without reflection. It also ends the search before pBlock is
    // used, so a material without passes does not follow a null pointer.
    const uint32_t reflection = pBlock != nullptr ? pBlock->GetReflectionMtxID() : GX_IDENTITY;
    tTEV::tStage* pFound = nullptr;
    for (int32_t s = 0; reflection != GX_IDENTITY && s < pBlock->GetNumStages() && pFound == nullptr; ++s)
    {
        tTEV::tStage* pStage = pBlock->GetStage(s);
        const int32_t coord = pStage->GetTexCoordID();
        // A stage may have no coordinate, so the index is checked before the generator is fetched.
        if (coord < pBlock->GetNumTexGens() && pBlock->GetTexGen(coord)->GetMtxID() == reflection)
            pFound = pStage;
    }
    ZQASSERTF(pFound != nullptr, ("3@XJ;Failed to find reflection stage specified in XML (Material: %s)", GetName()));
    if (pFound == nullptr)
        return;
    // The reflection is switched off for the pass, then its generator reads the model's first UV
    // set unchanged and the stage takes its light from channel 0.
    pBlock->SetReflectionShader(GX_IDENTITY);
    pBlock->GetTexGen(pFound->GetTexCoordID())->SetParams(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    pFound->SetTevOrder(pFound->GetTexCoordID(), pFound->GetTexMapID(), GX_COLOR0A0);
    tTEV::SetDirty();
}

bool tWIIMaterial::SetTransformUV(bool bEnable, const tZQBitmap* const* ppBitmaps, long NumBitmaps,
                                  bool bUseVertexPositions)
{
    // The shared part keeps the table and tells whether it changed. If not, the generators are
    // already as they should be.
    if (!tZQMaterial::SetTransformUV(bEnable, ppBitmaps, NumBitmaps, bUseVertexPositions))
        return false;
    // Stored with the table because ApplyTextureMatrix reads it there to choose between a 3x4 and
    // a 2x4 matrix.
    if (bEnable && m_pTransformUV != nullptr)
        for (int32_t i = 0; i < m_TransformUVSize; ++i)
            m_pTransformUV[i].bUseVertexPositions = bUseVertexPositions;
    for (int32_t p = 0; p < m_WII.nTEVs; ++p)
    {
        tTEV& rBlock = m_WII.pTEVs[p];
        for (int32_t s = 0; s < rBlock.GetNumStages(); ++s)
        {
            tTEV::tStage* pStage = rBlock.GetStage(s);
            const int32_t coord = pStage->GetTexCoordID();
            const int32_t map = pStage->GetTexMapID();
            // A stage without a texture or coordinate has nothing to transform.
            if (coord >= rBlock.GetNumTexGens() || map >= rBlock.GetNumTextures())
                continue;
            // The position in the list picks the matrix: a texture listed third gets GX_TEXMTX4.
            // Without a list, the textured stages share entry 0.
            long i = 0;
            if (ppBitmaps != nullptr)
            {
                const tZQBitmap* pTexture = rBlock.GetTexture(map);
                while (i < NumBitmaps && ppBitmaps[i] != pTexture)
                    ++i;
                if (i == NumBitmaps)
                    continue;
            }
            ZQASSERT(i < MAX_UV_TRANSFORMS, "7;Too many UV Transforms for Wii");
            if (i >= MAX_UV_TRANSFORMS)
                continue;
            tTEV::tTexGen* pGen = rBlock.GetTexGen(coord);
            const uint32_t matrix = pGen->GetMtxID();
            bool inTable = false;
            for (uint32_t m : s_TexMtxTable)
                inTable = inTable || matrix == m;
            if (bEnable)
            {
                // A generator that already has a matrix, for a reflection or highlight for
                // example, keeps it. The same test passes over a generator that an earlier stage
                // in this loop has set.
                if (matrix != GX_IDENTITY)
                    continue;
                // Positions replace the UV set as the source. Switching off must therefore pass
                // the same bUseVertexPositions, because the other branch resets the matrix but not
                // the source.
                if (bUseVertexPositions)
                    pGen->SetParams(GX_TG_MTX3x4, GX_TG_POS, s_TexMtxTable[i], GX_FALSE, GX_PTIDENTITY);
                else
                    pGen->SetMtxID(s_TexMtxTable[i]);
            }
            else if (bUseVertexPositions)
            {
                if (inTable)
                    pGen->SetParams(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
            }
            else if (matrix >= GX_TEXMTX2)
                pGen->SetMtxID(GX_IDENTITY);
        }
    }
    // The generators are part of what Apply sends; the next apply must not skip them.
    tTEV::SetDirty();
    return true;
}

// ---- References --------------------------------------------------------------------------------------------------

bool tWIIMaterial::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    // The type is tested before the cast that reads the flags.
    if (!tZQMaterial::StartReference(rFromAsset, Flags) || rFromAsset.GetTypeID() != TypeID())
        return false;
    m_Flags = static_cast<const tWIIMaterial&>(rFromAsset).m_Flags;
    return true;
}

bool tWIIMaterial::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    // The shared part runs first: it checks the type for the cast below and copies the effect
    // count that is adjusted at the end.
    if (ErrorOccured || !tZQMaterial::EndReference(rFromAsset, Flags, ErrorOccured))
        return false;
    const tWIIMaterial& rFrom = static_cast<const tWIIMaterial&>(rFromAsset);
    ReleasePasses();
    if (rFrom.m_WII.nTEVs > 0 && rFrom.m_WII.pTEVs != nullptr)
    {
        // The copy gets passes of its own, so either material can be released or changed without
        // taking the other's array. A failed claim ends the reference with no passes.
        if (!ClaimPasses(rFrom.m_WII.nTEVs))
            return false;
        for (int32_t i = 0; i < rFrom.m_WII.nTEVs; ++i)
            m_WII.pTEVs[i] = rFrom.m_WII.pTEVs[i];
    }
    m_LoadedBlendType = rFrom.m_LoadedBlendType;
    m_bOverrideAlpha = rFrom.m_bOverrideAlpha;
    // The table must point at this material's own chunks, not at those of the source, so it is
    // filled again from them.
    for (tEffect*& p : m_pEffect)
        p = nullptr;
    int32_t n = 0;
    tZQAssetChunkIterator<tEffect> effects(this, tEffect::TypeID());
    for (tEffect* p = effects.GetNext(); p != nullptr && n < MAX_EFFECTS; p = effects.GetNext())
        m_pEffect[n++] = p;
    // The copied count is lowered to the chunks really present, which keeps loops over the effects
    // off the empty entries.
    if (m_NumEffects > n)
        m_NumEffects = n;
    return true;
}
