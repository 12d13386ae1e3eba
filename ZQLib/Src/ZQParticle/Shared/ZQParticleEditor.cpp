// The particle editor: six fixed-size text menus over working copies of an emitter's parameters, driven by the
// first controller's action bits, with a column of statistics, and the copies read from and written back into the
// emitter. Development build only; it claims no memory.
#include "ZQParticle/ZQParticleDebug.h"

#if ZQ_DEVTOOLS

#include "ZQ2D/ZQ2D.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQParticle/ZQParticleAssets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ZQParticleEditor
{
// The rows hold pointers to the variables below, so an edit changes a working copy at once, but it
// reaches the emitter only through ZQParticleDebug_SetVars.
tMenuPrt s_Menu, s_ColourMenu, s_ForceMenu, s_PlaneMenu, s_SpinMenu, s_SpawnMenu;

// 1 shows the menu with no row picked out, 2 lets the rows be edited, and 0 follows a back press
// in 1. In 0 the menu code takes no input; Test_Particle_MenuInit sets 1 again.
long s_pdebug_MenuMode = 1;
long s_pdebug_CameraMode = 0;
// Each flag opens one sub-menu while it is not zero. A switch row in the main menu sets it, and
// the sub-menu's Back row or the back button clears it.
long s_UpdateColours = 0, s_UpdateForces = 0, s_UpdatePlanes = 0, s_UpdateSpin = 0, s_UpdateSpawn = 0;
// s_DrawBound is an index into the row's choices: 0 off, 1 sphere, 2 box.
long s_DrawPlanes = 1, s_DrawForces = 1, s_DrawEmit = 1, s_DrawBound = 2, s_UpdateBound = 0;
long s_SpawnControl = 0;
// Highest active counts seen, kept by place in the statistics column and not by emitter.
long s_MaxActive[3] = {};
long s_Debounce = 0, s_Debounce2 = 2;
// The value column's place comes from the widest label of the frame before, which s_pdebug_MaxX
// gathers while the labels are drawn.
float s_pdebug_TextX1 = 0.0f, s_pdebug_TextY = 0.0f, s_pdebug_TextX2 = 0.0f, s_pdebug_MaxX = 0.0f;
// ZQParticleDebug_GetVars does not load this, so SetVars gives the emitter whatever is here.
zqvector s_Orient(1.0f, 0.0f, 0.0f, 0.0f);

float s_EmitSpeed, s_EmitVar, s_Lifespan, s_Drag, s_FrameRate;
long s_MaxIter;
// Spin and phase are held in degrees for the menu and turned into radians on the way back to the
// emitter.
float s_Spin, s_Spinv, s_Phase, s_Phasev;
long s_RandomAxis;
// Whole degrees. s_OffAxis and s_OffPlane are shifted up by 180, because an integer row counts
// from 0 and could not hold a negative angle.
long s_OffAxis, s_OffAxisVar, s_OffPlane, s_OffPlaneVar;
float s_Orientv, s_pdebug_Size, s_SizeV, s_Grow, s_Fade;
long s_EmitType;
float s_Mid;
long s_ColInterp;
float s_BublAmp, s_BublAmpVar, s_BublPer, s_BublPerVar;
long s_BublPhase;
float s_BublPhaseVar;
// Colour channels from 0 to 255, kept as long because an integer row edits through a pointer to
// long.
long s_StartR, s_StartG, s_StartB, s_StartA, s_MidR, s_MidG, s_MidB, s_MidA, s_EndR, s_EndG, s_EndB, s_EndA;
long s_Respawn, s_DieOnCollision, s_SpawnOnCollision, s_SpawnOnDeath, s_SpawnTrails, s_SpawnGenerations;
float s_SpawnAmount;
long s_SpawnMultiplier;
float s_SpawnVariation, s_SpawnSpeedMin, s_SpawnSpeedMax, s_SpawnTime, s_SpawnTimeSpread;
// Neither passes through GetVars or SetVars: the first is printed with the statistics and the
// second is edited by the rate scale row.
float s_EmitRate, s_EmitRateDisp;
// One entry for each force that the force menu can list. The sizes here and the limit of 4 in
// Test_Particle_CreateMenu must change together.
float s_Strength[4], s_Turbulence[4], s_TurbulenceSpeed[4], s_Decay[4];
long s_Type[4];
// One entry for each listed plane, tied in the same way to the limit of 16.
float s_Elasticity[16], s_Friction[16];

namespace
{
using tInput = tZQInput;
constexpr float PI = 3.1415927f;
// Counted in calls of Test_Particle_Menu. A press acts on its first frame, the next 19 are
// ignored, and repeats begin on the 21st.
constexpr long DEBOUNCE = 20;
// While up or down is held, the highlight moves on every third frame: the count goes 2, 1, 0 and
// the move comes at 0.
constexpr long DEBOUNCE2 = 2;
// A spawn chain is followed no further than a row's choices reach.
constexpr long MAX_CHAIN = MAX_SELECTIONS;

const char* const s_NoYes[2] = {"No", "Yes"};
// Both texts are the same because the row works as a button that opens or closes a sub-menu, and
// its value means nothing to the user.
const char* const s_Switch[2] = {"...", "..."};

// The builders below count on the zeroes: a fresh row has no choices, is no slider and has null
// pointers. Test_Particle_ValueText also tells an integer slider by its zero MaxFloat.
void MenuReset(tMenuPrt* pMenu)
{
    std::memset(pMenu, 0, sizeof *pMenu);
}

// The row being built: the one past the last row in use, or null when the table is full (a row that does not fit
// is left out rather than written past the table).
tMenuOptionPrt* Building(tMenuPrt* pMenu)
{
    return pMenu->MaxOption < MAX_OPTIONS ? &pMenu->Option[pMenu->MaxOption] : nullptr;
}

// A choice for the row being built; the text is kept by pointer.
void MenuAddSelection(tMenuPrt* pMenu, const char* pString)
{
    // NumSelections is both the count and the next free slot. Choices past the limit are dropped.
    tMenuOptionPrt* o = Building(pMenu);
    if (o != nullptr && o->NumSelections < MAX_SELECTIONS)
        o->pItem[o->NumSelections++] = pString;
}

// Ends the row being built with its title (cut to fit) and the integer it edits.
tMenuOptionPrt* MenuAddItem(tMenuPrt* pMenu, const char* pTitle, long* pVar, bool Wrap)
{
    // Choices must be added before this call, because raising MaxOption closes the row and later
    // choices would go to the next one. The row is returned so that the slider builders can fill
    // in the rest, or null when the table is full.
    tMenuOptionPrt* o = Building(pMenu);
    if (o == nullptr)
        return nullptr;
    // Copied by length: a title longer than the row's is cut on purpose.
    const size_t n = strnlen(pTitle, sizeof o->Title - 1);
    // The title is copied, unlike the choices, so a caller may build it in a buffer that it uses
    // again for the next row.
    std::memcpy(o->Title, pTitle, n);
    o->Title[n] = '\0';
    o->pVar = pVar;
    o->Wrap = Wrap;
    ++pMenu->MaxOption;
    return o;
}

// The edited integer is the index of the chosen text, and stepping past the last choice comes back
// to the first.
void MenuAddChoice(tMenuPrt* pMenu, const char* pTitle, long* pVar, const char* const* ppItems, long Count)
{
    for (long i = 0; i < Count; ++i)
        MenuAddSelection(pMenu, ppItems[i]);
    MenuAddItem(pMenu, pTitle, pVar, true);
}

// Values run from 0 to Steps - 1, so 256 steps give 0 to 255. Centre alters just the text shown:
// with 360 steps, a stored 180 reads as 0.
void MenuAddInteger(tMenuPrt* pMenu, const char* pTitle, long* pVar, long Steps, bool Centre = false)
{
    if (tMenuOptionPrt* o = MenuAddItem(pMenu, pTitle, pVar, false))
    {
        o->Slider = 1;
        o->NumSelections = Steps;
        o->Centre = Centre;
    }
}

// Float sliders never wrap.
void MenuAddFloat(tMenuPrt* pMenu, const char* pTitle, float* pFloat, float Min, float Max, long Steps)
{
    // A null pVar marks the row as having no integer, which makes StepInteger leave it alone when
    // select is pressed on it.
    if (tMenuOptionPrt* o = MenuAddItem(pMenu, pTitle, nullptr, false))
    {
        o->Slider = 1;
        o->pFloat = pFloat;
        o->Min = Min;
        // One step is MaxFloat / Steps, taken from the maximum and not from the whole range. A row
        // from -8 to 8 with 256 steps moves by 8 / 256, so it takes 512 steps from end to end.
        o->MaxFloat = Max;
        o->NumSelections = Steps;
    }
}

// The flag is 1 while the sub-menu is open, so one step of this two-choice row takes it to 0 and
// closes the menu.
void MenuAddBack(tMenuPrt* pMenu, long* pFlag)
{
    MenuAddChoice(pMenu, "Back", pFlag, s_Switch, 2);
}

bool IsFloatRow(const tMenuOptionPrt& o)
{
    return o.Slider != 0 && o.pFloat != nullptr;
}

// Meant for steps of one: running off either end lands on the row at the opposite end, however far
// the step went.
void MoveHighlight(tMenuPrt* pMenu, long Delta)
{
    if (pMenu->MaxOption <= 0)
        return;
    long i = pMenu->CurrentOption + Delta;
    if (i < 0)
        i = pMenu->MaxOption - 1;
    else if (i >= pMenu->MaxOption)
        i = 0;
    pMenu->CurrentOption = i;
}

// One step of an integer row: past either end it wraps when the row wraps, and stops at the end otherwise.
void StepInteger(tMenuOptionPrt& o, long Delta)
{
    // Float rows end here too, as they have no integer to step.
    if (o.pVar == nullptr || o.NumSelections <= 0)
        return;
    // From 3 in a wrapping row of four choices, a step up gives 0; from 255 in a slider of 256 it
    // stays at 255.
    long v = *o.pVar + Delta;
    if (v >= o.NumSelections)
        v = o.Wrap ? 0 : o.NumSelections - 1;
    else if (v < 0)
        v = o.Wrap ? o.NumSelections - 1 : 0;
    *o.pVar = v;
}

// Clamped to the maximum first and the minimum last, so a value stepped past an end comes to rest
// exactly on it.
void StepFloat(tMenuOptionPrt& o, float Delta)
{
    float v = *o.pFloat + Delta;
    if (v > o.MaxFloat)
        v = o.MaxFloat;
    if (v < o.Min)
        v = o.Min;
    *o.pFloat = v;
}

// A row with no steps counts as one, which keeps the divisions by this result away from zero.
float Steps(const tMenuOptionPrt& o)
{
    return static_cast<float>(o.NumSelections > 0 ? o.NumSelections : 1);
}

// Draws one row and moves s_pdebug_TextY down a line for the next. The label's right edge may
// widen s_pdebug_MaxX, which places the value column on the following frame.
void Test_Particle_DrawString(const char* pLabel, const char* pValue, const zqfontstyle* pStyle)
{
    if (const tZQ2DBox* pBox = ZQFont_Plot(pStyle, 640.0f, s_pdebug_TextX1, s_pdebug_TextY, pLabel, true, nullptr))
        if (pBox->BotRight.X > s_pdebug_MaxX)
            s_pdebug_MaxX = pBox->BotRight.X;
    ZQFont_Plot(pStyle, 640.0f, s_pdebug_TextX2, s_pdebug_TextY, pValue, true, nullptr);
    s_pdebug_TextY += ZQFont_GetHeight(nullptr, true);
}

// Angles kept in 4096ths of a turn are edited in whole degrees.
long ToDegrees(long Angle, long Offset)
{
    // With an Offset of 180, an angle of 0 gives 180 and 1024 gives 270. The cast drops any
    // fraction.
    return static_cast<long>(static_cast<double>(Offset) + 360.0 * static_cast<double>(Angle) / 4096.0);
}
long FromDegrees(long Degrees, long Offset)
{
    // The added 1 makes up for the fraction that both casts drop. One degree is 11.38 units: with
    // the 1 it is stored as 12 and reads back as 1.05, so 1. Stored as 11 it would read back as 0,
    // and the angle would slip at each round trip.
    return static_cast<long>(1.0 + 4096.0 * static_cast<double>(Degrees - Offset) / 360.0);
}
} // namespace

// Goes n emitters down the spawn chain: 0 gives the emitter itself, and a chain shorter than n
// gives null. The count matches the order of names in the "Spawn control:" row.
tZQEmitter* Test_Particle_SpawnEmitter(tZQEmitter* pEmitter, long n)
{
    for (long i = 0; i < n && pEmitter != nullptr; ++i)
        pEmitter = pEmitter->GetSpawn();
    return pEmitter;
}

// Slider limits are taken from the emitter as it is now, and rows are left out for parts it does
// not have, so the menus must be built again for another emitter. Names in the spawn row are kept
// by pointer and must outlive the menu. The emitter must not be null.
void Test_Particle_CreateMenu(tZQEmitter* e)
{
    // Rows are appended, so without this a second build would add to the first.
    for (tMenuPrt* p : {&s_Menu, &s_ColourMenu, &s_ForceMenu, &s_PlaneMenu, &s_SpinMenu, &s_SpawnMenu})
        MenuReset(p);
    // Static because the rows keep pointers to these texts after the function returns.
    static const char* const s_Camera[2] = {"MAX", "Alternate"};
    static const char* const s_EmitTypes[4] = {"Position", "Points", "Perimeter", "Area"};
    static const char* const s_OffOn[2] = {"Off", "On"};
    static const char* const s_Bounds[3] = {"Off", "Sphere", "Box"};
    const bool iterative = e->GetSystemType() == tZQEmitter::SYSTEM_ITERATIVE;

    tMenuPrt* m = &s_Menu;
    MenuAddChoice(m, "Camera Mode:", &s_pdebug_CameraMode, s_Camera, 2);
    // The limit is four times the current value: a speed of 10 gives a slider from 0 to 40 in
    // steps of about 0.16.
    MenuAddFloat(m, "Emit speed:", &s_EmitSpeed, 0.0f, 4.0f * e->GetEmitSpeed(), 256);
    MenuAddFloat(m, "Emit variance:", &s_EmitVar, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Lifespan (sec):", &s_Lifespan, 0.0f, 4.0f * e->GetLifespan(), 256);
    if (iterative)
        MenuAddFloat(m, "Emit rate scale:", &s_EmitRateDisp, 0.0f, 1.0f, 256);
    if (e->GetEmitPolygon() != nullptr)
        MenuAddChoice(m, "Emit type:", &s_EmitType, s_EmitTypes, 4);
    // Stored as 0 to 359 and shown as -180 to 179. The spread below has no sign, so it runs
    // plainly from 0 to 180.
    MenuAddInteger(m, "Off axis:", &s_OffAxis, 360, true);
    MenuAddInteger(m, "Off axis spread:", &s_OffAxisVar, 181);
    MenuAddInteger(m, "Off plane:", &s_OffPlane, 360, true);
    MenuAddInteger(m, "Off plane spread:", &s_OffPlaneVar, 181);
    MenuAddFloat(m, "Drag:", &s_Drag, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Size:", &s_pdebug_Size, 0.0f, 4.0f * e->GetSize(), 256);
    MenuAddFloat(m, "Size Variance:", &s_SizeV, 0.0f, 1.0f, 256);
    // Neither growing nor fading can be set longer than the lifespan the emitter had when the menu
    // was built.
    MenuAddFloat(m, "Grow (sec):", &s_Grow, 0.0f, e->GetLifespan(), 256);
    MenuAddFloat(m, "Fade (sec):", &s_Fade, 0.0f, e->GetLifespan(), 256);
    MenuAddFloat(m, "Frame rate:", &s_FrameRate, 0.0f, 255.0f, 256);
    MenuAddInteger(m, "Max iterations:", &s_MaxIter, 16);
    if (iterative)
        MenuAddChoice(m, "Update bounds:", &s_UpdateBound, s_OffOn, 2);
    MenuAddChoice(m, "Draw bounds:", &s_DrawBound, s_Bounds, 3);
    if (e->GetNumPlanes() > 0)
        MenuAddChoice(m, "Draw collision planes:", &s_DrawPlanes, s_NoYes, 2);
    if (e->GetNumForces() > 0)
        MenuAddChoice(m, "Draw forces:", &s_DrawForces, s_NoYes, 2);
    if (e->GetEmitPolygon() != nullptr)
        MenuAddChoice(m, "Draw emit volume:", &s_DrawEmit, s_NoYes, 2);
    MenuAddChoice(m, "Set colours:", &s_UpdateColours, s_Switch, 2);
    MenuAddChoice(m, "Set rotation:", &s_UpdateSpin, s_Switch, 2);
    if (e->GetNumForces() > 0)
        MenuAddChoice(m, "Modify forces:", &s_UpdateForces, s_Switch, 2);
    if (e->GetNumPlanes() > 0)
        MenuAddChoice(m, "Modify planes:", &s_UpdatePlanes, s_Switch, 2);
    MenuAddFloat(m, "Bubble Amplitude:", &s_BublAmp, 0.0f, 50.0f, 512);
    MenuAddFloat(m, "Bubble Amplitude Var:", &s_BublAmpVar, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Bubble Period:", &s_BublPer, 0.0f, 255.0f, 1024);
    MenuAddFloat(m, "Bubble Period Var:", &s_BublPerVar, 0.0f, 1.0f, 256);
    MenuAddInteger(m, "Bubble Phase:", &s_BublPhase, 360);
    MenuAddFloat(m, "Bubble Phase Var:", &s_BublPhaseVar, 0.0f, 1.0f, 256);
    if (e->GetSpawn() != nullptr)
    {
        MenuAddChoice(m, "Set spawning:", &s_UpdateSpawn, s_Switch, 2);
        // The emitter, then each emitter down its chain, as far as the row's choices reach.
        long n = 0;
        // The limit also ends the walk if a chain leads back to itself.
        for (tZQEmitter* p = e; p != nullptr && n < MAX_CHAIN; p = p->GetSpawn(), ++n)
            MenuAddSelection(m, p->GetName());
        MenuAddItem(m, "Spawn control:", &s_SpawnControl, true);
    }

    m = &s_SpinMenu;
    MenuAddFloat(m, "Spin (Degs/sec):", &s_Spin, 0.0f, 1440.0f, 256);
    MenuAddFloat(m, "Spin Variance:", &s_Spinv, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Phase (Deg):", &s_Phase, 0.0f, 360.0f, 256);
    MenuAddFloat(m, "Phase Variance:", &s_Phasev, 0.0f, 1.0f, 256);
    MenuAddInteger(m, "Random Axis:", &s_RandomAxis, 2);
    MenuAddBack(m, &s_UpdateSpin);

    m = &s_ColourMenu;
    MenuAddFloat(m, "Midpoint:", &s_Mid, 0.0f, 1.0f, 256);
    MenuAddInteger(m, "ColInterp:", &s_ColInterp, 4);
    // A table of titles and variables, so that the twelve channels get identical rows from 0 to
    // 255.
    const struct
    {
        const char* pTitle;
        long* pVar;
    } channels[12] = {{"Start R:", &s_StartR}, {"Start G:", &s_StartG}, {"Start B:", &s_StartB},
                      {"Start A:", &s_StartA}, {"Mid R:", &s_MidR},     {"Mid G:", &s_MidG},
                      {"Mid B:", &s_MidB},     {"Mid A:", &s_MidA},     {"End R:", &s_EndR},
                      {"End G:", &s_EndG},     {"End B:", &s_EndB},     {"End A:", &s_EndA}};
    for (const auto& c : channels)
        MenuAddInteger(m, c.pTitle, c.pVar, 256);
    MenuAddBack(m, &s_UpdateColours);

    m = &s_SpawnMenu;
    MenuAddChoice(m, "Die on collision:", &s_DieOnCollision, s_NoYes, 2);
    MenuAddChoice(m, "Spawn on collision:", &s_SpawnOnCollision, s_NoYes, 2);
    MenuAddChoice(m, "Spawn on death:", &s_SpawnOnDeath, s_NoYes, 2);
    MenuAddChoice(m, "Spawn trails:", &s_SpawnTrails, s_NoYes, 2);
    MenuAddInteger(m, "Multiplier:", &s_SpawnMultiplier, 100);
    MenuAddFloat(m, "Multiplier var:", &s_SpawnVariation, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Min speed:", &s_SpawnSpeedMin, 0.0f, 2.0f, 256);
    MenuAddFloat(m, "Max speed:", &s_SpawnSpeedMax, 0.0f, 4.0f, 256);
    MenuAddInteger(m, "Generations:", &s_SpawnGenerations, 100);
    MenuAddFloat(m, "Amount:", &s_SpawnAmount, 0.0f, 1.0f, 256);
    MenuAddFloat(m, "Time:", &s_SpawnTime, 0.0f, 10.0f, 256);
    MenuAddFloat(m, "Time spread:", &s_SpawnTimeSpread, 0.0f, 1.0f, 256);

    // Used again for each row below, which works because MenuAddItem copies the title.
    char title[256];
    m = &s_ForceMenu;
    static const char* const s_ForceTypes[2] = {"Planar", "Spherical"};
    // More forces than this are not listed, since the arrays behind the rows hold four.
    const long forces = e->GetNumForces() < 4 ? e->GetNumForces() : 4;
    for (long i = 0; i < forces; ++i)
    {
        const tZQForce* f = e->GetForce(i);
        const char* pName = f->GetName();
        // The absolute value keeps the minimum below the maximum for a negative strength: -2 gives
        // a slider from -8 to 8.
        const float s = std::fabs(4.0f * f->GetStrength());
        std::snprintf(title, sizeof title, "'%s' strength:", pName);
        MenuAddFloat(m, title, &s_Strength[i], -s, s, 256);
        std::snprintf(title, sizeof title, "'%s' turbulence:", pName);
        MenuAddFloat(m, title, &s_Turbulence[i], 0.0f, std::fabs(f->GetStrength()), 256);
        std::snprintf(title, sizeof title, "'%s' turbulence speed:", pName);
        MenuAddFloat(m, title, &s_TurbulenceSpeed[i], 0.0f, 1.0f, 256);
        std::snprintf(title, sizeof title, "'%s' decay:", pName);
        MenuAddFloat(m, title, &s_Decay[i], 0.0f, 10.0f * f->GetDecay(), 256);
        std::snprintf(title, sizeof title, "'%s' type:", pName);
        MenuAddChoice(m, title, &s_Type[i], s_ForceTypes, 2);
    }
    MenuAddBack(m, &s_UpdateForces);

    m = &s_PlaneMenu;
    // Held to 16 by the size of s_Elasticity and s_Friction.
    const long planes = e->GetNumPlanes() < 16 ? e->GetNumPlanes() : 16;
    for (long i = 0; i < planes; ++i)
    {
        const char* pName = e->GetPlane(i)->GetName();
        std::snprintf(title, sizeof title, "'%s' elasticity:", pName);
        MenuAddFloat(m, title, &s_Elasticity[i], 0.0f, 2.0f, 256);
        std::snprintf(title, sizeof title, "'%s' friction:", pName);
        MenuAddFloat(m, title, &s_Friction[i], 0.0f, 2.0f, 256);
    }
    MenuAddBack(m, &s_UpdatePlanes);
}

// To be called when an emitter is taken up for editing: it builds the menus from it and goes back
// to the mode in which select starts the editing.
void Test_Particle_MenuInit(tZQEmitter* pEmitter)
{
    Test_Particle_CreateMenu(pEmitter);
    s_pdebug_MenuMode = 1;
    s_UpdateColours = s_UpdateForces = s_UpdatePlanes = s_UpdateSpawn = 0;
}

// If more than one flag is set, the first in this order wins; with none set, the main menu is
// current.
tMenuPrt* Test_Particle_CurrentMenu()
{
    return s_UpdateColours ? &s_ColourMenu
           : s_UpdateForces ? &s_ForceMenu
           : s_UpdatePlanes ? &s_PlaneMenu
           : s_UpdateSpin   ? &s_SpinMenu
           : s_UpdateSpawn  ? &s_SpawnMenu
                            : &s_Menu;
}

// A slider with a maximum is shown as a decimal, any other slider as a whole number, and a choice
// row as its text. An index outside the choices gives an empty text instead of a read past the
// table.
void Test_Particle_ValueText(const tMenuOptionPrt& o, char* pBuffer, long Size)
{
    const auto size = static_cast<size_t>(Size);
    const long val = o.pVar != nullptr ? *o.pVar : 0;
    const long n = o.NumSelections;
    if (o.Slider != 0 && o.MaxFloat > 0.0f)
    {
        // A slider with a maximum but no float shows its integer spread over 0 to MaxFloat: with
        // 256 steps and a maximum of 1, 255 reads as 1.000.
        if (o.pFloat != nullptr)
            std::snprintf(pBuffer, size, "%.3f", static_cast<double>(*o.pFloat));
        else
            std::snprintf(pBuffer, size, "%.3f",
                          n > 1 ? static_cast<double>(static_cast<float>(val) * o.MaxFloat / static_cast<float>(n - 1))
                                : 0.0);
    }
    else if (o.Slider != 0)
        std::snprintf(pBuffer, size, "%ld", o.Centre ? val - n / 2 : val);
    else
        std::snprintf(pBuffer, size, "%s", val >= 0 && val < n && o.pItem[val] != nullptr ? o.pItem[val] : "");
}

void Test_Particle_DrawMenu(tMenuPrt* pMenu)
{
    char value[64];
    for (long i = 0; i < pMenu->MaxOption && i < MAX_OPTIONS; ++i)
    {
        const tMenuOptionPrt& o = pMenu->Option[i];
        zqfontstyle style(0xFFFFFF80u);
        // The current row stands out in edit mode alone, which also tells the user that the
        // buttons now change values.
        if (s_pdebug_MenuMode == 2)
            style = zqfontstyle(i == pMenu->CurrentOption ? 0xFFFF00FFu : 0xFFFFFFFFu, 0x00000080u);
        Test_Particle_ValueText(o, value, sizeof value);
        Test_Particle_DrawString(o.Title, value, &style);
    }
}

// Runs once a frame: it lays out the columns, picks the menu, applies the input, then draws the
// menu and the statistics. m_Pressed has to keep a bit set for as long as the button is down,
// since the repeat counts frames on it.
void Test_Particle_Menu(tZQEmitter* pEmitter, const tZQInput::tReadData& rInput)
{
    const uint32_t pressed = rInput.m_Pressed;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    s_pdebug_TextX1 = screen.TopLeft.X + 32.0f;
    s_pdebug_TextY = screen.TopLeft.Y + 32.0f;
    // Must come before the reset below, which starts gathering the widest label for this frame.
    s_pdebug_TextX2 = 16.0f + s_pdebug_MaxX;
    s_pdebug_MaxX = 0.0f;

    tMenuPrt* pMenu = Test_Particle_CurrentMenu();
    // The index has to be put right before the row reference is taken from it, as a rebuilt menu
    // may have fewer rows.
    if (pMenu->CurrentOption < 0 || pMenu->CurrentOption >= pMenu->MaxOption)
        pMenu->CurrentOption = 0;
    // In an empty menu the reference below still names the first slot, and this flag keeps input
    // from changing it.
    const bool hasRow = pMenu->MaxOption > 0;
    tMenuOptionPrt& o = pMenu->Option[pMenu->CurrentOption];

    // The count is full only if the last frame had no button down, so a second button pressed
    // while one is held does not count as a new press.
    if (s_Debounce == DEBOUNCE)
    {
        if (s_pdebug_MenuMode == 1)
        {
            if (pressed & tInput::ACTION_BACK)
                s_pdebug_MenuMode = 0;
            else if (pressed & tInput::ACTION_SELECT)
                s_pdebug_MenuMode = 2;
        }
        else if (s_pdebug_MenuMode == 2)
        {
            if (pressed & tInput::ACTION_BACK)
            {
                // Back leaves edit mode from the main menu only. From a sub-menu it returns to the
                // main menu, still editing.
                if (pMenu == &s_Menu)
                    s_pdebug_MenuMode = 1;
                else
                    s_UpdateColours = s_UpdateForces = s_UpdatePlanes = s_UpdateSpin = s_UpdateSpawn = 0;
            }
            else if (pressed & tInput::ACTION_UP)
                MoveHighlight(pMenu, -1);
            else if (pressed & tInput::ACTION_DOWN)
                MoveHighlight(pMenu, 1);
            else if (!hasRow)
            {
            }
            else if (pressed & tInput::ACTION_SELECT)
                StepInteger(o, 1);
            else if (pressed & tInput::ACTION_RIGHT)
            {
                // A press moves a float by a single step, such as 1 / 256 for a slider up to 1.
                if (IsFloatRow(o))
                    StepFloat(o, o.MaxFloat / Steps(o));
                else
                    StepInteger(o, 1);
            }
            else if (pressed & tInput::ACTION_LEFT)
            {
                if (IsFloatRow(o))
                    StepFloat(o, -o.MaxFloat / Steps(o));
                else
                    StepInteger(o, -1);
            }
        }
    }
    else if (s_Debounce == 0 && s_pdebug_MenuMode == 2)
    {
        // The repeat speeds up with the square of the analogue reading. At 1.0 it moves five steps
        // a frame; at 0.5 it comes to 1.25, which an integer row cuts to 1; below about 0.45 an
        // integer row stands still while a float still creeps.
        const auto repeat = [&](long Index, float Sign)
        {
            const float v = rInput.m_AnalogueValues[Index];
            if (IsFloatRow(o))
                StepFloat(o, Sign * o.MaxFloat * 5.0f * v * v / Steps(o));
            else if (o.pVar != nullptr && o.NumSelections > 0)
            {
                // Held, a value stops at its ends.
                long x = *o.pVar + static_cast<long>(Sign * static_cast<float>(static_cast<long>(5.0f * v * v)));
                if (x > o.NumSelections - 1)
                    x = o.NumSelections - 1;
                if (x < 0)
                    x = 0;
                *o.pVar = x;
            }
        };
        if (!hasRow)
        {
        }
        else if (pressed & tInput::ACTION_RIGHT)
            repeat(tInput::INDEX_RIGHT, 1.0f);
        else if (pressed & tInput::ACTION_LEFT)
            repeat(tInput::INDEX_LEFT, -1.0f);
        // Left and right take priority, so the highlight cannot slip to another row while a value
        // is being changed.
        if (pressed & (tInput::ACTION_UP | tInput::ACTION_DOWN) &&
            !(pressed & (tInput::ACTION_RIGHT | tInput::ACTION_LEFT)))
        {
            // The decrement happens whatever the outcome, and the count is set again when the
            // highlight moves.
            if (s_Debounce2-- == 0)
            {
                MoveHighlight(pMenu, pressed & tInput::ACTION_UP ? -1 : 1);
                s_Debounce2 = DEBOUNCE2;
            }
        }
    }
    // Any action bit keeps the count running, and it stays at 0 while something is held. Only a
    // frame with nothing pressed fills it again and allows a new press.
    if (pressed != 0)
    {
        if (s_Debounce > 0)
            --s_Debounce;
    }
    else
    {
        s_Debounce = DEBOUNCE;
        s_Debounce2 = DEBOUNCE2;
    }

    // The menu chosen before the input: a switch row opens its sub-menu on the next frame.
    Test_Particle_DrawMenu(pMenu);

    // The statistics start level with the first menu row, to the right of the value column.
    float y = s_pdebug_TextY = screen.TopLeft.Y + 32.0f;
    const float x = s_pdebug_TextX2 + 100.0f;
    // The fourth column of this matrix holds the position that is printed below.
    const msmatrix* pM = pEmitter->GetStack();
    y = ZQFont_DrawString(x, y, "Particles:\t%d", static_cast<int>(pEmitter->GetNumParticles()));
    y = ZQFont_DrawString(x, y, "Emit pos:\t(%.2f, %.2f, %.2f)", static_cast<double>(pM->m44[0][3]),
                          static_cast<double>(pM->m44[1][3]), static_cast<double>(pM->m44[2][3]));
    y = ZQFont_DrawString(x, y, "Emit rate:\t%.2f/sec", static_cast<double>(s_EmitRate));
    if (pEmitter->GetSpawn() != nullptr)
        y = ZQFont_DrawString(x, y, "Spawn:\t%s", pEmitter->GetSpawn()->GetName());
    // Two counts, because respawning emitters are passed over without taking a line: shown guards
    // the three slots of s_MaxActive, and walked limits the length of the walk.
    long shown = 0, walked = 0;
    for (tZQEmitter* p = pEmitter; p != nullptr && shown < 3 && walked < MAX_CHAIN; p = p->GetSpawn(), ++walked)
    {
        if (p->GetRespawn())
            continue;
        const long active = p->GetNumActive();
        if (active > s_MaxActive[shown])
            s_MaxActive[shown] = active;
        y = ZQFont_DrawString(x, y, "Active (%s):\t%d", p->GetName(), static_cast<int>(active));
        y = ZQFont_DrawString(x, y, "Max (%s):\t%d", p->GetName(), static_cast<int>(s_MaxActive[shown]));
        ++shown;
    }
}
} // namespace ZQParticleEditor

using namespace ZQParticleEditor;

// Loads the working copies from an emitter, and should run before its menu is used so that the
// rows start from its real values. What is read here has to match what ZQParticleDebug_SetVars
// writes, conversions included. Forces and planes are not touched by either.
void ZQParticleDebug_GetVars(tZQEmitter* e)
{
    s_Drag = e->GetDrag();
    s_EmitSpeed = e->GetEmitSpeed();
    s_EmitType = e->GetEmitType();
    s_FrameRate = e->GetFrameRate();
    s_MaxIter = e->GetMaxIterations();
    // Radians to degrees: half a turn, 3.1415927, becomes 180.
    s_Spin = e->GetSpin() * 180.0f / PI;
    s_Spinv = e->GetSpinVariation();
    s_Phase = e->GetPhase() * 180.0f / PI;
    s_Phasev = e->GetPhaseVariation();
    // An angle of 0 is loaded as 180, which the centred row shows as 0.
    s_OffAxis = ToDegrees(e->GetOffAxis(), 180);
    s_OffAxisVar = ToDegrees(e->GetOffAxisVariation(), 0);
    s_OffPlane = ToDegrees(e->GetOffPlane(), 180);
    s_OffPlaneVar = ToDegrees(e->GetOffPlaneVariation(), 0);
    s_Orientv = e->GetOrientationVariation();
    s_Mid = e->GetMidpoint();
    s_EmitVar = e->GetEmitVariation();
    // The getters write bytes while the menu edits longs, so the colours pass through this array
    // and are widened one by one.
    uint8_t c[12];
    e->GetStartCol(&c[0], &c[1], &c[2], &c[3]);
    e->GetMidCol(&c[4], &c[5], &c[6], &c[7]);
    e->GetEndCol(&c[8], &c[9], &c[10], &c[11]);
    // Must follow the order in which c was filled: start, middle, end, and red, green, blue, alpha
    // within each.
    long* channels[12] = {&s_StartR, &s_StartG, &s_StartB, &s_StartA, &s_MidR, &s_MidG,
                          &s_MidB,   &s_MidA,   &s_EndR,   &s_EndG,   &s_EndB, &s_EndA};
    for (int i = 0; i < 12; ++i)
        *channels[i] = c[i];
    s_ColInterp = static_cast<long>(e->GetColourInterpolate());
    s_pdebug_Size = e->GetSize();
    s_SizeV = e->GetSizeVariation();
    s_Grow = e->GetGrowTime();
    s_Fade = e->GetFadeTime();
    s_Lifespan = e->GetLifespan();
    // Flags are brought to exactly 0 or 1, because the rows use them as an index or a step count.
    s_RandomAxis = e->GetRandomAxis() ? 1 : 0;
    s_BublAmp = e->GetBubbleAmplitude();
    s_BublAmpVar = e->GetBubbleAmplitudeVariation();
    s_BublPer = e->GetBubblePeriod();
    s_BublPerVar = e->GetBubblePeriodVariation();
    s_BublPhase = e->GetBubblePhase();
    s_BublPhaseVar = e->GetBubblePhaseVariation();
    // No row edits this one; it is carried through so that SetVars gives back the same value.
    s_Respawn = e->GetRespawn() ? 1 : 0;
    s_DieOnCollision = e->GetDieOnCollision() ? 1 : 0;
    s_SpawnOnCollision = e->GetSpawnOnCollision() ? 1 : 0;
    s_SpawnOnDeath = e->GetSpawnOnDeath() ? 1 : 0;
    s_SpawnTrails = e->GetSpawnTrails() ? 1 : 0;
    s_SpawnGenerations = e->GetSpawnGenerations();
    s_SpawnAmount = e->GetSpawnAmount();
    s_SpawnMultiplier = e->GetSpawnMultiplier();
    s_SpawnVariation = e->GetSpawnVariation();
    s_SpawnSpeedMin = e->GetSpawnSpeedMin();
    s_SpawnSpeedMax = e->GetSpawnSpeedMax();
    s_SpawnTime = e->GetSpawnTime();
    s_SpawnTimeSpread = e->GetSpawnTimeSpread();
}

// Writes every working copy listed here, changed or not, so they must have been loaded from this
// same emitter first. Otherwise it would take on another emitter's settings.
void ZQParticleDebug_SetVars(tZQEmitter* e)
{
    e->SetDrag(s_Drag);
    e->SetEmitSpeed(s_EmitSpeed);
    e->SetEmitType(s_EmitType);
    e->SetFrameRate(s_FrameRate);
    e->SetMaxIterations(s_MaxIter);
    // The reverse of the conversion in GetVars: 180 degrees become 3.1415927.
    e->SetSpin(s_Spin * PI / 180.0f);
    e->SetSpinVariation(s_Spinv);
    e->SetPhase(s_Phase * PI / 180.0f);
    e->SetPhaseVariation(s_Phasev);
    // The same offsets as in GetVars must be used, or the angle would turn by half a circle.
    e->SetOffAxis(FromDegrees(s_OffAxis, 180));
    e->SetOffAxisVariation(FromDegrees(s_OffAxisVar, 0));
    e->SetOffPlane(FromDegrees(s_OffPlane, 180));
    e->SetOffPlaneVariation(FromDegrees(s_OffPlaneVar, 0));
    // Straight ahead and no spread are written as they are, not one unit off.
    if (s_OffAxis == 180)
        e->SetOffAxis(0);
    if (s_OffAxisVar == 0)
        e->SetOffAxisVariation(0);
    if (s_OffPlane == 180)
        e->SetOffPlane(0);
    if (s_OffPlaneVar == 0)
        e->SetOffPlaneVariation(0);
    e->SetOrientation(&s_Orient);
    e->SetOrientationVariation(s_Orientv);
    e->SetMidpoint(s_Mid);
    e->SetEmitVariation(s_EmitVar);
    e->SetStartCol(s_StartR, s_StartG, s_StartB, s_StartA);
    e->SetMidCol(s_MidR, s_MidG, s_MidB, s_MidA);
    e->SetEndCol(s_EndR, s_EndG, s_EndB, s_EndA);
    e->SetColourInterpolate(static_cast<unsigned long>(s_ColInterp));
    e->SetSize(s_pdebug_Size);
    e->SetSizeVariation(s_SizeV);
    e->SetGrowTime(s_Grow);
    e->SetFadeTime(s_Fade);
    // A particle lives one frame at least.
    if (s_FrameRate > 0.0f && s_Lifespan < 1.0f / s_FrameRate)
        s_Lifespan = 1.0f / s_FrameRate;
    e->SetLifespan(s_Lifespan);
    e->SetRandomAxis(s_RandomAxis != 0);
    e->SetBubbleAmplitude(s_BublAmp);
    e->SetBubbleAmplitudeVariation(s_BublAmpVar);
    e->SetBubblePeriod(s_BublPer);
    e->SetBubblePeriodVariation(s_BublPerVar);
    e->SetBubblePhase(s_BublPhase);
    e->SetBubblePhaseVariation(s_BublPhaseVar);
    e->SetRespawn(s_Respawn != 0);
    e->SetDieOnCollision(s_DieOnCollision != 0);
    e->SetSpawnOnCollision(s_SpawnOnCollision != 0);
    e->SetSpawnOnDeath(s_SpawnOnDeath != 0);
    e->SetSpawnTrails(s_SpawnTrails != 0);
    // The spawn settings go to the emitter given, not down its chain.
    e->SetSpawnGenerations(s_SpawnGenerations);
    e->SetSpawnAmount(s_SpawnAmount);
    e->SetSpawnMultiplier(s_SpawnMultiplier);
    e->SetSpawnVariation(s_SpawnVariation);
    e->SetSpawnSpeedMin(s_SpawnSpeedMin);
    e->SetSpawnSpeedMax(s_SpawnSpeedMax);
    e->SetSpawnTime(s_SpawnTime);
    e->SetSpawnTimeSpread(s_SpawnTimeSpread);
}

#endif
