// The development build's particle tools: 3D lines and arrows drawn as 2D overlay lines through the current camera
// (an emitter's emit polygons, forces and collision planes), the particle editor's text menus with the working
// copies of an emitter's parameters, and the particle viewer that the asset browser's "Display Particles" row runs.
// The emitter's asset-browser preview (tZQEmitter::Preview) is in both builds; nothing else here is in the release
// build.
//
// The editor's menus, working copies and toggles are static and kept from one viewer run to the next. Tests drive
// the viewer's frames through tZQViewerHooks (ZQModel/ZQModelViewer.h), as the model viewer's.
#pragma once

#include "ZQInput/ZQInput.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQEmitter;
class tZQForce;
class tZQPlane;
class tZQPolygon;

// ---- Debug drawing (call while a frame is being drawn) ----
// The world point on the screen: 1 when it may be drawn (in front of the eye and within one screen of each edge),
// 0 otherwise.
long ZQParticleDebug_Transform(const zqvector* pWorld, zqvector* pScreen);
// A line from p1 in Col1 to p2 in Col2, or nothing when either end is refused.
void ZQParticleDebug_DrawLine(const zqvector* p1, const zqvector* p2, unsigned long Col1, unsigned long Col2);
// A line with a two-barbed head at p2; the barbs lie in the plane of the shaft and (shaft x pNormal).
void ZQParticleDebug_DrawArrow(const zqvector* p1, const zqvector* p2, unsigned long Col1, unsigned long Col2,
                               const zqvector* pNormal, float Scale);
void ZQParticleDebug_DrawEmit(tZQPolygon* pPolys);
void ZQParticleDebug_DrawForce(tZQForce* pForce);
// MaxScale: how far an unbounded edge reaches each way from its point nearest the origin.
void ZQParticleDebug_DrawPlane(tZQPlane* pPlane, float MaxScale);
// The bounds colour of the n-th emitter of a spawn chain (the emitter itself is 0): darker blue down the chain.
uint32_t ZQParticleDebug_BoundsColour(long n);

// ---- The editor's working copies ----
// Reads the emitter's parameters into the working copies (angles in whole degrees).
void ZQParticleDebug_GetVars(tZQEmitter* pEmitter);
// Writes the working copies back into the emitter.
void ZQParticleDebug_SetVars(tZQEmitter* pEmitter);

namespace ZQParticleEditor
{
// A menu holds more rows than the 34 the main menu can need (an emitter with an emit polygon, planes, forces and a
// spawn emitter) and the 33 of the plane menu (16 planes and "Back"); a row past the table is never added.
constexpr long MAX_OPTIONS = 40;
constexpr long MAX_SELECTIONS = 32;
constexpr long TITLE_CHARS = 64;

struct tMenuOptionPrt
{
    char Title[TITLE_CHARS];
    const char* pItem[MAX_SELECTIONS]; // not copied
    long NumSelections;                // choices of a selection row, steps of a slider
    long* pVar;                        // integer edited (selection index or integer slider), or null
    float* pFloat;                     // float edited by a float slider, or null
    long Slider;                       // 0 selection row, 1 slider
    float MaxFloat;                    // a float slider's upper end; 0 for an integer slider
    bool Wrap;
    bool Centre; // an integer slider shown as value - steps / 2
    float Min;   // a float slider's lower end
};

struct tMenuPrt
{
    long MaxOption;
    long CurrentOption;
    tMenuOptionPrt Option[MAX_OPTIONS];
};

extern tMenuPrt s_Menu, s_ColourMenu, s_ForceMenu, s_PlaneMenu, s_SpinMenu, s_SpawnMenu;

// 0 hidden (the viewer ends), 1 passive (dim; the direction pad drives the camera), 2 active (the menu has the pad).
extern long s_pdebug_MenuMode;
extern long s_pdebug_CameraMode; // 0 orbit ("MAX"), 1 fly ("Alternate")
extern long s_UpdateColours, s_UpdateForces, s_UpdatePlanes, s_UpdateSpin, s_UpdateSpawn;
extern long s_DrawPlanes, s_DrawForces, s_DrawEmit, s_DrawBound, s_UpdateBound;
extern long s_SpawnControl;
extern long s_MaxActive[3];
extern long s_Debounce, s_Debounce2;
extern float s_pdebug_TextX1, s_pdebug_TextY, s_pdebug_TextX2, s_pdebug_MaxX;
extern zqvector s_Orient;

// Working copies.
extern float s_EmitSpeed, s_EmitVar, s_Lifespan, s_Drag, s_FrameRate;
extern long s_MaxIter;
extern float s_Spin, s_Spinv, s_Phase, s_Phasev;
extern long s_RandomAxis;
extern long s_OffAxis, s_OffAxisVar, s_OffPlane, s_OffPlaneVar;
extern float s_Orientv, s_pdebug_Size, s_SizeV, s_Grow, s_Fade;
extern long s_EmitType;
extern float s_Mid;
extern long s_ColInterp;
extern float s_BublAmp, s_BublAmpVar, s_BublPer, s_BublPerVar;
extern long s_BublPhase;
extern float s_BublPhaseVar;
extern long s_StartR, s_StartG, s_StartB, s_StartA, s_MidR, s_MidG, s_MidB, s_MidA, s_EndR, s_EndG, s_EndB, s_EndA;
extern long s_Respawn, s_DieOnCollision, s_SpawnOnCollision, s_SpawnOnDeath, s_SpawnTrails, s_SpawnGenerations;
extern float s_SpawnAmount;
extern long s_SpawnMultiplier;
extern float s_SpawnVariation, s_SpawnSpeedMin, s_SpawnSpeedMax, s_SpawnTime, s_SpawnTimeSpread;
// The viewer's: the emit rate and its scale row, and the first emitter's forces and planes.
extern float s_EmitRate, s_EmitRateDisp;
extern float s_Strength[4], s_Turbulence[4], s_TurbulenceSpeed[4], s_Decay[4];
extern long s_Type[4];
extern float s_Elasticity[16], s_Friction[16];

// Builds the six menus from the emitter's values of this moment.
void Test_Particle_CreateMenu(tZQEmitter* pEmitter);
// The menus built, the passive mode, the colour, force, plane and spawn menus closed.
void Test_Particle_MenuInit(tZQEmitter* pEmitter);
// One frame of the menu: input of the sample, the shown menu and the statistics column.
void Test_Particle_Menu(tZQEmitter* pEmitter, const tZQInput::tReadData& rInput);
void Test_Particle_DrawMenu(tMenuPrt* pMenu);
// The menu shown this frame.
tMenuPrt* Test_Particle_CurrentMenu();
// A row's value column.
void Test_Particle_ValueText(const tMenuOptionPrt& rOption, char* pBuffer, long Size);
// The emitter reached by following the spawn link n times (null past the chain's end).
tZQEmitter* Test_Particle_SpawnEmitter(tZQEmitter* pEmitter, long n);
} // namespace ZQParticleEditor
