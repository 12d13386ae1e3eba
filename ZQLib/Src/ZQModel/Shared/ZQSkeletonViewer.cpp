// The skeleton viewer: the browser's preview of a skeleton, its drawing with labelled bones, and the modal viewer.
#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQModel/ZQSkeleton.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ZQModelViewer
{
// Nonzero draws the bone labels. DisplaySkeleton turns it on at the start and off at the end, so
// previews stay unlabelled.
long s_Names = 0;
// 0 draws parent links, 1 draws each bone's length along its own X axis, 2 draws both.
long s_Mode = 2;
// Left, top, right and bottom of the label placed for each of the first 128 bones; later labels
// are tested against them.
float s_LabelBox[128][4] = {};

// Walks outwards around the label's home position, one try per collision. From step 1 the offsets
// are (0,-1), (1,0), (-1,0), then with step 2 (0,2), (0,-2), (2,0), (-2,0). The step grows in case
// 3 only, by 1 up to 10 and by 2 after that. Cases 1 and 3 rely on the other axis having been
// zeroed by the case before.
void LabelOffset(long Collisions, float& rStep, float& rDx, float& rDy)
{
    switch (Collisions % 4)
    {
    case 1:
        rDy = -rStep;
        break;
    case 2:
        rDx = rStep;
        rDy = 0.0f;
        break;
    case 3:
        rDx = -rStep;
        rStep += rStep < 10.0f ? 1.0f : 2.0f;
        break;
    default:
        rDx = 0.0f;
        rDy = rStep;
        break;
    }
}
} // namespace ZQModelViewer

using namespace ZQModelViewer;

namespace
{
long s_PreviewAngle = 0;
constexpr float SCREEN_W = 640.0f;
constexpr float SCREEN_H = 480.0f;

// Accepts points up to one full screen beyond each edge, X from -640 to 1280 and Y from -480 to
// 960, so lines leaving the picture are still drawn. The strict form also refuses points exactly
// on a limit.
bool OnScreen(const zqvector& s, float w, bool bStrict)
{
    if (bStrict)
        return w > -1.0f && w < 0.0f && s.X > -SCREEN_W && s.X < 2.0f * SCREEN_W && s.Y > -SCREEN_H &&
               s.Y < 2.0f * SCREEN_H;
    return w >= -1.0f && w <= 0.0f && s.X >= -SCREEN_W && s.X <= 2.0f * SCREEN_W && s.Y >= -SCREEN_H &&
           s.Y <= 2.0f * SCREEN_H;
}

zqvector Origin(const msmatrix* m)
{
    return zqvector(m->m44[0][3], m->m44[1][3], m->m44[2][3], 0.0f);
}
} // namespace

// Longest side of the axis-aligned box around the bone origins; bone lengths do not count. Origins
// (0,0,0), (1,4,0) and (-2,1,1) give sides 3, 4 and 1, so 4. A single bone gives 0.
float tZQSkeleton::GetMaxBound() const
{
    if (m_NumBones <= 0)
        return 0.0f;
    zqvector lo = Origin(&m_pMatrix[0]), hi = lo;
    for (long b = 1; b < m_NumBones; ++b)
    {
        const zqvector p = Origin(&m_pMatrix[b]);
        lo = zqvector(std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z), 0.0f);
        hi = zqvector(std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z), 0.0f);
    }
    return std::max({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z});
}

void tZQSkeleton::DrawSkeleton()
{
    // Copied by value because the clip zone is cleared on the next line and put back at the end.
    tZQ2DBox saved = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    const zqfontstyle style(0xFFFFFFFFu);
    const float h = ZQFont_GetHeight(nullptr, true);
    for (long b = 0; b < m_NumBones; ++b)
    {
        const zqvector origin = Origin(&m_pMatrix[b]);
        zqvector s;
        float w = 0.0f;
        ZQCamera_WorldToScreen(&origin, &s, &w);
        // A bone whose origin is out of range loses its cross, label and lines together.
        if (!OnScreen(s, w, false))
            continue;
        ZQ2D_PlotLine(tZQ2DCoord{s.X - 5.0f, s.Y}, tZQ2DCoord{s.X + 5.0f, s.Y}, 0xFFFFFFFFu, 1.0f);
        ZQ2D_PlotLine(tZQ2DCoord{s.X, s.Y - 5.0f}, tZQ2DCoord{s.X, s.Y + 5.0f}, 0xFFFFFFFFu, 1.0f);
        if (s_Names && b < 128)
        {
            const char* pName = GetBoneName(b) != nullptr ? GetBoneName(b) : "";
            const float width = ZQFont_GetWidth(&style, pName, nullptr);
            float dx = 0.0f, dy = 0.0f, step = 1.0f;
            long collisions = 0;
            // Every move restarts the scan at bone 0, since the new place may hit a box already
            // passed; the cap of 1000 collisions ends the search in a crowded view.
            for (long i = 0; i < b && collisions < 1000;)
            {
                const float l = s.X - 0.5f * width + dx, t = s.Y + dy, r = s.X + 0.5f * width + dx, bt = s.Y + h + dy;
                const float* o = s_LabelBox[i];
                // Boxes may overlap by 3 units in height: with labels 16 high, tops at 100 and 113
                // do not collide, 100 and 112 do.
                if (o[0] < r && o[2] > l && o[3] - 3.0f > t && o[1] + 3.0f < bt)
                {
                    ++collisions;
                    LabelOffset(collisions, step, dx, dy);
                    i = 0;
                    continue;
                }
                ++i;
            }
            float* box = s_LabelBox[b];
            box[0] = s.X - 0.5f * width + dx;
            box[1] = s.Y + dy;
            box[2] = s.X + 0.5f * width + dx;
            box[3] = s.Y + h + dy;
            char text[96];
            std::snprintf(text, sizeof text, "%s (%ld)", pName, b);
            ZQFont_PlotI(nullptr, 0, 0xFFFFFF80u, text, box[0], box[1], nullptr, 1.0f, 1.0f);
        }
        if (s_Mode != 0)
        {
            // The bone runs along its local X axis: its tip is (length, 0, 0) carried into the
            // world by its matrix.
            const zqvector tip(GetLength(b), 0.0f, 0.0f, 0.0f);
            zqvector world, ts;
            float tw = 0.0f;
            ZQVector_TransformCoord(&world, &tip, &m_pMatrix[b]);
            ZQCamera_WorldToScreen(&world, &ts, &tw);
            if (OnScreen(ts, tw, true))
                ZQ2D_PlotLine(tZQ2DCoord{s.X, s.Y}, tZQ2DCoord{ts.X, ts.Y}, 0x8080FFFFu, 1.0f);
        }
        if (s_Mode != 1 && m_pParent[b] >= 0 && m_pParent[b] < m_NumBones)
        {
            const zqvector parent = Origin(&m_pMatrix[m_pParent[b]]);
            zqvector ps;
            float pw = 0.0f;
            ZQCamera_WorldToScreen(&parent, &ps, &pw);
            if (OnScreen(ps, pw, false))
                ZQ2D_PlotLine(tZQ2DCoord{s.X, s.Y}, tZQ2DCoord{ps.X, ps.Y}, 0xFF8080FFu, 1.0f);
        }
    }
    ZQ2D_SetClipZone(&saved);
}

void tZQSkeleton::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num bones:\t%ld", static_cast<long>(m_NumBones));
    // 4096 units make one turn, so 5 per call brings the camera round in about 820 calls; 4095
    // goes to 4100 and wraps to 4.
    s_PreviewAngle += 5;
    if (s_PreviewAngle > 4096)
        s_PreviewAngle -= 4096;
    const float m = GetMaxBound();
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    camera.Target = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    // The camera circles the Z axis at radius m / 0.3 and height m: a skeleton 3 units across is
    // seen from 10 units out and 3 up.
    camera.Location = zqvector(m * ZQTrig_TableSin(static_cast<int32_t>(s_PreviewAngle)) / 0.3f,
                               m * ZQTrig_TableCos(static_cast<int32_t>(s_PreviewAngle)) / 0.3f, m, 0.0f);
    // DrawSkeleton projects through the current camera, so it is set first.
    ZQCamera_SetCurrent(nullptr, &camera);
    DrawSkeleton();
}

void tZQSkeleton::DebugSelectAsset(tZQAssetDebugList& rList)
{
    rList.AddRow(tZQAssetDebug::DisplayAsset, DisplaySkeleton, this, nullptr, "Display Skeleton");
}

tZQAssetDebugList::RetType tZQSkeleton::DisplaySkeleton(void* pUserData)
{
    auto* pSkel = static_cast<tZQSkeleton*>(pUserData);
    const float m = pSkel->GetMaxBound();
    float k = 1.0f;
    zqvector lookAt(0.0f, 0.0f, 0.0f, 0.0f);
    float pitch = 0.0f, yaw = -1.5707964f, distance = m / 0.3f;
    const float pan = 0.5f * m;
    const float d0 = m / 0.3f;
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(0) : nullptr;
    const bool bSavedLink = pUser != nullptr ? pUser->GetAllowLink() : true;
    if (pUser != nullptr)
        pUser->AllowLink(false);
    s_Names = 1;
    s_Mode = 2;
    // Starts latched, so the press that opened the viewer is not taken as a command. Any press
    // latches it again until every button is up, so one press acts once.
    bool bWaiting = true;
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    zqvector position(100.0f, 0.0f, 0.0f, 0.0f);
    for (;;)
    {
        const tZQInput::tReadData* pData = tZQViewerHooks::ReadInput();
        if (pData == nullptr)
            break;
        const tZQInput::tReadData& r = *pData;
        if (!bWaiting && r.m_Pressed != 0)
        {
            bWaiting = true;
            if (r.m_Pressed & tZQInput::ACTION_BACK)
                break;
            if (r.m_Pressed & tZQInput::ACTION_WINGLLEFT)
                k = k >= 1.0f ? 0.05f : 1.0f;
            else if (r.m_Pressed & tZQInput::ACTION_BUTTON3)
                s_Names = !s_Names;
            else if (r.m_Pressed & tZQInput::ACTION_BUTTON1)
                s_Mode = (s_Mode + 1) % 3;
        }
        if (r.m_Pressed == 0)
            bWaiting = false;
        // Reset stands outside the latch and acts in every frame the button is held.
        if (r.m_Pressed & tZQInput::ACTION_BUTTON5)
        {
            lookAt = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
            pitch = 0.0f;
            yaw = -1.5707964f;
            distance = d0;
        }
        ZQModelViewer::OrbitCamera(r, k, pan, d0, true, position, lookAt, pitch, yaw, distance);
        camera.Location = position;
        camera.Target = lookAt;

        const tZQ2DBox* pClip = ZQ2D_GetClipZone();
        const float x = pClip->TopLeft.X + 32.0f;
        float y = pClip->TopLeft.Y + 32.0f;
        auto label = [&](tZQInput::tID id)
        {
            tZQInput::tPort* pPort = pInput != nullptr ? pInput->GetPort(0) : nullptr;
            const char* p = pPort != nullptr ? pPort->IDToSpriteName(id) : nullptr;
            return p != nullptr ? p : "?";
        };
        y = ZQFont_DrawString(x, y, "DPad:\t\tRotate");
        y = ZQFont_DrawString(x, y, "Stick:\t\tSlide");
        y = ZQFont_DrawString(x, y, "Wings:\t\tZoom");
        y = ZQFont_DrawString(x, y, "%s:\tPrecision movement", label(tZQInput::ID_WINGLLEFT));
        y = ZQFont_DrawString(x, y, "%s:\tReset", label(tZQInput::ID_BUTTON5));
        y = ZQFont_DrawString(x, y, "%s:\tQuit", label(tZQInput::ID_BACK));
        y = ZQFont_DrawString(x, y, "%s:\tDisplay mode", label(tZQInput::ID_BUTTON1));
        y = ZQFont_DrawString(x, y, "%s:\tToggle bone names", label(tZQInput::ID_BUTTON3));
        y += ZQFont_GetHeight(nullptr, true);
        // Indexed by s_Mode, so the order has to match its values 0 to 2.
        static const char* const s_ModeNames[3] = {"Parent links", "Matrices", "Links & Matrices"};
        y = ZQFont_DrawString(x, y, "Display mode:\t%s", s_ModeNames[s_Mode]);
        y = ZQFont_DrawString(x, y, "Precise:\t%s", k < 1.0f ? "On" : "Off");
        ZQFont_DrawString(x, y, "Bone names:\t%s", s_Names ? "On" : "Off");
        ZQCamera_SetCurrent(nullptr, &camera);
        pSkel->DrawSkeleton();
        tZQViewerHooks::EndFrame();
    }
    if (pUser != nullptr)
        pUser->AllowLink(bSavedLink);
    s_Names = 0;
    s_Mode = 2;
    return tZQAssetDebugList::RETTYPE_NONE;
}
