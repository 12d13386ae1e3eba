#include "Code/Main/Blur.h"

#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/ZQScreen.h"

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
} // namespace

void tBlur::Initialise()
{
    if (s_bInitialsied)
        return;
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

float tBlur::GetBlurAmount()
{
    const float a = s_Percent > 0.0f ? s_fFrameBlur / s_Percent : 1.0f;
    return a < 1.0f ? a : 1.0f;
}

uint32_t tBlur::GetTintGrey()
{
    const float f = s_fFrameBlur;
    return static_cast<uint32_t>(0.5f + 255.0f * ((1.0f - f) + s_Brightness * f));
}

void tBlur::BeginFrame()
{
    if (s_fFrameBlur > s_fBlur)
    {
        s_fFrameBlur -= s_Speed;
        if (s_fFrameBlur < s_fBlur)
            s_fFrameBlur = s_fBlur;
    }
    else if (s_fFrameBlur < s_fBlur)
    {
        s_fFrameBlur += s_Speed;
        if (s_fFrameBlur > s_fBlur)
            s_fFrameBlur = s_fBlur;
    }
    if (s_fFrameBlur != 0.0f)
    {
        s_bTargetSet = true;
        const float a = GetBlurAmount();
        for (int i = 0; i < NUM_PARAMS; ++i)
            s_Param[i] = (1.0f - a) * s_Min[i] + a * s_Max[i];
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
    const uint32_t g = GetTintGrey() & 0xFFu;
    const uint32_t grey = g << 24 | g << 16 | g << 8;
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
    uint32_t w[NUM_PARAMS];
    for (int i = 0; i < NUM_PARAMS; ++i)
        w[i] = static_cast<uint32_t>(255.0f * s_Param[i]);

    // Drawn one after the other over the whole screen, each level would blend over the sharp copy by its weight:
    // what the levels add up to does not depend on the copy under them, so they are gathered once at half size in
    // the frame buffer's top left (free now: the sharp copy puts the whole frame back), over black, and drawn over
    // the screen in one go. HalfFrame falls texel for texel on the half-size box, so magnifying the gathered levels
    // samples it as drawing it over the screen would; the smaller levels are smooth enough that being magnified in
    // two steps moves them by less than a grey step. The sharp copy keeps what every level's weight leaves of it.
    tZQ2DBox half;
    half.Set(left, top, left + static_cast<float>(s_pLevels->GetWidth()),
             top + static_cast<float>(s_pLevels->GetHeight()));
    ZQ2D_ClearRegion(&half, 0x000000FFu, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA);
    float kept = 1.0f;
    for (int i = 1; i <= 5; ++i)
        if (w[i] != 0)
        {
            ZQ2D_SpriteScale(chain[i], &half, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFF00u | (w[i] & 0xFFu));
            kept *= 1.0f - static_cast<float>(w[i] & 0xFFu) / 255.0f;
        }
    MSScreen_CaptureFrameBuffer(s_pLevels, false, false, false);
    const uint32_t gk = static_cast<uint32_t>(0.5f + static_cast<float>(g) * kept) & 0xFFu;
    ZQ2D_SpriteScale(s_pFullFrame, &r, ZQ2D_PLOTMODULATE, gk << 24 | gk << 16 | gk << 8 | 0xFFu);
    ZQ2D_SpriteScale(s_pLevels, &r, ZQ2D_PLOTADDMODULATE, grey | 0xFFu);
    MSScreen_EnableWideScreenSquash(squash);
    s_bTargetSet = false;
}
