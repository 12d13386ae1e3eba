// The model viewer: its menus, light set-up, camera modes and frame, and its overlays and morph control.
#include "ZQModel/ZQModelViewer.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQSkeleton.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQScript/ZQScript.h"
#include "ZQTrig/ZQTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// Runs an interactive viewer for one model or one of its meshes, drawn under two adjustable lights
// with menus, bounds overlays and morph controls. DisplayModel calls Enter, then reads input and
// calls Frame until input ends or the menu mode reaches 0, and then calls Leave. Frame places the
// lights, moves the camera, picks a level of detail, applies morphing and draws. Menus hold
// pointers to the file-scope settings, so an edit made in Menu is picked up wherever Frame and its
// helpers next read that setting. The settings outlive a session, while Enter rebuilds the menus
// and the camera state from the model.
const tZQInput::tReadData* (*tZQViewerHooks::s_fnInput)() = nullptr;
void (*tZQViewerHooks::s_fnEndFrame)() = nullptr;

// A hook replaces the device read completely. Without one the data comes from user 0, and a null
// result, from a missing input system or a missing user, ends the loop in DisplayModel.
const tZQInput::tReadData* tZQViewerHooks::ReadInput()
{
    if (s_fnInput != nullptr)
        return s_fnInput();
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(0) : nullptr;
    return pUser != nullptr ? pUser->ReadInput() : nullptr;
}

// The hook runs before ZQScreen_Ready and does not replace it.
void tZQViewerHooks::EndFrame()
{
    if (s_fnEndFrame != nullptr)
        s_fnEndFrame();
    ZQScreen_Ready();
}

namespace ZQModelViewer
{
// s_MenuMode is 0 to close the viewer, 1 to show the menu without editing, and 2 to edit it.
// s_CameraMode is 0 for the orbit, 1 for the free camera, and 2 or 3 to follow a light.
long s_MenuMode = 1, s_CameraMode = 0, s_Precise = 0, s_FixedLOD = 0, s_CurrentLOD = 0;
long s_DrawSphere = 0, s_DrawBox = 1, s_DrawPivot = 0, s_DrawBoxes = 0;
long s_MorphMode = 0, s_MorphSpeed = 10, s_MorphTarget = 0, s_MorphValue = 0;
long s_DisplayAll = 0, s_DisplayNum = 1, s_Profile = 0, s_LightMode = 0, s_Screenshot = 0, s_Reset = 0;
// Counts down from 20 while input is held. 20 means the next press is fresh, and 0 means the press
// has lasted long enough to repeat.
long s_pdebug_Debounce = 0;
// Null when the whole model is shown. DisplayMesh sets it around its call to DisplayModel, so
// Enter and Frame both see the mesh.
void* s_pMesh = nullptr;
// Elements 0 to 2 are red, green and blue, and element 3 is the global multiplier in 256ths, so
// 256 stands for 1.0.
long s_AmbientCol[4] = {};
tLight s_Light[2] = {};
long s_LightNumber = 0;
// The text cursor shared by Menu and MorphDebug: titles start at s_TextX1 and values at s_TextX2.
// s_MaxX gathers the right edge of the widest title, which sets the value column at the next call
// of Menu.
float s_TextX1 = 0.0f, s_TextX2 = 0.0f, s_TextY = 0.0f, s_MaxX = 0.0f;
long g_Prims = 0, g_MeshPolys = 0, g_RenderPolys = 0, g_Degens = 0;
tMenu s_Menu, s_LightMenu, s_ProfileMenu;

namespace
{
using tInput = tZQInput;

// Overlay settings.
long s_Sphere = 10;
float s_MinAlpha = 0.0f;
float s_MaxAlpha = 200.0f;
constexpr uint32_t AXIS_COLOURS[3] = {0xDC1414FFu, 0x14DC14FFu, 0x1414DCFFu};

// Morph control.
long s_MorphDirection = 1;
// One weight for each delta target. MorphDebug limits its target count to 32 to stay inside this
// array.
float s_MorphWeights[32] = {};
// The target whose weight s_MorphValue currently mirrors. When it differs from s_MorphTarget, the
// value must be reloaded from the new target's weight first.
long s_MorphShown = 0;
// Latched by a stick flick so that one push changes the target by one step. It clears when the
// stick is back within 0.5 of centre and no button is pressed.
bool s_bFlicked = false;

// Camera and frame state of the open viewer.
struct tCamera
{
    zqvector Position, LookAt;
    float Pitch = 0.0f, Yaw = 0.0f;
    long IPitch = 0, IYaw = 0;
    float Distance = 0.0f;
};
// State of the open viewer, filled by Enter. Start is the camera to return to on a reset, Now is
// the live one, and D0, Max and Speed scale the movement to the model's size.
struct tView
{
    long OldMode = 0;
    zqcamera Camera;
    tCamera Start, Now;
    float D0 = 0.0f, Max = 0.0f, Speed = 0.0f, LightDist = 0.0f;
    tZQCullBox Box;
    tZQCullSphere Sphere;
    zqvector Centre;
    bool bSavedLink = true;
    bool bScreenshotHeld = false;
    zqvector U0;
};
tView s_View;

float A(const tZQInput::tReadData& r, long index)
{
    return r.m_AnalogueValues[index];
}

tZQModel::tMesh* Mesh()
{
    return static_cast<tZQModel::tMesh*>(s_pMesh);
}

// Parallel inputs give a zero vector, so the cameras limit their pitch short of straight up or
// down, where the side vector would vanish.
zqvector Cross(const zqvector& a, const zqvector& b)
{
    return zqvector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0.0f);
}

// A zero vector comes back as zero instead of dividing by zero, and CreateLight tests for that
// result.
zqvector Normalised(const zqvector& v)
{
    const float l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    return l > 0.0f ? zqvector(v.X / l, v.Y / l, v.Z / l, 0.0f) : zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Adds b scaled by s, so a scale of -1 gives a minus b.
zqvector Add(const zqvector& a, const zqvector& b, float s = 1.0f)
{
    return zqvector(a.X + b.X * s, a.Y + b.Y * s, a.Z + b.Z * s, 0.0f);
}

// The bind pose of level 0's skeleton: R x inverse(root) x each bone's bind matrix.
void BindPose(tZQModel* pModel, std::vector<msmatrix>& rStack)
{
    // An empty stack tells the caller that there is no level or no skeleton.
    rStack.clear();
    tZQModel::tLOD* pLOD = pModel->GetNumLODs() > 0 ? pModel->GetLOD(0) : nullptr;
    tZQSkeleton* pSkel = pLOD != nullptr ? pLOD->GetSkel() : nullptr;
    if (pSkel == nullptr)
        return;
    msmatrix r, root, invRoot, rInv;
    // Angles are in units of 4096 to a turn, so -1024 is a quarter turn backwards.
    ZQMatrix_CreateIR(&r, 0, -1024, -1024);
    // The root is the first matrix of the loaded stack, or unity if the model has none.
    // Multiplying by its inverse cancels the root's own placement, so that only the fixed rotation
    // r and the bone's matrix remain.
    root = pModel->GetLoadedStack() != nullptr && pModel->GetLoadedStackSize() > 0 ? pModel->GetLoadedStack()[0]
                                                                                   : *ZQMatrix_GetUnity();
    invRoot = *ZQMatrix_GetUnity();
    ZQMatrix_Invert(&invRoot, &root);
    ZQMatrix_Multiply(&rInv, &r, &invRoot);
    rStack.resize(static_cast<size_t>(pSkel->GetNumBones()));
    for (long b = 0; b < pSkel->GetNumBones(); ++b)
        ZQMatrix_Multiply(&rStack[static_cast<size_t>(b)], &rInv, pSkel->GetBone(b));
}

// Builds the pose afresh on each call, and a model without a skeleton is drawn with the unity
// matrix. A null pMesh is what the callers pass when no single mesh is selected.
void Plot(tZQModel* pModel, long Lod, tZQModel::tMesh* pMesh)
{
    std::vector<msmatrix> stack;
    BindPose(pModel, stack);
    pModel->PlotModel(stack.empty() ? ZQMatrix_GetUnity() : stack.data(), Lod, pMesh);
}

// Draws one row and moves the cursor down by a line. Only the title counts towards s_MaxX, because
// the value column has to clear the widest title.
void DrawString(const char* pStr1, const char* pStr2, const zqfontstyle* pStyle)
{
    if (const tZQ2DBox* pBox = ZQFont_Plot(pStyle, 640.0f, s_TextX1, s_TextY, pStr1, true, nullptr))
        s_MaxX = std::max(s_MaxX, pBox->BotRight.X);
    ZQFont_Plot(pStyle, 640.0f, s_TextX2, s_TextY, pStr2, true, nullptr);
    s_TextY += ZQFont_GetHeight(nullptr, true);
}

// Hidden options take up no row, so the rows below them close up. The highlight colour is used
// only while editing, in menu mode 2.
void DrawMenu(tMenu* pMenu)
{
    char value[64];
    for (long i = 0; i < pMenu->MaxOption; ++i)
    {
        const tMenuOption& o = pMenu->Option[i];
        if (!OptionVisible(o))
            continue;
        zqfontstyle style(0xFFFFFF80u);
        if (s_MenuMode == 2)
            style = zqfontstyle(i == pMenu->CurrentOption ? 0xFFFF00FFu : 0xFFFFFFFFu, 0x00000080u);
        OptionValueText(o, value, sizeof value);
        DrawString(o.pTitle, value, &style);
    }
}

// The light page wins if both flags are set. The main menu's entries open a page by stepping its
// flag from 0 to 1, and the page's "Back" entry wraps the same flag from 1 to 0.
tMenu* CurrentPage()
{
    return s_LightMode ? &s_LightMenu : s_Profile ? &s_ProfileMenu : &s_Menu;
}

// Moves the highlighted setting by Delta and keeps it within 0 to NumSelections - 1. For a list of
// four at 3, a step of 1 gives 0 with Wrap and stays at 3 without it.
void Step(tMenu* pMenu, long Delta)
{
    tMenuOption& o = pMenu->Option[pMenu->CurrentOption];
    if (o.pVar == nullptr || o.NumSelections <= 0)
        return;
    long v = *o.pVar + Delta;
    if (v >= o.NumSelections)
        v = o.Wrap ? 0 : o.NumSelections - 1;
    else if (v < 0)
        v = o.Wrap ? o.NumSelections - 1 : 0;
    *o.pVar = v;
}

void MoveHighlight(tMenu* pMenu, long Delta)
{
    if (pMenu->MaxOption <= 0)
        return;
    long i = pMenu->CurrentOption;
    // Tries each option at most once, so a page with nothing visible leaves the highlight where it
    // was.
    for (long n = 0; n < pMenu->MaxOption; ++n)
    {
        // MaxOption is added before the remainder so that a step up from the top stays
        // non-negative: with 25 options, (0 - 1 + 25) % 25 is 24.
        i = (i + Delta + pMenu->MaxOption) % pMenu->MaxOption;
        if (OptionVisible(pMenu->Option[i]))
        {
            pMenu->CurrentOption = i;
            return;
        }
    }
}

// Overrides the default lights from an optional script of key and value pairs. Keys that match
// nothing are skipped along with their value.
void LoadLightsFile()
{
    // The open only tests whether the file exists, so a missing file leaves the defaults without a
    // script load being tried. The handle is closed before the script system loads the file by its
    // own name.
    const unsigned long handle = ZQFile_Open("lights.txt");
    if (handle == 0)
        return;
    ZQFile_Close(handle);
    if (ZQScript_Load("lights") <= 0)
        return;
    struct tKey
    {
        // Compare is the number of leading characters that must match, ignoring case. The first
        // matching row wins.
        const char* pKey;
        size_t Compare;
        long* pTarget;
        int Kind; // 0 plain, 1 multiplier, 2 colour in 256ths
    };
    const tKey keys[] = {
        {"ambientr", 8, &s_AmbientCol[0], 0},         {"ambientg", 8, &s_AmbientCol[1], 0},
        {"ambientb", 8, &s_AmbientCol[2], 0},         {"lightmult", 8, &s_AmbientCol[3], 1},
        {"light1r", 7, &s_Light[0].Col[0], 2},        {"light1g", 7, &s_Light[0].Col[1], 2},
        {"light1b", 7, &s_Light[0].Col[2], 2},        {"light2r", 7, &s_Light[1].Col[0], 2},
        {"light2g", 7, &s_Light[1].Col[1], 2},        {"light2b", 7, &s_Light[1].Col[2], 2},
        {"light1angle", 9, &s_Light[0].Angle, 0},     {"light2angle", 9, &s_Light[1].Angle, 0},
        {"light1height", 9, &s_Light[0].Height, 0},   {"light2height", 9, &s_Light[1].Height, 0},
    };
    for (;;)
    {
        const char* pKey = ZQScript_Parse();
        if (pKey == nullptr)
            break;
        const char* pValue = ZQScript_Parse();
        // A key left without its value at the end of the file changes nothing.
        if (pValue == nullptr)
            break;
        for (const tKey& k : keys)
        {
            // Compared on their first characters only: "light1angle" and "light1height" differ within 9.
            if (strncasecmp(pKey, k.pKey, k.Compare) != 0)
                continue;
            // The multiplier is stored in 256ths and capped at 511, so 1.0 becomes 256 and 2.0
            // becomes 511.
            if (k.Kind == 1)
                *k.pTarget = std::min(511L, static_cast<long>(256.0 * std::atof(pValue)));
            else if (k.Kind == 2)
                *k.pTarget = std::atol(pValue) * 100 / 256;
            else
                *k.pTarget = std::atol(pValue);
            break;
        }
    }
}

void ResetCamera()
{
    const float lightDist = s_View.LightDist;
    s_View.Now = s_View.Start;
    s_View.LightDist = lightDist;
}

// Advances the live camera by one frame. k scales the input down to a twentieth in precise mode,
// and turning works only in menu mode 1, because the direction buttons drive the menu in mode 2.
void MoveCamera(const tZQInput::tReadData& r, float k, tZQLight::tLightInfo** ppLights, long NumLights)
{
    tCamera& c = s_View.Now;
    const float speed = s_View.Speed;
    const bool bTurn = s_MenuMode == 1;
    switch (s_CameraMode)
    {
    case 0:
        OrbitCamera(r, k, speed, s_View.D0, bTurn, c.Position, c.LookAt, c.Pitch, c.Yaw, c.Distance);
        break;
    case 1:
    {
        float turnX = 0.0f, turnY = 0.0f;
        if (bTurn)
        {
            // The turn is in 4096ths and loses its fraction when applied. A full press moves 20
            // units a frame, or 1 in precise mode, where a lighter press adds nothing.
            turnX = k * 20.0f * (A(r, tInput::INDEX_UP) - A(r, tInput::INDEX_DOWN));
            turnY = k * 20.0f * (A(r, tInput::INDEX_LEFT) - A(r, tInput::INDEX_RIGHT));
        }
        const float strafe = k * 0.2f * r.m_XOffset * speed;
        const float rise = k * 0.2f * -r.m_YOffset * speed;
        const float forward = k * speed * (A(r, tInput::INDEX_BUTTON3) - A(r, tInput::INDEX_BUTTON4));
        msmatrix yaw, pitch, ahead, yp, m;
        ZQMatrix_CreateIR(&yaw, 0, 0, static_cast<int32_t>(c.IYaw));
        ZQMatrix_CreateIR(&pitch, static_cast<int32_t>(c.IPitch), 0, 0);
        // A point 100 units along Y is carried through yaw and pitch. Its translation is the
        // offset to the look-at point, and dividing by 100 gives the unit forward direction.
        ZQMatrix_CreateIT(&ahead, 0.0f, 100.0f, 0.0f);
        ZQMatrix_Multiply(&yp, &yaw, &pitch);
        ZQMatrix_Multiply(&m, &yp, &ahead);
        const zqvector t(m.m44[0][3], m.m44[1][3], m.m44[2][3], 0.0f);
        const zqvector f(t.X / 100.0f, t.Y / 100.0f, t.Z / 100.0f, 0.0f);
        // U0 has length 0.1, so side and up2 are at most that long and scale strafe and rise down
        // tenfold. With f = (0, 1, 0), side is (0.1, 0, 0) and up2 is (0, 0, -0.1), which is why
        // rise uses the negated stick value.
        const zqvector side = Cross(f, s_View.U0);
        const zqvector up2 = Cross(f, side);
        c.Position = Add(Add(Add(c.Position, f, forward), side, strafe), up2, rise);
        // 979 units is about 86 degrees, which keeps the view off the vertical, where side would
        // be zero.
        c.IPitch = std::clamp(c.IPitch - static_cast<long>(turnX), -979L, 979L);
        c.IYaw += static_cast<long>(turnY);
        // t was taken before this frame's turn, so the new angles show in the view from the next
        // frame.
        c.LookAt = Add(c.Position, t);
        break;
    }
    default:
    {
        // Modes 2 and 3 map to entries 0 and 1 of the lights found this frame. If that light was
        // not found, the camera stays where it is.
        const long i = s_CameraMode - 2;
        if (i >= NumLights || ppLights[i] == nullptr || ppLights[i]->m_pLight == nullptr)
            break;
        const zqvector pos = ppLights[i]->m_pLight->GetPosition();
        // The direction runs from the light towards the world origin, not towards the model's
        // centre.
        const zqvector n = Normalised(zqvector(-pos.X, -pos.Y, -pos.Z, 0.0f));
        // The same offset goes into position and target, so LightDist slides both along the
        // light's line and leaves the gap between them at Distance.
        const zqvector offset(n.X * s_View.LightDist, n.Y * s_View.LightDist, n.Z * s_View.LightDist, 0.0f);
        c.Position = Add(Add(s_View.Centre, n, c.Distance), offset);
        c.LookAt = Add(s_View.Centre, offset);
        s_View.LightDist +=
            k * 0.3f * s_View.Speed * (A(r, tInput::INDEX_WINGLEFT) - A(r, tInput::INDEX_WINGRIGHT));
        break;
    }
    }
}

// Takes screen positions and subtracts the current 2D origin, because the line is plotted relative
// to it.
void DrawLine(const zqvector* pStart, const zqvector* pEnd, uint32_t Col, uint32_t Col2)
{
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    const tZQ2DCoordColZ a{pStart->X - pOrigin->X, pStart->Y - pOrigin->Y, pStart->Z, Col};
    const tZQ2DCoordColZ b{pEnd->X - pOrigin->X, pEnd->Y - pOrigin->Y, pEnd->Z, Col2};
    ZQ2D_PlotLine(&a, &b, ZQ2D_PLOTMODULATE);
}

// Draws only the first and last fifth of an edge, which marks the corners and leaves the middle
// open. On an edge 10 long, that is 0 to 2 and 8 to 10. Each piece is tested on its own, so losing
// one end off screen does not drop the other.
void DrawEdge(const zqvector* P1, const zqvector* P2, const msmatrix* pObjMatrix, uint32_t Col)
{
    const zqvector d((P2->X - P1->X) * 0.2f, (P2->Y - P1->Y) * 0.2f, (P2->Z - P1->Z) * 0.2f, 0.0f);
    const zqvector a1 = *P1, a2 = Add(*P1, d), b1 = Add(*P2, d, -1.0f), b2 = *P2;
    zqvector s1, s2;
    float z;
    if (Transform(pObjMatrix, &a1, &s1, &z) && Transform(pObjMatrix, &a2, &s2, &z))
        DrawLine(&s1, &s2, Col, Col);
    if (Transform(pObjMatrix, &b1, &s1, &z) && Transform(pObjMatrix, &b2, &s2, &z))
        DrawLine(&s1, &s2, Col, Col);
}

void SnapshotOrMenu(tZQModel* pModel, const tZQInput::tReadData& rInput)
{
    Menu(pModel, rInput);
}
} // namespace

// ---- The orbit camera -----------------------------------------------------------------------------------------

void OrbitCamera(const tZQInput::tReadData& r, float k, float Speed, float D0, bool bTurn, zqvector& rPosition,
                 zqvector& rLookAt, float& rPitch, float& rYaw, float& rDistance)
{
    const zqvector u0(0.0f, 0.0f, 0.1f, 0.0f);
    const float strafe = k * 0.05f * r.m_XOffset * Speed;
    const float rise = k * 0.05f * -r.m_YOffset * Speed;
    const zqvector d = Normalised(Add(rLookAt, rPosition, -1.0f));
    const zqvector side = Normalised(Cross(d, u0));
    // This vector points down the screen: with d along Y, side is along X and up2 along -Z. The
    // negated stick value in rise turns that back into upward movement.
    const zqvector up2 = Cross(d, side);
    rLookAt = Add(Add(rLookAt, up2, rise), side, strafe);
    float z = k * 0.3f * Speed * (A(r, tInput::INDEX_WINGLEFT) - A(r, tInput::INDEX_WINGRIGHT));
    // Close to the target, zooming slows down. Zooming out at 0.07 of D0 runs at (0.07 - 0.04) /
    // 0.06, half speed, and zooming in at 0.075 of D0 at (0.075 - 0.05) / 0.05, also half. Both
    // factors reach 1 at 0.1 of D0, so the speed does not jump there.
    if (rDistance < 0.1f * D0)
    {
        if (z >= 0.0f)
            z = z * (rDistance - 0.04f * D0) / (0.06f * D0);
        else
        {
            z = z * (rDistance - 0.05f * D0) / (0.05f * D0);
            // Near the inner limit the distance is held and the look-at point is pushed forward
            // instead, so the camera can travel on through the model. z is negative here, hence -z
            // moves along d.
            if (rDistance < 0.06f * D0)
            {
                rLookAt = Add(rLookAt, d, -z);
                z = 0.0f;
            }
        }
    }
    rDistance += z;
    if (bTurn)
    {
        // The limit is 0.48 of pi, about 86.4 degrees, which keeps d from lining up with u0 and
        // making side zero.
        rPitch = std::clamp(rPitch + k * (A(r, tInput::INDEX_DOWN) - A(r, tInput::INDEX_UP)) / 20.0f, -1.5079645f,
                            1.5079645f);
        rYaw += k * (A(r, tInput::INDEX_RIGHT) - A(r, tInput::INDEX_LEFT)) / 20.0f;
        constexpr float TWO_PI = 6.2831855f;
        // Yaw is brought back into one turn by a single addition or subtraction, so a long spin
        // does not wear away its precision.
        if (rYaw < 0.0f)
            rYaw += TWO_PI;
        else if (rYaw >= TWO_PI)
            rYaw -= TWO_PI;
    }
    msmatrix m;
    // 651.8986 is 4096 divided by two pi and turns radians into matrix angle units: a quarter turn
    // of 1.5708 becomes about 1024.
    ZQMatrix_CreateIR(&m, 0, static_cast<int32_t>(651.8986f * rPitch), static_cast<int32_t>(651.8986f * rYaw));
    const zqvector out(rDistance, 0.0f, 0.0f, 0.0f);
    zqvector p;
    ZQVector_TransformCoord(&p, &out, &m);
    rPosition = Add(p, rLookAt);
}

// ---- Menus -----------------------------------------------------------------------------------------------------

void MenuReset(tMenu* pMenu)
{
    std::memset(pMenu, 0, sizeof *pMenu);
}

// Writes into the slot that MenuAddItem has not yet counted, so an option's choices must be added
// before the option itself. Choices beyond the eighth are dropped.
void MenuAddSelection(tMenu* pMenu, const char* pString)
{
    tMenuOption& o = pMenu->Option[pMenu->MaxOption];
    if (o.NumSelections < 8)
        o.pItem[o.NumSelections++] = pString;
}

// Completes the pending slot and moves on to the next. The option keeps pVar and the title as
// pointers, so both must outlive the menu, and it copies the visibility rule in force at this
// moment.
void MenuAddItem(tMenu* pMenu, const char* pString, long* pVar, bool Wrap)
{
    tMenuOption& o = pMenu->Option[pMenu->MaxOption];
    o.pTitle = pString;
    o.pVar = pVar;
    o.Slider = 0;
    o.Wrap = Wrap;
    o.pVisibility = pMenu->pVisibility;
    o.Compare = pMenu->Compare;
    // The count stops at 47, after which further items reuse the last slot instead of running on.
    if (pMenu->MaxOption < 47)
        ++pMenu->MaxOption;
}

void MenuAddSlider(tMenu* pMenu, const char* pString, long* pVar, long Max, float MaxFloat, bool Wrap)
{
    // The reference is taken before MenuAddItem advances MaxOption, so it still names the same
    // slot afterwards.
    tMenuOption& o = pMenu->Option[pMenu->MaxOption];
    o.NumSelections = Max;
    o.MaxFloat = MaxFloat;
    MenuAddItem(pMenu, pString, pVar, Wrap);
    // Set after MenuAddItem, because that call clears the flag.
    o.Slider = 1;
}

// The rule applies to each item added from here on until it is replaced. A null pVariable makes
// the following items visible unconditionally.
void MenuAddVisibility(tMenu* pMenu, long* pVariable, long Value)
{
    pMenu->pVisibility = pVariable;
    pMenu->Compare = Value;
}

bool OptionVisible(const tMenuOption& rOption)
{
    return rOption.pVisibility == nullptr || *rOption.pVisibility == rOption.Compare;
}

// Lists show the chosen text, or nothing if the value is out of range. Sliders show the raw
// number, or a scaled one if MaxFloat is set: 255 on a 256-step slider with a maximum of 1.0 shows
// as 1.00000.
void OptionValueText(const tMenuOption& rOption, char* pBuffer, long Size)
{
    const long v = rOption.pVar != nullptr ? *rOption.pVar : 0;
    if (rOption.Slider)
    {
        // More than one step is required because the scale divides by NumSelections - 1.
        if (rOption.MaxFloat > 0.0f && rOption.NumSelections > 1)
            std::snprintf(pBuffer, static_cast<size_t>(Size), "%.5f",
                          static_cast<double>(static_cast<float>(v) * rOption.MaxFloat /
                                              static_cast<float>(rOption.NumSelections - 1)));
        else
            std::snprintf(pBuffer, static_cast<size_t>(Size), "%ld", v);
    }
    else
        std::snprintf(pBuffer, static_cast<size_t>(Size), "%s",
                      v >= 0 && v < rOption.NumSelections && rOption.pItem[v] != nullptr ? rOption.pItem[v] : "");
}

static void CreateMenu(tZQModel* pModel)
{
    tMenu* m = &s_Menu;
    MenuReset(m);
    static const long s_One = 1;
    // Static because the options keep pointers to these flags for their visibility test after this
    // function has returned. They are worked out again for each model opened.
    static long s_MultiLOD, s_MultiMesh, s_HasMorph;
    s_MultiLOD = pModel->GetNumLODs() > 1;
    s_MultiMesh = pModel->GetNumMeshes(0) > 1;
    s_HasMorph = pModel->GetNumMorphTargets() > 0;
    (void)s_One;
    const char* onOff[2] = {"Off", "On"};
    // Adds the two choices before the item, as the pending slot requires.
    auto list2 = [&](const char* pTitle, long* pVar, const char* a, const char* b)
    {
        MenuAddSelection(m, a);
        MenuAddSelection(m, b);
        MenuAddItem(m, pTitle, pVar, true);
    };
    for (const char* p : {"MAX", "Alternate", "Light 1", "Light 2"})
        MenuAddSelection(m, p);
    MenuAddItem(m, "Camera Mode:", &s_CameraMode, true);
    list2("Precise:", &s_Precise, onOff[0], onOff[1]);
    MenuAddVisibility(m, &s_MultiLOD, 1);
    list2("Fixed LOD:", &s_FixedLOD, onOff[0], onOff[1]);
    // The slider runs from 0 to the level count minus 1. Moving it in Menu also switches on the
    // fixed level.
    MenuAddSlider(m, "LOD:", &s_CurrentLOD, pModel->GetNumLODs(), 0.0f, false);
    MenuAddVisibility(m, nullptr, 0);
    list2("Bounding Sphere:", &s_DrawSphere, onOff[0], onOff[1]);
    list2("Bounding Box:", &s_DrawBox, onOff[0], onOff[1]);
    list2("Pivot:", &s_DrawPivot, onOff[0], onOff[1]);
    MenuAddVisibility(m, &s_MultiMesh, 1);
    list2("Mesh bounds:", &s_DrawBoxes, onOff[0], onOff[1]);
    MenuAddVisibility(m, &s_HasMorph, 1);
    list2("Morph Mode:", &s_MorphMode, "Auto", "Manual");
    MenuAddSlider(m, "Morph Speed:", &s_MorphSpeed, 256, 0.0f, false);
    MenuAddSlider(m, "Morph Target:", &s_MorphTarget, 256, 0.0f, false);
    MenuAddSlider(m, "Morph Value:", &s_MorphValue, 256, 1.0f, false);
    MenuAddVisibility(m, nullptr, 0);
    list2("Display all", &s_DisplayAll, onOff[0], onOff[1]);
    list2("Profile", &s_Profile, "...", "...");
    list2("Set Lights", &s_LightMode, "...", "...");
    list2("Screenshot", &s_Screenshot, "...", "...");
}

static void CreateLightMenu()
{
    tMenu* m = &s_LightMenu;
    MenuReset(m);
    MenuAddSlider(m, "Ambient R:", &s_AmbientCol[0], 256, 0.0f, false);
    MenuAddSlider(m, "Ambient G:", &s_AmbientCol[1], 256, 0.0f, false);
    MenuAddSlider(m, "Ambient B:", &s_AmbientCol[2], 256, 0.0f, false);
    MenuAddSlider(m, "Light Number:", &s_LightNumber, 2, 0.0f, true);
    static long s_Numbers[2] = {0, 1};
    for (long i = 0; i < 2; ++i)
    {
        tLight& l = s_Light[i];
        // Both lights add the same set of rows, and the rows of light i show only while
        // s_LightNumber equals i.
        MenuAddVisibility(m, &s_LightNumber, s_Numbers[i]);
        MenuAddSelection(m, "Directional");
        MenuAddSelection(m, "Positional");
        MenuAddSelection(m, "Spot");
        MenuAddItem(m, "Light Type:", &l.Type, true);
        MenuAddSlider(m, "Light R:", &l.Col[0], 1000, 10.0f, false);
        MenuAddSlider(m, "Light G:", &l.Col[1], 1000, 10.0f, false);
        MenuAddSlider(m, "Light B:", &l.Col[2], 1000, 10.0f, false);
        MenuAddSlider(m, "Light Angle:", &l.Angle, 360, 0.0f, false);
        MenuAddSlider(m, "Light Height:", &l.Height, 180, 0.0f, false);
        MenuAddSlider(m, "Light Radius:", &l.Radius, 2000, 0.0f, false);
        MenuAddSlider(m, "Light Attenuation:", &l.Attenuation, 100, 0.001f, false);
        MenuAddSlider(m, "Light Spot Cut Off:", &l.CutOff, 360, 90.0f, false);
        MenuAddSlider(m, "Light Spot Exponent:", &l.SpotExponent, 1000, 1.0f, false);
    }
    MenuAddVisibility(m, nullptr, 0);
    MenuAddSelection(m, "...");
    MenuAddSelection(m, "...");
    MenuAddItem(m, "Back", &s_LightMode, true);
}

// The slider sets how many times Frame draws the model, which raises the load being measured.
static void CreateProfileMenu()
{
    tMenu* m = &s_ProfileMenu;
    MenuReset(m);
    MenuAddSlider(m, "Display number:", &s_DisplayNum, 1024, 0.0f, false);
    MenuAddSelection(m, "...");
    MenuAddSelection(m, "...");
    MenuAddItem(m, "Back", &s_Profile, true);
}

// The order matters: the built-in light values are written first so that the optional file can
// replace them. Edits to these values from an earlier session are overwritten each time the viewer
// opens.
void MenuInit(tZQModel* pModel)
{
    CreateMenu(pModel);
    CreateLightMenu();
    CreateProfileMenu();
    tZQLight::GetGlobalAmbient(s_AmbientCol[0], s_AmbientCol[1], s_AmbientCol[2]);
    // Stored in 256ths, which Menu divides out again when it sets the multiplier.
    s_AmbientCol[3] = static_cast<long>(256.0f * tZQLight::GetGlobalMultiplier());
    s_Light[0].Col[0] = 192, s_Light[0].Col[1] = 192, s_Light[0].Col[2] = 128;
    s_Light[0].Angle = 0, s_Light[0].Height = 25;
    s_Light[1].Col[0] = 192, s_Light[1].Col[1] = 128, s_Light[1].Col[2] = 128;
    s_Light[1].Angle = 128, s_Light[1].Height = 45;
    LoadLightsFile();
}

// Carries the menu's integer settings over to the two default lights, and runs every frame so that
// edits show at once. A light that is not found is skipped.
void CreateLight()
{
    tZQLight* lights[2] = {tZQLight::Find("//Corvane/Lights/Default01"), tZQLight::Find("//Corvane/Lights/Default02")};
    tZQLight::ClearLights();
    for (int i = 0; i < 2; ++i)
    {
        const tLight& l = s_Light[i];
        // Degrees become 4096ths of a turn with the fraction dropped: 90 gives 1024, and 25 gives
        // 284.
        const long a = l.Angle * 4096 / 360;
        const long h = l.Height * 4096 / 360;
        // A directional light is placed 100 units out, as only its direction matters, while the
        // other types use the radius. The sign is negative, so the light lies opposite to the
        // direction given by the angles.
        const float d = l.Type == tZQLight::DIRECTION ? -100.0f : -static_cast<float>(l.Radius);
        const zqvector pos(d * ZQTrig_TableSin(a) * ZQTrig_TableSin(h), d * ZQTrig_TableCos(a) * ZQTrig_TableSin(h),
                           d * ZQTrig_TableCos(h), 0.0f);
        if (lights[i] == nullptr)
            continue;
        tZQLight& light = *lights[i];
        light.SetAmbient(0.2f, 0.2f, 0.2f);
        // Colours are held in hundredths and may exceed full strength: 192 becomes 1.92.
        light.SetDiffuse(static_cast<float>(l.Col[0]) / 100.0f, static_cast<float>(l.Col[1]) / 100.0f,
                         static_cast<float>(l.Col[2]) / 100.0f);
        light.SetSpecular(0.8f, 0.8f, 0.8f);
        light.SetType(static_cast<tZQLight::tLightType>(l.Type));
        light.SetShadowType(static_cast<tZQLight::tLightType>(l.Type));
        light.SetCastShadows(false);
        light.SetPosition(pos);
        // A light at the origin has no direction to point in: it keeps looking down.
        const zqvector dir = Normalised(zqvector(-pos.X, -pos.Y, -pos.Z, 0.0f));
        light.SetDirection(dir.X == 0.0f && dir.Y == 0.0f && dir.Z == 0.0f ? zqvector(0, 0, -1, 0) : dir);
        // A setting of 50 gives 0.0005.
        light.SetQuadraticAttenuation(static_cast<float>(l.Attenuation) / 100000.0f);
        // 360 steps cover a quarter turn of 1024 units, so a setting of 180 gives 512, or 45
        // degrees.
        light.SetSpotCutOff(static_cast<int32_t>(l.CutOff * 1024 / 360));
        light.SetSpotExponent(static_cast<float>(l.SpotExponent) / 1000.0f);
        light.Plot();
    }
}

// Handles one frame of menu input, draws the current page and sends the ambient settings to the
// lights. Fresh presses act once, and a held left or right repeats after a delay.
void Menu(tZQModel* pModel, const tZQInput::tReadData& rInput)
{
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    s_TextX1 = screen.TopLeft.X + 32.0f;
    s_TextY = screen.TopLeft.Y + 32.0f;
    // The value column is placed 16 units past the widest title drawn since the last call, so a
    // change in the titles shows in the layout one frame later.
    s_TextX2 = 16.0f + s_MaxX;
    s_MaxX = 0.0f;
    const uint32_t pressed = rInput.m_Pressed;

    // Screenshot mode returns before any text is drawn, and Frame leaves out its overlays too, so
    // the picture holds the models alone.
    if (s_Screenshot)
    {
        s_MenuMode = 1;
        // The debounce counter was left below 20 by the press that entered this mode and is not
        // touched here. The same press of back therefore does not also close the menu.
        if (pressed & tInput::ACTION_BACK)
        {
            s_Screenshot = 0;
            s_MenuMode = 2;
        }
        else if (pressed & tInput::ACTION_SELECT)
        {
            // The held flag limits a long press to one picture. It clears on a frame with neither
            // back nor select pressed.
            if (!s_View.bScreenshotHeld)
                ZQScreen_SnapShot();
            s_View.bScreenshotHeld = true;
        }
        else
            s_View.bScreenshotHeld = false;
        return;
    }

    tMenu* pPage = CurrentPage();
    // Kept so that a change to the level made by this frame's input can be noticed below.
    const long lodBefore = s_CurrentLOD;
    // The counter is 20 only if nothing was pressed on the frame before, so this block runs once
    // per press. The four shortcuts work in menu modes 1 and 2 alike.
    if (s_pdebug_Debounce == 20 && pressed != 0)
    {
        if (pressed & tInput::ACTION_BUTTON6)
            s_MorphMode = !s_MorphMode;
        else if (pressed & tInput::ACTION_BUTTON5)
            s_Reset = 1;
        else if (pressed & tInput::ACTION_WINGLLEFT)
            s_Precise = !s_Precise;
        else if (pressed & tInput::ACTION_WINGLRIGHT)
            s_FixedLOD = !s_FixedLOD;
        if (s_MenuMode == 2)
        {
            if (pressed & tInput::ACTION_BACK)
            {
                // Back leaves a sub-page for the main menu first, and only from the main menu does
                // it end editing.
                if (pPage == &s_Menu)
                    s_MenuMode = 1;
                else
                    s_LightMode = s_Profile = s_Screenshot = 0;
            }
            else if (pressed & tInput::ACTION_UP)
                MoveHighlight(pPage, -1);
            else if (pressed & tInput::ACTION_DOWN)
                MoveHighlight(pPage, 1);
            else if (pressed & (tInput::ACTION_SELECT | tInput::ACTION_RIGHT))
                Step(pPage, 1);
            else if (pressed & tInput::ACTION_LEFT)
                Step(pPage, -1);
        }
        else if (s_MenuMode == 1)
        {
            // Mode 0 makes the next Frame return false, which ends the loop. The current frame is
            // still drawn to its end.
            if (pressed & tInput::ACTION_BACK)
                s_MenuMode = 0;
            else if (pressed & tInput::ACTION_SELECT)
                s_MenuMode = 2;
        }
    }
    // Reached on the 21st frame of a held press. The change grows with the square of the pressure:
    // 1.0 moves 5 a frame, 0.5 moves 1 and 0.4 moves nothing. Repeats stop at the ends even for
    // options that wrap on single steps.
    if (s_pdebug_Debounce == 0 && s_MenuMode == 2)
    {
        tMenuOption& o = pPage->Option[pPage->CurrentOption];
        if (o.pVar != nullptr)
        {
            if (pressed & tInput::ACTION_RIGHT)
            {
                const float a = A(rInput, tInput::INDEX_RIGHT);
                *o.pVar = std::min(o.NumSelections - 1, *o.pVar + static_cast<long>(5.0f * a * a));
            }
            else if (pressed & tInput::ACTION_LEFT)
            {
                const float a = A(rInput, tInput::INDEX_LEFT);
                *o.pVar = std::max(0L, *o.pVar - static_cast<long>(5.0f * a * a));
            }
        }
    }
    if (pressed == 0)
        s_pdebug_Debounce = 20;
    else if (s_pdebug_Debounce > 0)
        --s_pdebug_Debounce;
    // Choosing a level by hand fixes it, since Frame would otherwise replace the choice with the
    // automatic level on the next frame.
    if (s_CurrentLOD != lodBefore)
        s_FixedLOD = 1;
    const long targets = pModel->GetNumMorphTargets();
    // The menu slider runs to 255 whatever the model holds, so the target is pulled back to the
    // last one present, or to 0 if there are none.
    if (s_MorphTarget >= targets)
        s_MorphTarget = targets > 0 ? targets - 1 : 0;

    // Looked up again because the input above may have opened or closed a page.
    pPage = CurrentPage();
    DrawMenu(pPage);
    s_TextY += ZQFont_GetHeight(nullptr, true);

    // Packs the colour as red, green, blue and a full alpha byte, keeping the low eight bits of
    // each setting.
    tZQLight::SetGlobalAmbient(static_cast<uint32_t>(s_AmbientCol[0] & 0xFF) << 24 |
                               static_cast<uint32_t>(s_AmbientCol[1] & 0xFF) << 16 |
                               static_cast<uint32_t>(s_AmbientCol[2] & 0xFF) << 8 | 0xFFu);
    tZQLight::SetGlobalMultiplier(static_cast<float>(s_AmbientCol[3]) / 256.0f);

    if (s_LightMode)
        return;
    const zqfontstyle style(0xFFFFFF80u);
    char text[96];
    if (s_Profile)
    {
        s_TextY += 2.0f * ZQFont_GetHeight(nullptr, true);
        const struct
        {
            const char* title;
            long value;
        } rows[] = {{"Total prims:", g_Prims},
                    {"Mesh polys:", g_MeshPolys},
                    {"Render polys:", g_RenderPolys},
                    {"Total degens:", g_Degens}};
        for (const auto& r : rows)
        {
            std::snprintf(text, sizeof text, "%ld", r.value);
            DrawString(r.title, text, &style);
        }
        // Degenerate polygons are counted apart from the mesh polygons, so the total is their sum.
        // With 900 and 100, the share is 10.0 percent, and over 50 primitives the strip length is
        // 20.00. Both rows are left out when their divisor is 0.
        const long t = g_MeshPolys + g_Degens;
        if (t > 0)
        {
            std::snprintf(text, sizeof text, "%.1f",
                          static_cast<double>(100.0f * static_cast<float>(g_Degens) / static_cast<float>(t)));
            DrawString("Degenerate %:", text, &style);
        }
        if (g_Prims > 0)
        {
            std::snprintf(text, sizeof text, "%.2f",
                          static_cast<double>(static_cast<float>(t) / static_cast<float>(g_Prims)));
            DrawString("Strip length:", text, &style);
        }
    }
    if (Mesh() != nullptr)
    {
        const tZQCullBox& b = Mesh()->GetBounds();
        std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", static_cast<double>(b.m_Max.X - b.m_Min.X),
                      static_cast<double>(b.m_Max.Y - b.m_Min.Y), static_cast<double>(b.m_Max.Z - b.m_Min.Z));
        DrawString("Mesh Size:", text, &style);
    }
    else
    {
        std::snprintf(text, sizeof text, "%ld / %ld", s_CurrentLOD, pModel->GetNumLODs());
        DrawString("LOD:", text, &style);
        std::snprintf(text, sizeof text, "%ld", pModel->GetNumMeshes(s_CurrentLOD));
        DrawString("Meshes:", text, &style);
        if (const tZQModel::tBounds* pBounds = pModel->GetBound())
        {
            const tZQCullBox& b = pBounds->GetCullBox();
            std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", static_cast<double>(b.m_Max.X - b.m_Min.X),
                          static_cast<double>(b.m_Max.Y - b.m_Min.Y), static_cast<double>(b.m_Max.Z - b.m_Min.Z));
            DrawString("Model Size:", text, &style);
        }
    }
}

// ---- The viewer's frames ---------------------------------------------------------------------------------------

void Enter(tZQModel* pModel)
{
    s_View.OldMode = s_CameraMode;
    ZQCamera_Initialise(&s_View.Camera);
    tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
    MenuInit(pModel);
    // The level survives from the last model viewed, which may have had more levels than this one.
    if (s_CurrentLOD >= pModel->GetNumLODs())
        s_CurrentLOD = 0;
    s_MenuMode = 1;
    // One below the value for a fresh press, so a button still held from opening the viewer does
    // not act as a menu command.
    s_pdebug_Debounce = 19;
    // A session does not start in a light view. Free camera mode is kept if it was in use.
    if (s_CameraMode == 2 || s_CameraMode == 3)
        s_CameraMode = 0;
    if (tZQInput* pInput = tZQInput::Get())
        if (tZQInput::tUser* pUser = pInput->GetUser(0))
        {
            // The old setting is saved for Leave to restore.
            s_View.bSavedLink = pUser->GetAllowLink();
            pUser->AllowLink(false);
        }

    const tZQModel::tBounds* pBounds = pModel->GetBound();
    const bool bInstanced = pModel->GetMaxInstances() > 0;
    if (pBounds != nullptr)
    {
        // A model with instances is framed by the bounds of its whole group, so that all of them
        // fit.
        s_View.Box = bInstanced ? pBounds->GetGroupCullBox() : pBounds->GetCullBox();
        s_View.Sphere = bInstanced ? pBounds->GetGroupCullSphere() : pBounds->GetCullSphere();
    }
    else
    {
        s_View.Box.m_Min = s_View.Box.m_Max = zqvector(0, 0, 0, 0);
        s_View.Sphere = {zqvector(0, 0, 0, 0), 0.0f};
    }
    s_View.Centre = pModel->GetCentre();
    // A single mesh replaces the model's bounds with its own, unless the model carries this flag.
    if (Mesh() != nullptr && (pModel->GetModelFlags() & 0x10000u) == 0)
    {
        const tZQCullBox& b = Mesh()->GetBounds();
        s_View.Box = b;
        s_View.Centre = zqvector((b.m_Min.X + b.m_Max.X) * 0.5f, (b.m_Min.Y + b.m_Max.Y) * 0.5f,
                                 (b.m_Min.Z + b.m_Max.Z) * 0.5f, 0.0f);
        // The radius is half the diagonal of the box. For a box from (0, 0, 0) to (2, 4, 4), the
        // centre is (1, 2, 2) and the radius is 3.
        const zqvector d = Add(b.m_Max, s_View.Centre, -1.0f);
        s_View.Sphere = {s_View.Centre, std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z)};
    }
    s_View.Max = s_View.Box.GetMaxBound();
    // Speed and viewing distance follow the largest bound, so small and large models handle alike:
    // a bound of 10 gives a speed of 5 and a distance of 20.
    s_View.Speed = 0.5f * s_View.Max;
    s_View.D0 = s_View.Max / 0.5f;
    tCamera& c = s_View.Start;
    // Placed along -Y from the centre because the free camera looks along +Y at zero angles. The
    // orbit camera rebuilds its position from its own angles on the first frame.
    c.Position = zqvector(s_View.Centre.X, s_View.Centre.Y - s_View.D0, s_View.Centre.Z, 0.0f);
    c.LookAt = s_View.Centre;
    c.Pitch = c.Yaw = 0.0f;
    c.IPitch = c.IYaw = 0;
    // D0 is twice Max, which would overflow a float from about half the largest value onwards, so
    // the distance is set to the largest float in that case.
    c.Distance = s_View.Max >= 1.7014117e38f ? 3.4028235e38f : s_View.D0;
    s_View.LightDist = c.Distance;
    s_View.Now = c;
    s_View.U0 = zqvector(0.0f, 0.0f, 0.1f, 0.0f);
    s_View.bScreenshotHeld = false;
}

// Returns false once the menu mode is 0, before anything is drawn, and the caller then leaves the
// viewer.
bool Frame(tZQModel* pModel, const tZQInput::tReadData& rInput)
{
    const float k = s_Precise ? 0.05f : 1.0f;
    CreateLight();
    tZQLight::tLightInfo* lights[2] = {};
    // A copy of the bounding sphere is moved to the camera to select up to two lights around it.
    // It uses the position from the previous frame, as the camera has not moved yet.
    tZQCullSphere near = s_View.Sphere;
    near.m_Centre = s_View.Now.Position;
    const long numLights = tZQLight::GetLights(&near, 2, lights, 0xFFFFFFFFu);
    if (s_MenuMode == 0)
        return false;
    // Each mode begins from the start camera, because the angles of one mode mean nothing to the
    // other.
    if (s_Reset || s_CameraMode != s_View.OldMode)
    {
        ResetCamera();
        s_Reset = 0;
        s_View.OldMode = s_CameraMode;
    }
    MoveCamera(rInput, k, lights, numLights);
    s_View.Camera.Location = s_View.Now.Position;
    s_View.Camera.Target = s_View.Now.LookAt;
    s_View.Camera.Up = zqvector(0.0f, 0.0f, 1.0f, 0.0f);
    if (!s_FixedLOD)
    {
        const zqvector& p = s_View.Now.Position;
        // The distance is measured from the world origin, not from the model's centre. A negative
        // answer falls back to the last level.
        const long lod = pModel->GetRequiredLOD(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z));
        s_CurrentLOD = lod < 0 ? pModel->GetNumLODs() - 1 : lod;
    }
    if (pModel->GetNumMorphTargets() > 0)
        MorphDebug(pModel, rInput);
    ZQCamera_SetCurrent(nullptr, &s_View.Camera);

    // A single mesh shows its pivot at unity, while a whole model uses the first bone's bind
    // matrix if it has a skeleton.
    msmatrix pivot = *ZQMatrix_GetUnity();
    std::vector<msmatrix> bind;
    if (Mesh() == nullptr)
    {
        BindPose(pModel, bind);
        if (!bind.empty())
            pivot = bind[0];
    }
    // Copied because Menu may change s_MenuMode. Without the copy, a switch from 1 to 2 in the
    // call below would run Menu a second time in the same frame and handle the input twice.
    const long menuMode = s_MenuMode;
    if (menuMode == 1)
        SnapshotOrMenu(pModel, rInput);
    ZQ2D_Clear(0xFFFFFFFFu, 12);
    for (long n = 0; n < s_DisplayNum; ++n)
    {
        // The other valid models of the group are drawn at level 0, and the viewed model is
        // skipped here because it is drawn right after at its own level.
        if (s_DisplayAll && pModel->GetGroup() != nullptr)
        {
            tZQAssetIterator<tZQModel> it(pModel->GetGroup(), tZQModel::TypeID(), false);
            for (tZQModel* p = it.GetNext(); p != nullptr; p = it.GetNext())
                if (p != pModel && p->IsValid())
                    Plot(p, 0, nullptr);
        }
        Plot(pModel, s_CurrentLOD, Mesh());
    }
    if (!s_Screenshot)
    {
        if (s_DrawBox)
            tZQModel::DrawBoundingBox(&s_View.Box, ZQMatrix_GetUnity(), 0xA0A0C0FFu);
        // The range is tested because GetLOD is about to be indexed with a level that can come
        // from the menu or from GetRequiredLOD.
        if (s_DrawBoxes && s_CurrentLOD >= 0 && s_CurrentLOD < pModel->GetNumLODs())
        {
            tZQModel::tLOD* pLOD = pModel->GetLOD(s_CurrentLOD);
            for (long m = 0; m < pLOD->GetNumMeshes(); ++m)
                if (tZQModel::tMesh* pMesh = pLOD->GetMesh(m); pMesh != nullptr && pMesh != Mesh())
                {
                    tZQCullBox b = pMesh->GetBounds();
                    tZQModel::DrawBoundingBox(&b, ZQMatrix_GetUnity(), 0xFF4040FFu);
                }
        }
        if (s_DrawSphere)
            tZQModel::DrawBoundingSphere(&s_View.Sphere, ZQMatrix_GetUnity());
    }
    tZQBinSort::SortMeshList(27);
    if (s_DrawPivot && !s_Screenshot && pModel->GetBound() != nullptr)
        tZQModel::DrawPivot(pModel->GetBound(), &pivot);
    if (menuMode != 1)
        SnapshotOrMenu(pModel, rInput);
    return true;
}

// Undoes what Enter changed outside the viewer: the input link, the light list and the sort bins.
void Leave(tZQModel* pModel)
{
    if (tZQInput* pInput = tZQInput::Get())
        if (tZQInput::tUser* pUser = pInput->GetUser(0))
            pUser->AllowLink(s_View.bSavedLink);
    tZQLight::ClearLights();
    tZQBinSort::Release();
    // Puts the loaded matrices back into the live stack, so the pose shown here does not stay with
    // the model. The shorter of the two sizes bounds the copy.
    if (pModel->GetLoadedStack() != nullptr && pModel->GetMatrixStack() != nullptr)
        std::copy(pModel->GetLoadedStack(),
                  pModel->GetLoadedStack() + std::min<long>(pModel->GetStackSize(), pModel->GetLoadedStackSize()),
                  pModel->GetMatrixStack());
}

// ---- Overlays --------------------------------------------------------------------------------------------------

bool Transform(const msmatrix* pObjMatrix, const zqvector* pObject, zqvector* pScreen, float* pZ)
{
    zqvector world;
    ZQVector_TransformCoord(&world, pObject, pObjMatrix);
    float w = 0.0f;
    ZQCamera_WorldToScreen(&world, pScreen, &w);
    constexpr float W = 640.0f, H = 480.0f;
    // The test is written as a negated range so that a w that is not a number is refused as well.
    // Points up to one screen outside each side are kept, X from -640 to 1280 and Y from -480 to
    // 960, so lines that leave the screen are still drawn. For accepted points, a w of -0.01 gives
    // a depth of 100.
    if (!(w >= -1.0f && w <= 0.0f) || pScreen->X < -W || pScreen->X > 2.0f * W || pScreen->Y < -H ||
        pScreen->Y > 2.0f * H)
        return false;
    *pZ = -1.0f / w;
    return true;
}

// The corners go in strip order: top left, top right, bottom left, bottom right. Slider is a
// screen X position, not a fraction, so the caller maps the value onto the bar first.
void MorphBar(float Left, float Top, float Right, float Bot, uint32_t Col, float Slider)
{
    tZQ2DCoordCol c[4];
    c[0].Set(Left, Top, Col);
    c[1].Set(Right, Top, Col);
    c[2].Set(Left, Bot, Col);
    c[3].Set(Right, Bot, Col);
    ZQ2D_PlotStrip(c, 4, ZQ2D_PLOTMODULATEALPHA);
    ZQ2D_PlotLine(tZQ2DCoord{Slider, Top}, tZQ2DCoord{Slider, Bot}, 0xFFFFFFFFu, 1.0f);
}

// Drives the morph from the menu settings and the second stick, then draws the bars. Type 1 blends
// weighted targets and type 2 moves between key frames. It runs before Menu in a frame, so its
// text row lands below the rows of the previous frame.
void MorphDebug(tZQModel* pModel, const tZQInput::tReadData& rInput)
{
    const long T = std::min(pModel->GetNumMorphTargets(), 32L);
    if (T <= 0)
        return;
    auto* pWii = static_cast<tWIIModel*>(pModel);
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const float left = screen.TopLeft.X + 100.0f, right = screen.BotRight.X - 100.0f, bot = screen.BotRight.Y - 48.0f;
    const float x = rInput.m_XOffset2, y = rInput.m_YOffset2;
    if (rInput.m_Pressed == 0 && y >= -0.5f && y <= 0.5f)
        s_bFlicked = false;
    // Squaring while keeping the sign gives fine control near the centre: -0.5 becomes -0.25,
    // which moves the value by 1 a frame, while a full push moves it by 5.
    const float v = x * std::fabs(x);
    zqfontstyle style(0xFFFFFFFFu);
    char text[32];
    if (pModel->GetMorphType() == 1)
    {
        if (s_MorphMode == 0)
        {
            // Auto mode raises a target to full and lowers it again before moving to the next. At
            // speed 10, the climb from 0 to 255 takes 26 frames and the fall another 26.
            s_MorphValue += s_MorphSpeed * s_MorphDirection;
            if (s_MorphValue > 255)
            {
                s_MorphValue = 255;
                s_MorphDirection = -1;
            }
            else if (s_MorphValue < 0)
            {
                s_MorphValue = 0;
                s_MorphDirection = 1;
                // The finished target is zeroed before the index moves on, because the write below
                // touches only the current target and would leave this one at its last weight.
                if (s_MorphTarget >= 0 && s_MorphTarget < T)
                    s_MorphWeights[s_MorphTarget] = 0.0f;
                s_MorphTarget = s_MorphTarget + 1 >= T ? 0 : s_MorphTarget + 1;
            }
        }
        else
        {
            s_MorphValue += static_cast<long>(5.0f * v);
            if (!s_bFlicked && y < -0.5f)
            {
                s_MorphTarget = s_MorphTarget + 1 >= T ? 0 : s_MorphTarget + 1;
                s_bFlicked = true;
            }
            else if (!s_bFlicked && y > 0.5f)
            {
                s_MorphTarget = s_MorphTarget - 1 < 0 ? T - 1 : s_MorphTarget - 1;
                s_bFlicked = true;
            }
        }
        s_MorphValue = std::clamp(s_MorphValue, 0L, 255L);
        if (s_MorphTarget < 0 || s_MorphTarget > T - 1)
            s_MorphTarget = T - 1;
        // On a change of target, the value is loaded from that target's stored weight. Otherwise
        // the old target's value would be written over the new one's weight just below.
        if (s_MorphTarget != s_MorphShown)
        {
            s_MorphValue = static_cast<long>(255.0f * s_MorphWeights[s_MorphTarget]);
            s_MorphShown = s_MorphTarget;
        }
        s_MorphWeights[s_MorphTarget] = static_cast<float>(s_MorphValue) / 255.0f;
        pWii->Morph(s_MorphWeights);
        if (!s_Profile)
        {
            // The bars are 12 units apart, and the stack is lifted by the number of targets so
            // that it ends near bot.
            const float y0 = bot - 12.0f * static_cast<float>(T);
            for (long i = 0; i < T; ++i)
            {
                const float by = y0 + 12.0f * static_cast<float>(i);
                MorphBar(left, by, right, by + 10.0f, i == s_MorphTarget ? 0x0000C0FFu : 0x000080FFu,
                         left + (right - left) * s_MorphWeights[i]);
                std::snprintf(text, sizeof text, "%ld", i);
                ZQFont_PlotI(nullptr, 1, 0xFFFFFFFFu, text, left - 4.0f, by - 3.0f, nullptr, 1.0f, 1.0f);
                std::snprintf(text, sizeof text, "%.3f", static_cast<double>(s_MorphWeights[i]));
                ZQFont_PlotI(nullptr, 0, 0xFFFFFFFFu, text, right + 4.0f, by - 3.0f, nullptr, 1.0f, 1.0f);
            }
        }
    }
    else if (pModel->GetMorphType() == 2)
    {
        // Splits the 0 to 255 value into a key and the way to the next. With T = 4, a value of 100
        // gives 400 / 256, so key 1 and fraction 0.5625.
        const long key = s_MorphValue * T / 256;
        const float fraction = static_cast<float>(s_MorphValue) * static_cast<float>(T) * 0.00390625f -
                               static_cast<float>(key);
        pWii->KeyFrameMorph(key, key + 1, fraction);
        if (s_MorphMode == 0)
        {
            // A speed of 0 has to be tested apart, because the formula below moves by at least 1.
            if (s_MorphSpeed != 0)
            {
                // The speed runs from 1 unit a frame to one whole key a frame. With T = 4, speed
                // 10 moves 3 units and speed 255 moves 64. The direction reverses at both ends.
                s_MorphValue += static_cast<long>(1.0f + (256.0f / static_cast<float>(T) - 1.0f) *
                                                             static_cast<float>(s_MorphSpeed) / 255.0f) *
                                s_MorphDirection;
                if (s_MorphValue > 255)
                {
                    s_MorphValue = 255;
                    s_MorphDirection = -1;
                }
                else if (s_MorphValue < 0)
                {
                    s_MorphValue = 0;
                    s_MorphDirection = 1;
                }
            }
        }
        else
        {
            s_MorphValue += static_cast<long>(5.0f * v);
            // Manual control wraps from one end to the other, unlike auto mode, which turns back.
            if (s_MorphValue < 0)
                s_MorphValue = 255;
            else if (s_MorphValue > 255)
                s_MorphValue = 0;
        }
        if (!s_Profile)
        {
            MorphBar(left, bot - 10.0f, right, bot, 0x0000C0FFu,
                     left + static_cast<float>(s_MorphValue) * (right - left) / 256.0f);
            for (long i = 0; i < T; ++i)
            {
                // The marks spread evenly over the bar, and a single target sits at the left,
                // which avoids a division by T - 1 = 0.
                const float tx = T > 1 ? left + static_cast<float>(i) * (right - left) / static_cast<float>(T - 1)
                                       : left;
                ZQ2D_PlotLine(tZQ2DCoord{tx, bot - 11.0f}, tZQ2DCoord{tx, bot - 1.0f}, 0xFF8080FFu, 1.0f);
                std::snprintf(text, sizeof text, "%ld", i);
                ZQFont_PlotI(nullptr, 2, 0xFFFFFFFFu, text, tx, bot + 4.0f, nullptr, 1.0f, 1.0f);
            }
        }
    }
    else
    {
        ZQASSERT(false, "No morphing data chunks in morphing model!");
        return;
    }
    if (s_Profile)
        return;
    // In auto mode the stick sets the speed instead of the value, and this adjustment rests while
    // the profile page is open.
    if (s_MorphMode == 0)
        s_MorphSpeed = std::clamp(s_MorphSpeed + static_cast<long>(5.0f * v), 0L, 255L);
    style.FGColour = 0xFFFFFF80u;
    std::snprintf(text, sizeof text, pModel->GetMorphType() == 1 ? "%ld Delta morph" : "%ld Key Frame", T);
    DrawString("Morph Targets:", text, &style);
}
} // namespace ZQModelViewer

// ---- The model's own operations --------------------------------------------------------------------------------

using namespace ZQModelViewer;

void tZQModel::DrawBoundingBox(const tZQCullBox* pBox, const msmatrix* pObjMatrix, unsigned long Col)
{
    const float pos[6] = {pBox->m_Min.X, pBox->m_Min.Y, pBox->m_Min.Z, pBox->m_Max.X, pBox->m_Max.Y, pBox->m_Max.Z};
    // Each row holds two corners as indices into pos, where 0 to 2 are the minimum and 3 to 5 the
    // maximum of X, Y and Z. The row {0, 1, 2, 0, 1, 5} runs from the minimum corner up the Z
    // axis.
    static const int edges[12][6] = {{0, 1, 2, 0, 1, 5}, {0, 1, 2, 0, 4, 2}, {0, 1, 2, 3, 1, 2}, {0, 1, 5, 0, 4, 5},
                                     {0, 1, 5, 3, 1, 5}, {0, 4, 2, 0, 4, 5}, {0, 4, 2, 3, 4, 2}, {3, 1, 2, 3, 1, 5},
                                     {3, 1, 2, 3, 4, 2}, {3, 4, 5, 0, 4, 5}, {3, 4, 5, 3, 1, 5}, {3, 4, 5, 3, 4, 2}};
    for (const auto& e : edges)
    {
        const zqvector a(pos[e[0]], pos[e[1]], pos[e[2]], 0.0f);
        const zqvector b(pos[e[3]], pos[e[4]], pos[e[5]], 0.0f);
        DrawEdge(&a, &b, pObjMatrix, static_cast<uint32_t>(Col));
    }
}

// Draws the sphere as a wire grid of rings and the segments joining them, shaded from near to far.
// It needs a current camera for the shading and draws nothing without one.
void tZQModel::DrawBoundingSphere(const tZQCullSphere* pSphere, const msmatrix* pObjMatrix)
{
    const zqcamera* pCamera = ZQCamera_GetCurrent();
    if (pCamera == nullptr)
        return;
    const zqvector c = pSphere->m_Centre;
    const float r = pSphere->m_Radius;
    const zqvector v = Normalised(pCamera->Direction);
    // The points on the sphere furthest from and nearest to the camera along its view direction.
    // Their depths bound the shading range.
    const zqvector far = Add(c, v, r), nearP = Add(c, v, -r);
    zqvector world, s;
    float wFar = 0.0f, wNear = 0.0f;
    ZQVector_TransformCoord(&world, &far, pObjMatrix);
    ZQCamera_WorldToScreen(&world, &s, &wFar);
    ZQVector_TransformCoord(&world, &nearP, pObjMatrix);
    ZQCamera_WorldToScreen(&world, &s, &wNear);
    const float maxZ = -1.0f / wFar, minZ = -1.0f / wNear;
    const long n = s_Sphere;
    for (long i = 0; i < n; ++i)
    {
        // Half a turn, 2048 units, is divided among the rings from pole to pole. Each ring's
        // radius follows from its height as the square root of r * r - z * z.
        const long a1 = i * 2048 / n, a2 = (i + 1) * 2048 / n;
        const float z1 = r * ZQTrig_TableCos(static_cast<int32_t>(a1));
        const float z2 = r * ZQTrig_TableCos(static_cast<int32_t>(a2));
        // Held at zero or above, because rounding in the table cosine can push the difference
        // below 0 at the poles.
        const float r1 = std::sqrt(std::max(0.0f, r * r - z1 * z1));
        const float r2 = std::sqrt(std::max(0.0f, r * r - z2 * z2));
        for (long j = 0; j < n; ++j)
        {
            const auto b1 = static_cast<int32_t>(j * 4096 / n), b2 = static_cast<int32_t>((j + 1) * 4096 / n);
            const zqvector start = Add(c, zqvector(ZQTrig_TableSin(b1) * r1, ZQTrig_TableCos(b1) * r1, z1, 0.0f));
            const zqvector end = Add(c, zqvector(ZQTrig_TableSin(b2) * r1, ZQTrig_TableCos(b2) * r1, z1, 0.0f));
            zqvector s1, s2, s3;
            float zs, ze, zm;
            if (!Transform(pObjMatrix, &start, &s1, &zs) || !Transform(pObjMatrix, &end, &s2, &ze))
                continue;
            // The depth is clamped to the range so that the shade stays between its two limits.
            ze = std::clamp(ze, std::min(minZ, maxZ), std::max(minZ, maxZ));
            const float range = maxZ - minZ;
            // Gives 200 at the near side, 100 halfway and 0 at the far side. A range of zero takes
            // the minimum instead of dividing by it.
            const long a = range != 0.0f ? static_cast<long>(s_MinAlpha + s_MaxAlpha * (maxZ - ze) / range)
                                         : static_cast<long>(s_MinAlpha);
            // The shade goes into the red and green bytes while blue and alpha stay full, so the
            // grid fades from pale to pure blue with distance.
            const uint32_t col = static_cast<uint32_t>(a & 0xFF) << 24 | static_cast<uint32_t>(a & 0xFF) << 16 |
                                 0xFFFFu;
            DrawLine(&s1, &s2, col, col);
            const zqvector down = Add(c, zqvector(ZQTrig_TableSin(b1) * r2, ZQTrig_TableCos(b1) * r2, z2, 0.0f));
            if (Transform(pObjMatrix, &down, &s3, &zm))
                DrawLine(&s1, &s3, col, col);
        }
    }
}

// Draws three axes a quarter of the bounding radius long, with their letters 10 units beyond the
// ends.
void tZQModel::DrawPivot(const tBounds* pBounds, const msmatrix* pObjMatrix)
{
    const float L = 0.25f * pBounds->GetCullSphere().m_Radius;
    // Point 0 is the origin, 1 to 3 are the axis ends and 4 to 6 the label positions, so axis a
    // uses entries a + 1 and a + 4.
    const zqvector pts[7] = {zqvector(0, 0, 0, 0),          zqvector(L, 0, 0, 0),          zqvector(0, L, 0, 0),
                             zqvector(0, 0, L, 0),          zqvector(L + 10.0f, 0, 0, 0), zqvector(0, L + 10.0f, 0, 0),
                             zqvector(0, 0, L + 10.0f, 0)};
    zqvector s[7];
    for (int i = 0; i < 7; ++i)
    {
        zqvector world;
        float w = 0.0f;
        ZQVector_TransformCoord(&world, &pts[i], pObjMatrix);
        ZQCamera_WorldToScreen(&world, &s[i], &w);
    }
    const char* labels[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a)
    {
        ZQ2D_PlotLine(tZQ2DCoord{s[0].X, s[0].Y}, tZQ2DCoord{s[a + 1].X, s[a + 1].Y}, AXIS_COLOURS[a], 2.0f);
        ZQFont_PlotI(nullptr, 0x42, AXIS_COLOURS[a], labels[a], s[a + 4].X, s[a + 4].Y, nullptr, 1.0f, 1.0f);
    }
}

// Passes this model as the user data, which DisplayModel casts back to a model.
void tZQModel::DebugSelectAsset(tZQAssetDebugList& rList)
{
    rList.AddRow(tZQAssetDebug::DisplayAsset, DisplayModel, this, nullptr, "Display Model");
}

// Blocks until the viewer closes. Leave runs however the loop ends, while EndFrame follows only a
// frame that was drawn.
tZQAssetDebugList::RetType tZQModel::DisplayModel(void* pUserData)
{
    auto* pModel = static_cast<tZQModel*>(pUserData);
    Enter(pModel);
    for (;;)
    {
        const tZQInput::tReadData* pData = tZQViewerHooks::ReadInput();
        if (pData == nullptr || !Frame(pModel, *pData))
            break;
        tZQViewerHooks::EndFrame();
    }
    Leave(pModel);
    return tZQAssetDebugList::RETTYPE_NONE;
}

// Shows one mesh through the model viewer. The mesh is set before DisplayModel because Enter
// frames the camera from its bounds.
tZQAssetDebugList::RetType tZQModel::DisplayMesh(void* pUserData)
{
    auto* pMesh = static_cast<tZQModel::tMesh*>(pUserData);
    auto* pModel = static_cast<tZQModel*>(pMesh->GetParent());
    s_pMesh = pMesh;
    // The level is fixed so that Frame does not switch to one that does not hold the mesh.
    s_FixedLOD = 1;
    for (long l = 0; l < pModel->GetNumLODs(); ++l)
    {
        tLOD* pLOD = pModel->GetLOD(l);
        bool bFound = false;
        // The loop stops at the first level that contains the mesh. If none does, the current
        // level is left as it was.
        for (long m = 0; m < pLOD->GetNumMeshes() && !bFound; ++m)
            bFound = pLOD->GetMesh(m) == pMesh;
        if (bFound)
        {
            s_CurrentLOD = l;
            break;
        }
    }
    DisplayModel(pModel);
    // Cleared so that the next DisplayModel shows the whole model. The fixed level is switched off
    // as well, whatever it was before the call.
    s_pMesh = nullptr;
    s_FixedLOD = 0;
    return tZQAssetDebugList::RETTYPE_NONE;
}
