// The developer's model and skeleton viewers, opened from the asset browser's rows "Display Model", "Display Mesh"
// and "Display Skeleton". The model viewer draws one model under the two default lights with a free camera, a small
// text menu on the first controller (camera mode, level of detail, overlays, morph targets, lights, a load test,
// screenshots) and mesh statistics; its overlays (bounding box, mesh boxes, sphere, pivot axes, morph bars) are
// 2D lines over the picture. The skeleton viewer draws a skeleton's bones as crosses with names, axes and parent
// links from an orbiting camera. Both run their own frames until the developer backs out.
//
// Their settings are kept between openings. Tests drive the frames through the hooks below.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQModel;
class tZQSkeleton;

// Each viewer frame's input, and the end of each frame before the picture is shown: tests script the controller
// and look at the frames. Null: the first user's input, and nothing.
struct tZQViewerHooks
{
    static const tZQInput::tReadData* (*s_fnInput)();
    static void (*s_fnEndFrame)();

    // What the viewers call: the frame's input through the hook or from the first user, and the frame's end
    // through the hook before the picture is shown.
    static const tZQInput::tReadData* ReadInput();
    static void EndFrame();
};

namespace ZQModelViewer
{
struct tMenuOption
{
    const char* pTitle;
    const char* pItem[8];
    long NumSelections;
    long* pVar;
    long Slider;
    float MaxFloat;
    bool Wrap;
    long* pVisibility;
    long Compare;
};

struct tMenu
{
    long MaxOption;
    long CurrentOption;
    tMenuOption Option[48];
    long* pVisibility;
    long Compare;
};

struct tLight
{
    long Type; // tZQLight::tLightType
    long Col[3];
    long Angle;
    long Height;
    long Radius;
    long Attenuation;
    long CutOff;
    long SpotExponent;
};

// The viewer's state, kept from one opening to the next.
extern long s_MenuMode, s_CameraMode, s_Precise, s_FixedLOD, s_CurrentLOD;
extern long s_DrawSphere, s_DrawBox, s_DrawPivot, s_DrawBoxes;
extern long s_MorphMode, s_MorphSpeed, s_MorphTarget, s_MorphValue;
extern long s_DisplayAll, s_DisplayNum, s_Profile, s_LightMode, s_Screenshot, s_Reset;
extern long s_pdebug_Debounce;
extern void* s_pMesh; // tZQModel::tMesh*
extern long s_AmbientCol[4];
extern tLight s_Light[2];
extern long s_LightNumber;
extern float s_TextX1, s_TextX2, s_TextY, s_MaxX;
extern long g_Prims, g_MeshPolys, g_RenderPolys, g_Degens;
// The browser previews' turns, in 4096ths of a turn: the model and mesh previews' x, y and z angles, shared by
// every model, and the bounds preview's angle about the vertical axis.
extern int32_t s_PreviewAngles[3];
extern int32_t s_BoundsAngle;
extern tMenu s_Menu, s_LightMenu, s_ProfileMenu;

// Menu builders.
void MenuReset(tMenu* pMenu);
void MenuAddSelection(tMenu* pMenu, const char* pString);
void MenuAddItem(tMenu* pMenu, const char* pString, long* pVar, bool Wrap);
void MenuAddSlider(tMenu* pMenu, const char* pString, long* pVar, long Max, float MaxFloat, bool Wrap);
void MenuAddVisibility(tMenu* pMenu, long* pVariable, long Value);
// Whether an option's line is shown.
bool OptionVisible(const tMenuOption& rOption);
// The value column of an option.
void OptionValueText(const tMenuOption& rOption, char* pBuffer, long Size);

// Builds the three menus and loads the light settings (the defaults, then "lights.txt" when it exists).
void MenuInit(tZQModel* pModel);
// Applies the two editable lights to the engine's default lights and adds them to the frame's lights.
void CreateLight();
// One frame of menu input and drawing and the statistics text.
void Menu(tZQModel* pModel, const tZQInput::tReadData& rInput);

// The orbit camera's step ("MAX" camera mode), shared with the particle viewer. The stick slides the look-at point
// across the view and the wing buttons zoom, by k x Speed; near the look-at point (a Distance below a tenth of D0)
// the zoom slows, and a zoom-in below 0.06 x D0 pushes the look-at point ahead instead. With bTurn the direction
// pad turns the elevation (stopping at +-1.5079645 radians) and the azimuth (kept in [0, 2 pi)); the position is
// then Distance out along X turned by both.
void OrbitCamera(const tZQInput::tReadData& r, float k, float Speed, float D0, bool bTurn, zqvector& rPosition,
                 zqvector& rLookAt, float& rPitch, float& rYaw, float& rDistance);

// The viewer of one model: entry, one frame, exit (DisplayModel runs them with the first user's input).
void Enter(tZQModel* pModel);
// False when the developer has left (the frame then does nothing more).
bool Frame(tZQModel* pModel, const tZQInput::tReadData& rInput);
void Leave(tZQModel* pModel);

// Overlays, in the object space of pObjMatrix, through the current camera.
bool Transform(const msmatrix* pObjMatrix, const zqvector* pObject, zqvector* pScreen, float* pZ);
void MorphBar(float Left, float Top, float Right, float Bot, uint32_t Col, float Slider);
void MorphDebug(tZQModel* pModel, const tZQInput::tReadData& rInput);

// The names of the set bits among the first Num of Flag, joined with ", ", or "NONE".
const char* MakeFlagDesc(unsigned long Flag, const char* const* ppDesc, long Num);

// The skeleton viewer's settings: names drawn, display mode (0 parent links, 1 axes, 2 both).
extern long s_Names, s_Mode;
// The label boxes of the last skeleton drawing (left, top, right, bottom per bone, the first 128 bones).
extern float s_LabelBox[128][4];
// The offsets tried for the label of a bone that overlaps earlier ones, collision by collision.
void LabelOffset(long Collisions, float& rStep, float& rDx, float& rDy);
} // namespace ZQModelViewer
