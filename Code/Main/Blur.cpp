#include "Code/Main/Blur.h"

#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/ZQScreen.h"

#include <cstring>

using FrontEnd::tBlur;

tZQBitmap* tBlur::s_pFullFrame = nullptr;
tZQBitmap* tBlur::s_pHalfFrame = nullptr;
tZQBitmap* tBlur::s_pBlur0 = nullptr;
tZQBitmap* tBlur::s_pBlur1 = nullptr;
tZQBitmap* tBlur::s_pBlur2 = nullptr;
tZQBitmap* tBlur::s_pBlur3 = nullptr;
tZQBitmap* tBlur::s_pLevels = nullptr;
long tBlur::s_RBWidth = 0;
long tBlur::s_RBHeight = 0;
float tBlur::s_fBlur = 0.0f;
float tBlur::s_fFrameBlur = 0.0f;
float tBlur::s_Speed = 0.005f;
float tBlur::s_Brightness = 0.0f;
float tBlur::s_Percent = 0.25f;
const float tBlur::s_Min[NUM_PARAMS] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const float tBlur::s_Max[NUM_PARAMS] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f, 0.0f, 0.0f};
float tBlur::s_Param[NUM_PARAMS] = {};
bool tBlur::s_bTargetSet = false;
bool tBlur::s_bInitialsied = false;

namespace
{
tZQBitmap* RenderBuffer(const char* pName, unsigned long w, unsigned long h,
                        tZQBitmap::tZQBitmapFormat format = tZQBitmap::BTYPE_565)
{
    tZQBitmap* p = tZQBitmap::CreateBitmap(pName, w, h, BITMAP_RENDERBUFFER, format, nullptr, nullptr, 0, 0);
    if (p != nullptr)
        p->SetFilterMode(FILTER_BILINEAR);
    return p;
}

// The sharp copy tinted by keptGrey with the gathered levels tinted by levelsGrey added over it, in one pass over the
// screen. Stage 0 is the modulate preset's (the copy's texel scaling the vertex colour); stage 1 scales the levels'
// texel the same way by a konstant and adds it to what stage 0 left, clamped: the bytes of a modulated draw of the
// copy followed by an additive modulated draw of the levels (both opaque: the frame buffer keeps no alpha), which
// cost the software rasteriser a full-screen pass each.
void DrawBackInOnePass(tZQBitmap* pSharp, tZQBitmap* pLevels, const tZQ2DBox& rScreen, uint32_t keptGrey,
                       uint32_t levelsGrey)
{
    static tTEV s_TEV;
    s_TEV.Reset();
    s_TEV.AddTexture(static_cast<tWIIBitmap*>(pSharp));
    s_TEV.AddTexture(static_cast<tWIIBitmap*>(pLevels));
    s_TEV.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* pSharpStage = s_TEV.AddStage();
    pSharpStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    pSharpStage->SetTevOp(GX_MODULATE);
    tTEV::tStage* pLevelsStage = s_TEV.AddStage();
    pLevelsStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR0A0);
    pLevelsStage->SetTevOp(GX_PASSCLR);
    // The grey in a konstant of its own whatever its value: shared with a fixed fraction it would select that
    // instead, a program of its own built on the frame the tint passes through it.
    GXTevKColorSel konst = GX_TEV_KCSEL_K0;
    const uint8_t grey = static_cast<uint8_t>(levelsGrey);
    s_TEV.AddKonstant32(GXColor{grey, grey, grey, 255}, &konst, nullptr, false);
    pLevelsStage->SetTevKColorSel(konst);
    pLevelsStage->SetTevColorIn(GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_CPREV);
    s_TEV.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    s_TEV.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    ZQ2D_PlotBoxWithTEV(s_TEV, &rScreen, keptGrey << 24 | keptGrey << 16 | keptGrey << 8 | 0xFFu);
}

// The levels, each over what the ones before it left by its weight, starting from black, in one pass of a stage each
// over the box: the sum drawing each over the last by alpha blending would leave, as the stages round it (within a
// grey step or so a level of the blending's). False, drawing nothing, when no level has a weight.
//
// While the blur ramps the weights change every frame: the draw keeps one program through the ramp, every level a
// stage (a weight of zero leaves what the stage before left exactly) and every weight a konstant component of its own
// (a weight equal to a fixed fraction or to another weight would otherwise select that), so that only values change.
bool GatherLevelsInOnePass(tZQBitmap* const pLevels[5], const uint32_t weights[5], const tZQ2DBox& rBox)
{
    if (weights[0] == 0 && weights[1] == 0 && weights[2] == 0 && weights[3] == 0 && weights[4] == 0)
        return false;
    static tTEV s_TEV;
    s_TEV.Reset();
    s_TEV.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    const auto byte = [weights](int i) { return static_cast<uint8_t>(weights[i]); };
    s_TEV.AddKonstant32(GXColor{byte(0), byte(1), byte(2), byte(3)}, nullptr, nullptr, false);
    s_TEV.AddKonstant32(GXColor{byte(4), 0, 0, 0}, nullptr, nullptr, false);
    // Konstant 0's red, green, blue and alpha, then konstant 1's red.
    const GXTevKColorSel konst[5] = {GX_TEV_KCSEL_K0_R, GX_TEV_KCSEL_K0_G, GX_TEV_KCSEL_K0_B, GX_TEV_KCSEL_K0_A,
                                     GX_TEV_KCSEL_K1_R};
    for (int i = 0; i < 5; ++i)
    {
        const int32_t map = s_TEV.AddTexture(static_cast<tWIIBitmap*>(pLevels[i]));
        tTEV::tStage* pStage = s_TEV.AddStage();
        pStage->SetTevOrder(GX_TEXCOORD0, static_cast<GXTexMapID>(GX_TEXMAP0 + map), GX_COLOR0A0);
        pStage->SetTevOp(GX_PASSCLR);
        pStage->SetTevKColorSel(konst[i]);
        pStage->SetTevColorIn(i == 0 ? GX_CC_ZERO : GX_CC_CPREV, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
    }
    s_TEV.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    s_TEV.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    ZQ2D_PlotBoxWithTEV(s_TEV, &rBox, 0xFFFFFFFFu);
    return true;
}
} // namespace

void tBlur::Initialise()
{
    if (s_bInitialsied)
    {
        // A renderer started again (the tests start one per case) has none of the programs.
        BuildPrograms();
        return;
    }
    tZQAssetGroup* pOld = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup("//Blur", true);
    const long w = __ZQScreen.Width;
    const long h = __ZQScreen.Height;
    s_RBWidth = w;
    s_RBHeight = h;
    s_pFullFrame = RenderBuffer("FullFrame", static_cast<unsigned long>(w), static_cast<unsigned long>(h));
    s_pHalfFrame = RenderBuffer("HalfFrame", static_cast<unsigned long>(w / 2), static_cast<unsigned long>(h / 2));
    s_pBlur0 = RenderBuffer("Blur0", 256, 128);
    s_pBlur1 = RenderBuffer("Blur1", 128, 64);
    s_pBlur2 = RenderBuffer("Blur2", 64, 32);
    s_pBlur3 = RenderBuffer("Blur3", 32, 16);
    // The levels gathered at half size, kept at the frame buffer's own depth so that gathering adds no steps.
    s_pLevels = RenderBuffer("Levels", static_cast<unsigned long>(w / 2), static_cast<unsigned long>(h / 2),
                             tZQBitmap::BTYPE_8888);
    s_fBlur = s_fFrameBlur = 0.0f;
    CreateMaterials();
    tZQAssetPool::SetGroup(pOld);
    s_bInitialsied = true;
    BuildPrograms();
}

// The first blurred frame would otherwise compile the programs of the halvings, the gathering and the draw-back,
// which on a software rasteriser makes that frame (a song's end, a pop-up opening) come late by several frames.
// Nothing is drawn: the draws are those of Apply, with weights and greys that select the same stages.
void tBlur::BuildPrograms()
{
    if (s_pFullFrame == nullptr || s_pHalfFrame == nullptr || s_pBlur0 == nullptr || s_pBlur1 == nullptr ||
        s_pBlur2 == nullptr || s_pBlur3 == nullptr || s_pLevels == nullptr)
        return;
    tZQ2DBox r;
    ZQ2D_GetScreenRect(&r);
    const bool squash = MSScreen_GetWideScreenSquashEnabled();
    MSScreen_EnableWideScreenSquash(false);
    GXHost_BeginBuildingProgramsOnly();
    tZQBitmap* chain[6] = {s_pFullFrame, s_pHalfFrame, s_pBlur0, s_pBlur1, s_pBlur2, s_pBlur3};
    tZQ2DBox box;
    box.Set(0.0f, 0.0f, 2.0f * chain[2]->GetWidth(), 2.0f * chain[2]->GetHeight());
    ZQ2D_SpriteScale(chain[1], &box, ZQ2D_PLOTSOLID, 0xFFFFFFFFu);
    const uint32_t weights[5] = {255, 255, 255, 255, 255};
    GatherLevelsInOnePass(chain + 1, weights, r);
    DrawBackInOnePass(s_pFullFrame, s_pLevels, r, 255, 255);
    GXHost_EndBuildingProgramsOnly();
    MSScreen_EnableWideScreenSquash(squash);
}

void tBlur::Reset()
{
    s_fBlur = s_fFrameBlur = 0.0f;
    s_Speed = 0.005f;
    s_Brightness = 0.0f;
    s_Percent = 0.25f;
    for (float& p : s_Param)
        p = 0.0f;
    s_bTargetSet = false;
}

void tBlur::SetBlur(float target)
{
    ZQASSERTF(target >= 0.0f && target <= 1.0f, ("7;Out of range blur value %f", static_cast<double>(target)));
    s_fBlur = target;
}

float tBlur::Amount(float frameBlur)
{
    const float a = s_Percent > 0.0f ? frameBlur / s_Percent : 1.0f;
    return a < 1.0f ? a : 1.0f;
}

uint32_t tBlur::Grey(float frameBlur)
{
    return static_cast<uint32_t>(0.5f + 255.0f * ((1.0f - frameBlur) + s_Brightness * frameBlur));
}

float tBlur::NextFrameBlur(float frameBlur)
{
    if (frameBlur > s_fBlur)
    {
        frameBlur -= s_Speed;
        if (frameBlur < s_fBlur)
            frameBlur = s_fBlur;
    }
    else if (frameBlur < s_fBlur)
    {
        frameBlur += s_Speed;
        if (frameBlur > s_fBlur)
            frameBlur = s_fBlur;
    }
    return frameBlur;
}

void tBlur::Weights(float frameBlur, float params[NUM_PARAMS])
{
    const float a = Amount(frameBlur);
    for (int i = 0; i < NUM_PARAMS; ++i)
        params[i] = (1.0f - a) * s_Min[i] + a * s_Max[i];
}

tBlur::tDrawn tBlur::Drawn(float frameBlur, const float params[NUM_PARAMS])
{
    tDrawn d;
    d.grey = Grey(frameBlur) & 0xFFu;
    float kept = 1.0f;
    for (int i = 1; i <= 5; ++i)
    {
        d.levels[i - 1] = static_cast<uint32_t>(255.0f * params[i]) & 0xFFu;
        kept *= 1.0f - static_cast<float>(d.levels[i - 1]) / 255.0f;
    }
    d.keptGrey = static_cast<uint32_t>(0.5f + static_cast<float>(d.grey) * kept) & 0xFFu;
    return d;
}

void tBlur::BeginFrame()
{
    s_fFrameBlur = NextFrameBlur(s_fFrameBlur);
    if (s_fFrameBlur != 0.0f)
    {
        s_bTargetSet = true;
        Weights(s_fFrameBlur, s_Param);
    }
    else
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
}

void tBlur::EndFrame()
{
    ZQASSERT(!(s_fFrameBlur != 0.0f && s_bTargetSet), "4;Blur value was set, but no screen applied it");
}

void tBlur::Apply()
{
    if (!s_bTargetSet)
        return;
    if (s_pFullFrame == nullptr || s_pHalfFrame == nullptr || s_pBlur0 == nullptr || s_pBlur1 == nullptr ||
        s_pBlur2 == nullptr || s_pBlur3 == nullptr || s_pLevels == nullptr)
    {
        s_bTargetSet = false;
        return;
    }
    tZQ2DBox r;
    ZQ2D_GetScreenRect(&r);
    const bool squash = MSScreen_GetWideScreenSquashEnabled();
    MSScreen_EnableWideScreenSquash(false);

    MSScreen_CaptureFrameBuffer(s_pFullFrame, false, false, false);
    MSScreen_CaptureFrameBuffer(s_pHalfFrame, true, false, false);
    tZQBitmap* chain[6] = {s_pFullFrame, s_pHalfFrame, s_pBlur0, s_pBlur1, s_pBlur2, s_pBlur3};
    const float left = static_cast<float>((640 - s_RBWidth) / 2);
    const float top = static_cast<float>((480 - s_RBHeight) / 2);
    for (int k = 2; k < 6; ++k)
    {
        tZQ2DBox box;
        box.Set(left, top, left + 2.0f * chain[k]->GetWidth(), top + 2.0f * chain[k]->GetHeight());
        ZQ2D_SpriteScale(chain[k - 1], &box, ZQ2D_PLOTSOLID, 0xFFFFFFFFu);
        MSScreen_CaptureFrameBuffer(chain[k], true, false, false);
    }
    // While a pop-up is up, what lies under it is usually drawn the same frame after frame: the frame so far, copies
    // and halvings made, is kept, so that a frame drawing the same under it starts from here (the weights ramping).
    // Later keeps stand for more of the frame, but cost a copy of the whole buffer each where they are taken: they
    // are placed only where the next frame, the blur stepping on as it does, draws the same up to them (the levels
    // gathered once their weights settle, the blurred picture once the tint has settled too).
    GXHost_KeepFrameSoFar();
    const tDrawn now = Drawn(s_fFrameBlur, s_Param);
    float nextParams[NUM_PARAMS];
    const float nextBlur = NextFrameBlur(s_fFrameBlur);
    Weights(nextBlur, nextParams);
    const tDrawn next = Drawn(nextBlur, nextParams);
    const bool levelsAgain = std::memcmp(now.levels, next.levels, sizeof now.levels) == 0;

    // Drawn one after the other over the whole screen, each level would blend over the sharp copy by its weight:
    // what the levels add up to does not depend on the copy under them, so they are gathered once at half size in
    // the frame buffer's top left (free now: the sharp copy puts the whole frame back), over black, and drawn over
    // the screen in one go. HalfFrame falls texel for texel on the half-size box, so magnifying the gathered levels
    // samples it as drawing it over the screen would; the smaller levels are smooth enough that being magnified in
    // two steps moves them by less than a grey step. The sharp copy keeps what every level's weight leaves of it.
    tZQ2DBox half;
    half.Set(left, top, left + static_cast<float>(s_pLevels->GetWidth()),
             top + static_cast<float>(s_pLevels->GetHeight()));
    if (!GatherLevelsInOnePass(chain + 1, now.levels, half))
        ZQ2D_ClearRegion(&half, 0x000000FFu, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
    MSScreen_CaptureFrameBuffer(s_pLevels, false, false, false);
    if (levelsAgain)
        GXHost_KeepFrameSoFar();
    DrawBackInOnePass(s_pFullFrame, s_pLevels, r, now.keptGrey, now.grey);
    if (levelsAgain && now.grey == next.grey && now.keptGrey == next.keptGrey)
        GXHost_KeepFrameSoFar();
    MSScreen_EnableWideScreenSquash(squash);
    s_bTargetSet = false;
}
