// The point, sprite and model emitters: their records, references, particle arrays, the sprite's and model's
// per-particle values, the point drawing and the model drawing.
#include "ZQ2D/ZQ2D.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>
#include <cstring>

// Builds three kinds of emitter on tZQEmitter, whose own version runs first in each load,
// reference, array claim and particle creation. StartLoad reads the kind's fields after the base
// ones, attaches a material or model and claims the particle arrays. StartReference instead takes
// its settings from a live emitter of the same kind, shares its asset under a further count, then
// claims arrays and initialises the particles. The per-particle arrays are parallel, with one
// index for one particle, and both Render methods treat an age from 0 up to but not including
// m_Lifespan as live. Points are plotted straight to the screen, while models are drawn by filling
// the model's instance records and processing the model once.
const float tZQSpriteEmitter::s_SizeMultiplier = 1.4142135f;

namespace
{
constexpr int NAME_CHARS = 256;
constexpr float PI = 3.1415927f;

// Reads into a local array first, so a failed read leaves *pC as it was.
bool ReadColour(tZQAssetFile& File, tZQEmitter::tParticleColour* pC)
{
    uint8_t b[4];
    if (!File.Get8s(b, 4))
        return false;
    *pC = {b[0], b[1], b[2], b[3]};
    return true;
}

// The record order is mode, start, mid, end, mid point, and the || chain stops at the first failed
// read. Colours read before a failure are already stored, so a caller that gets false must not
// rely on the set.
bool ReadColourSet(tZQAssetFile& File, long* pMode, tZQEmitter::tParticleColour* pStart,
                   tZQEmitter::tParticleColour* pMid, tZQEmitter::tParticleColour* pEnd, float* pMidPoint)
{
    // The file holds 32 bits, but long is wider on some platforms, so the mode is read into an
    // int32_t and widened afterwards.
    int32_t mode = 0;
    if (!File.Get32(&mode) || !ReadColour(File, pStart) || !ReadColour(File, pMid) || !ReadColour(File, pEnd) ||
        !File.Get32(pMidPoint))
        return false;
    *pMode = mode;
    return true;
}

// Shared exit for a record that ends early. It returns false so that a StartLoad can report, reset
// and fail in one return statement. The name is used before Reset is called on the emitter.
bool Short(tZQEmitter& e)
{
    ZQASSERTF(false, ("Emitter '%s': record too short", e.GetName()));
    tZQAssetErr::Set("emitter record too short");
    e.Reset();
    return false;
}

// Each draw call returns the Y for the next line, and the last one goes back to the caller through
// the reference, so further lines can follow below. The mid point is a fraction: 0.5 prints as
// 50.00%.
void PreviewColours(float& X, float& Y, const tZQEmitter::tParticleColour& s, const tZQEmitter::tParticleColour& m,
                    const tZQEmitter::tParticleColour& e, float MidPoint, long Mode)
{
    Y = ZQFont_DrawString(X, Y, "Start col:\t(%d, %d, %d, %d)", s.R, s.G, s.B, s.A);
    Y = ZQFont_DrawString(X, Y, "Mid col:\t\t(%d, %d, %d, %d)", m.R, m.G, m.B, m.A);
    Y = ZQFont_DrawString(X, Y, "End col:\t(%d, %d, %d, %d)", e.R, e.G, e.B, e.A);
    Y = ZQFont_DrawString(X, Y, "Mid point:\t%.2f%%", MidPoint * 100.0f);
    Y = ZQFont_DrawString(X, Y, "Interpolate:\t%d", static_cast<int>(Mode));
}
} // namespace

// ---- Points ----------------------------------------------------------------------------------------------------

bool tZQPointEmitter::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQEmitter::StartLoad(File, DataSize, Version))
        return false;
    char material[NAME_CHARS];
    if (!File.GetStringRounded(material, NAME_CHARS) ||
        !ReadColourSet(File, &m_ColourInterpolate, &m_StartCol, &m_MidCol, &m_EndCol, &m_MidPoint))
        return Short(*this);
    // A material that is not found gives null, which is passed on to SetEmitAsset, and the load
    // still returns true after the assertion.
    tZQMaterial* pMaterial = tZQMaterial::Find(material, false);
    ZQASSERTF(pMaterial != nullptr, ("Can't find material '%s' to attach to emitter '%s'\n", material, GetName()));
    SetEmitAsset(pMaterial);
    ClaimParticles(m_NumParticles, false);
    return true;
}

bool tZQPointEmitter::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    // The cast rejects a source of another kind before the base class has changed anything in this
    // emitter.
    auto* pFrom = dynamic_cast<tZQPointEmitter*>(&rFromAsset);
    if (pFrom == nullptr || !tZQEmitter::StartReference(rFromAsset, Flags))
        return false;
    m_StartCol = pFrom->m_StartCol;
    m_MidCol = pFrom->m_MidCol;
    m_EndCol = pFrom->m_EndCol;
    m_MidPoint = pFrom->m_MidPoint;
    m_ColourInterpolate = pFrom->m_ColourInterpolate;
    // Both emitters now point at one material, so the count goes up before the pointer is taken.
    // Without it, releasing one emitter's hold would use up the count the other relies on.
    if (pFrom->m_pEmitAsset != nullptr)
        pFrom->m_pEmitAsset->IncRef();
    SetEmitAsset(pFrom->m_pEmitAsset);
    // The arrays are claimed before the particles are initialised, since creating a particle
    // writes into them by index.
    ClaimParticles(m_NumParticles, true);
    InitialiseParticles();
    return true;
}

void tZQPointEmitter::ClaimParticles(long Count, bool Reference)
{
    tZQEmitter::ClaimParticles(Count, Reference);
    ClaimParticleMemory();
}

void tZQPointEmitter::Preview(float& X, float& Y)
{
    tZQEmitter::Preview(X, Y);
    PreviewColours(X, Y, m_StartCol, m_MidCol, m_EndCol, m_MidPoint, m_ColourInterpolate);
}

// Walks the whole pool, because live and dead particles are mixed in it. An age that passes the
// test also proves m_Lifespan is above 0, so PlotPoint can divide by it.
void tZQPointEmitter::Render()
{
    for (long i = 0; i < m_NumParticles; ++i)
    {
        const float a = m_pAge[i];
        if (a >= 0.0f && a < m_Lifespan)
            PlotPoint(&m_pPosition[i], a, m_Lifespan);
    }
}

// Projects the position, drops it if it is too near or outside the screen, and otherwise draws a
// line one unit long in the colour for its age. Age must be from 0 to Lifespan, and Lifespan above
// 0.
void tZQPointEmitter::PlotPoint(const zqvector* pPosition, float Age, float Lifespan)
{
    zqvector screen;
    float inverseW = 0.0f;
    ZQCamera_WorldToScreen(pPosition, &screen, &inverseW);
    // Visible points have a negative inverseW: -0.01 gives a depth of 100, which is kept, and -0.1
    // gives 10, which falls short of the limit of 16 below.
    const float depth = -1.0f / inverseW;
    const float w = static_cast<float>(g_ZQScreen->Width), h = static_cast<float>(g_ZQScreen->Height);
    // Screen coordinates are centred on (320, 240) whatever the real size. A 640 by 480 screen
    // spans 0 to 640 and 0 to 480, while a 1280 by 720 one spans -320 to 960 and -120 to 600.
    const float left = 320.0f - w / 2.0f, top = 240.0f - h / 2.0f, right = 320.0f + w / 2.0f,
                bottom = 240.0f + h / 2.0f;
    // The depth test is written as a negation so that a NaN depth is rejected too.
    if (!(depth >= 16.0f) || screen.X > right || screen.X < left || screen.Y > bottom || screen.Y < top)
        return;
    const uint32_t colour =
        ColourByAge(m_StartCol, m_MidCol, m_EndCol, m_MidPoint, m_ColourInterpolate, Age / Lifespan);
    tZQ2DCoord a, b;
    a.Set(screen.X, screen.Y);
    b.Set(screen.X + 1.0f, screen.Y);
    ZQ2D_PlotLine(a, b, colour, 1.0f);
}

// ---- Sprites ---------------------------------------------------------------------------------------------------

tZQSpriteEmitter::tZQSpriteEmitter(const char* pName)
    : tZQEmitter(pName), m_Size(1.0f), m_SizeVariation(0.0f), m_GrowTime(0.0f), m_FadeTime(0.0f), m_Spin(0.0f),
      m_SpinVariation(0.0f), m_Phase(0.0f), m_PhaseVariation(0.0f), m_XScale(1.0f), m_YScale(1.0f)
{
}

bool tZQSpriteEmitter::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQEmitter::StartLoad(File, DataSize, Version))
        return false;
    char material[NAME_CHARS];
    // The eight floats are stored in the order of the assignments below, each value followed by
    // its variation except for the grow and fade times. Changing the order here would misread
    // existing files.
    float v[8];
    if (!File.GetStringRounded(material, NAME_CHARS) || !File.Get32s(v, 8) ||
        !ReadColourSet(File, &m_ColourInterpolate, &m_StartCol, &m_MidCol, &m_EndCol, &m_MidPoint))
        return Short(*this);
    m_Size = v[0];
    m_SizeVariation = v[1];
    m_GrowTime = v[2];
    m_FadeTime = v[3];
    m_Spin = v[4];
    m_SpinVariation = v[5];
    m_Phase = v[6];
    m_PhaseVariation = v[7];
    // Growing and fading must fit in one life without overlapping, and growing takes precedence.
    // With a lifespan of 2, a grow time of 1.5 and a fade time of 1, the fade is cut to 0.5; a
    // grow time of 3 becomes 2 and leaves no fade.
    if (m_GrowTime > m_Lifespan)
        m_GrowTime = m_Lifespan;
    if (m_FadeTime > m_Lifespan - m_GrowTime)
        m_FadeTime = m_Lifespan - m_GrowTime;
    tZQMaterial* pMaterial = tZQMaterial::Find(material, false);
    ZQASSERTF(pMaterial != nullptr, ("Can't find material '%s' to attach to emitter '%s'\n", material, GetName()));
    SetEmitAsset(pMaterial);
    ClaimParticles(m_NumParticles, false);
    return true;
}

bool tZQSpriteEmitter::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    auto* pFrom = dynamic_cast<tZQSpriteEmitter*>(&rFromAsset);
    if (pFrom == nullptr || !tZQEmitter::StartReference(rFromAsset, Flags))
        return false;
    m_Size = pFrom->m_Size;
    m_SizeVariation = pFrom->m_SizeVariation;
    m_GrowTime = pFrom->m_GrowTime;
    m_FadeTime = pFrom->m_FadeTime;
    m_Spin = pFrom->m_Spin;
    m_SpinVariation = pFrom->m_SpinVariation;
    m_Phase = pFrom->m_Phase;
    m_PhaseVariation = pFrom->m_PhaseVariation;
    if (pFrom->m_pEmitAsset != nullptr)
        pFrom->m_pEmitAsset->IncRef();
    SetEmitAsset(pFrom->m_pEmitAsset);
    ClaimParticles(m_NumParticles, true);
    InitialiseParticles();
    return true;
}

// The rotation and size arrays get the same Count as the base arrays, as CreateParticle indexes
// them all with the same i.
void tZQSpriteEmitter::ClaimParticles(long Count, bool Reference)
{
    tZQEmitter::ClaimParticles(Count, Reference);
    ClaimParticleMemory();
    ClaimArray(m_pRotationAngle, Count);
    ClaimArray(m_pSize, Count);
}

// Gives particle i its own angle, size and spin, each spread evenly around the emitter's setting.
// An array that has not been claimed is null and is skipped.
void tZQSpriteEmitter::CreateParticle(const msmatrix* pM, long i, bool Spawned)
{
    tZQEmitter::CreateParticle(pM, i, Spawned);
    if (m_pRotationAngle != nullptr)
    {
        // The variation is a fraction of the phase, not an angle. A phase of 2 with a variation of
        // 0.25 gives d = 0.5 and angles from 1.5 to 2.5, while a phase of 0 gives 0 whatever the
        // variation.
        const float d = m_Phase * m_PhaseVariation;
        float angle = m_Phase + ZQAlgebra_RndF(2.0f * d) - d;
        // Angles above pi come down by one full turn, so 4.0 becomes about -2.28. One step is
        // enough only while the phase and its spread stay below three pi.
        if (angle > PI)
            angle -= 2.0f * PI;
        m_pRotationAngle[i] = angle;
    }
    // A particle created with Spawned set keeps the size already in the array, so this block must
    // not overwrite it.
    if (m_pSize != nullptr && !Spawned)
    {
        const float d = m_Size * m_SizeVariation;
        // The stored size includes the multiplier. A size of 2 with a variation of 0.5 ranges from
        // 1 to 3 before it and from about 1.41 to 4.24 after it, so code that reads m_pSize must
        // not apply it again.
        m_pSize[i] = (m_Size + ZQAlgebra_RndF(2.0f * d) - d) * s_SizeMultiplier;
    }
    if (m_pSpin != nullptr)
    {
        const float d = m_Spin * m_SpinVariation;
        m_pSpin[i] = m_Spin + ZQAlgebra_RndF(2.0f * d) - d;
    }
}

void tZQSpriteEmitter::Preview(float& X, float& Y)
{
    tZQEmitter::Preview(X, Y);
    PreviewColours(X, Y, tZQEmitter::m_StartCol, tZQEmitter::m_MidCol, tZQEmitter::m_EndCol, tZQEmitter::m_MidPoint,
                   tZQEmitter::m_ColourInterpolate);
}

// ---- Models ----------------------------------------------------------------------------------------------------

tZQModelEmitter::tType& tZQModelEmitter::GetAssetType()
{
    // A local static is constructed on the first call, so the type object exists whenever it is
    // asked for, and each caller gets the same one.
    static tType s_Type;
    return s_Type;
}

void tZQModelEmitter::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQModelEmitter::tZQModelEmitter(const char* pName)
    : tZQEmitter(pName), m_pOrientation(nullptr), m_Spin(0.0f), m_SpinVariation(0.0f), m_Phase(0.0f),
      m_PhaseVariation(0.0f), m_RandomAxis(true), m_Orientation(0.0f, 0.0f, 1.0f, 0.0f), m_OrientationVariation(0.0f),
      m_Size(1.0f), m_SizeVariation(0.0f), m_GrowTime(0.0f), m_FadeTime(0.0f)
{
}

// The orientation array belongs to this class, so it is freed here, after the base has reset its
// own part.
void tZQModelEmitter::Reset()
{
    tZQEmitter::Reset();
    FreeArray(m_pOrientation);
}

long tZQModelEmitter::DoGetSize()
{
    return static_cast<long>(sizeof(tZQModelEmitter)) + tZQEmitter::DoGetSize() +
           (m_pOrientation != nullptr ? m_NumParticles * static_cast<long>(sizeof(zqvector)) : 0);
}

bool tZQModelEmitter::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQEmitter::StartLoad(File, DataSize, Version))
        return false;
    char model[NAME_CHARS];
    float v[8], o[4];
    bool randomAxis = true;
    if (!File.GetStringRounded(model, NAME_CHARS) || !File.Get32s(v, 8) || !File.GetBool(&randomAxis) ||
        !File.Get32s(o, 4))
        return Short(*this);
    // Records before version 4 end at the orientation, so reading colours from them would run past
    // their data. Their emitters keep the colours they already had.
    if (Version >= 4 && !ReadColourSet(File, &m_ColourInterpolate, &m_StartCol, &m_MidCol, &m_EndCol, &m_MidPoint))
        return Short(*this);
    m_Size = v[0];
    m_SizeVariation = v[1];
    m_GrowTime = v[2];
    m_FadeTime = v[3];
    m_Spin = v[4];
    m_SpinVariation = v[5];
    m_Phase = v[6];
    m_PhaseVariation = v[7];
    m_RandomAxis = randomAxis;
    // The last four floats are the axis in o[0] to o[2] and its variation in o[3]. The axis goes
    // to Render unnormalised, so the file should hold a unit vector.
    m_Orientation = zqvector(o[0], o[1], o[2], 0.0f);
    m_OrientationVariation = o[3];
    ClaimParticles(m_NumParticles, false);
    // The emitter holds a counted reference to its model.
    tZQModel* pModel = tZQModel::Find(model);
    if (pModel != nullptr)
        pModel->IncRef();
    ZQASSERTF(pModel != nullptr, ("Can't find model '%s' to attach to emitter '%s'", model, GetName()));
    SetEmitAsset(pModel);
    return true;
}

bool tZQModelEmitter::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    auto* pFrom = dynamic_cast<tZQModelEmitter*>(&rFromAsset);
    if (pFrom == nullptr || !tZQEmitter::StartReference(rFromAsset, Flags))
        return false;
    m_Size = pFrom->m_Size;
    m_SizeVariation = pFrom->m_SizeVariation;
    m_GrowTime = pFrom->m_GrowTime;
    m_FadeTime = pFrom->m_FadeTime;
    m_Spin = pFrom->m_Spin;
    m_SpinVariation = pFrom->m_SpinVariation;
    m_Phase = pFrom->m_Phase;
    m_PhaseVariation = pFrom->m_PhaseVariation;
    m_RandomAxis = pFrom->m_RandomAxis;
    m_Orientation = pFrom->m_Orientation;
    m_OrientationVariation = pFrom->m_OrientationVariation;
    ClaimParticles(m_NumParticles, true);
    InitialiseParticles();
    // The count is raised for this emitter before it shares the source's model; a source without a
    // model passes on null, which Render checks for.
    if (pFrom->m_pEmitAsset != nullptr)
        pFrom->m_pEmitAsset->IncRef();
    SetEmitAsset(pFrom->m_pEmitAsset);
    return true;
}

void tZQModelEmitter::ClaimParticles(long Count, bool Reference)
{
    tZQEmitter::ClaimParticles(Count, Reference);
    ClaimParticleMemory();
    ClaimArray(m_pOrientation, Count);
    ClaimArray(m_pRotationAngle, Count);
    ClaimArray(m_pSize, Count);
}

// Sets the angle, spin, axis and size of particle i. Unlike the sprite version, it leaves the
// angle unwrapped and sets the size for spawned particles as well.
void tZQModelEmitter::CreateParticle(const msmatrix* pM, long i, bool Spawned)
{
    tZQEmitter::CreateParticle(pM, i, Spawned);
    if (m_pRotationAngle != nullptr)
    {
        const float d = m_Phase * m_PhaseVariation;
        m_pRotationAngle[i] = m_Phase + ZQAlgebra_RndF(2.0f * d) - d;
    }
    if (m_pSpin != nullptr)
    {
        const float d = m_Spin * m_SpinVariation;
        m_pSpin[i] = m_Spin + ZQAlgebra_RndF(2.0f * d) - d;
    }
    if (m_pOrientation != nullptr)
    {
        if (m_RandomAxis)
        {
            zqvector v;
            float l = 0.0f;
            // Picks points in a cube from -1 to 1 until one lies inside the unit sphere, which
            // makes all directions equally likely; keeping the corners would favour the diagonals.
            // (1, 1, 0) has length 1.41 and is retried, while (0.3, 0.4, 0) has length 0.5 and
            // becomes (0.6, 0.8, 0). The lower limit avoids dividing by almost nothing. About half
            // the tries succeed.
            do
            {
                v = zqvector(ZQAlgebra_RndF(2.0f) - 1.0f, ZQAlgebra_RndF(2.0f) - 1.0f, ZQAlgebra_RndF(2.0f) - 1.0f,
                             0.0f);
                l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
            } while (l < 0.001f || l > 1.0f);
            m_pOrientation[i] = zqvector(v.X / l, v.Y / l, v.Z / l, 0.0f);
        }
        else
            m_pOrientation[i] = m_Orientation;
    }
    if (m_pSize != nullptr)
    {
        const float d = m_Size * m_SizeVariation;
        m_pSize[i] = m_Size + ZQAlgebra_RndF(2.0f * d) - d;
    }
}

// Packs a matrix, and a colour if the model takes one, into the model's instance records for each
// live particle, blanks the remaining records, then has the model processed and drawn once for the
// whole emitter.
void tZQModelEmitter::Render()
{
    auto* pModel = static_cast<tZQModel*>(m_pEmitAsset);
    if (pModel == nullptr || pModel->GetInstancedData() == nullptr)
        return;
    auto* records = static_cast<uint8_t*>(pModel->GetInstancedData());
    pModel->SetUpdatedInstanceData(true);
    const long stride = pModel->GetInstancedStride();
    const long maxInstances = pModel->GetMaxInstances();
    // A record starts with a 4 by 4 float matrix of 64 bytes, so with a smaller stride each copy
    // would run into the next record.
    if (stride < 64)
        return;
    // Byte offset of the colour inside a record, or -1 for none. It is the sum of the sizes of the
    // streams before the colour: if one stream of 64 bytes comes first, the offset is 64.
    long colourAt = -1;
    if (pModel->GetModelFlags() & tZQModel::MODELFLAG_INSTANCE_COLOUR)
    {
        const int8_t* streams = pModel->GetInstancedStreams();
        long offset = 0;
        for (int s = 0; streams != nullptr && s < tZQModel::MAX_INSTANCE_STREAMS && streams[s] != tZQModel::INSTANCED_END;
             ++s)
        {
            // An id out of range would index past the size table, so the walk ends there and no
            // colour is written.
            if (streams[s] < 0 || streams[s] >= tZQModel::INSTANCED_MAX)
                break;
            if (streams[s] == tZQModel::COLOURMOD)
            {
                colourAt = offset;
                break;
            }
            offset += tZQModel::s_InstancedStreamSizes[streams[s]];
        }
        // The four colour bytes must fit in the record: an offset of 64 needs a stride of at least
        // 68.
        if (colourAt + 4 > stride)
            colourAt = -1;
    }
    // Counts records, not particles, so the live ones are packed without gaps: live particles 0, 2
    // and 5 fill records 0, 1 and 2. Once maxInstances is reached, later live particles are not
    // drawn.
    long written = 0;
    for (long i = 0; i < m_NumParticles && written < maxInstances; ++i)
    {
        const float a = m_pAge[i];
        if (!(a >= 0.0f && a < m_Lifespan))
            continue;
        msmatrix m;
        const zqvector& p = m_pPosition[i];
        if (m_pOrientation != nullptr)
        {
            const zqvector& ax = m_pOrientation[i];
            const int32_t k = AngleIndex(m_pRotationAngle[i]);
            const float s = ZQTrig_TableSin(k), c = ZQTrig_TableCos(k), t = 1.0f - c;
            const float x = ax.X, y = ax.Y, z = ax.Z;
            // Rotation by the angle around a unit axis, for column vectors, with the position in
            // the fourth column. For axis (0, 0, 1) and a quarter turn, s = 1, c = 0 and t = 1
            // give rows (0, -1, 0), (1, 0, 0) and (0, 0, 1). An axis of another length would
            // distort the model.
            const float rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                      {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                      {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    m.m44[r][col] = rows[r][col];
            m.m44[0][3] = p.X;
            m.m44[1][3] = p.Y;
            m.m44[2][3] = p.Z;
            m.m44[3][0] = m.m44[3][1] = m.m44[3][2] = 0.0f;
            m.m44[3][3] = 1.0f;
        }
        else
        {
            m = *ZQMatrix_GetUnity();
            ZQMatrix_CreateIT(&m, p.X, p.Y, p.Z);
        }
        // The size ramps up from 0 over the grow time and back to 0 over the fade time. With a
        // lifespan of 2 and a fade time of 0.5, an age of 1.75 gives half size. Growing is tested
        // first, so it wins where the two overlap, and the tests above 0 prevent a division by
        // zero.
        float scale = m_pSize[i];
        if (m_GrowTime > 0.0f && a < m_GrowTime)
            scale *= a / m_GrowTime;
        else if (m_FadeTime > 0.0f && a > m_Lifespan - m_FadeTime)
            scale *= (m_Lifespan - a) / m_FadeTime;
        // Only the 3 by 3 part is scaled; including the fourth column would move the particle as
        // well.
        if (!ZQAlgebra_IsZero(scale - 1.0f))
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    m.m44[r][col] *= scale;
        uint8_t* rec = records + written * stride;
        std::memcpy(rec, &m, sizeof m);
        if (colourAt >= 0)
        {
            const uint32_t colour = ColourByAge(a / m_Lifespan);
            std::memcpy(rec + colourAt, &colour, 4);
        }
        ++written;
    }
    // The model draws every record it holds: those past the live particles would otherwise show whatever
    // earlier frames left there, so they are scaled to nothing.
    msmatrix none = *ZQMatrix_GetUnity();
    // Clears the top three rows, translation included, and keeps the bottom row of the unit
    // matrix, so all vertices of a spare record fall on one point and cover no area.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col)
            none.m44[r][col] = 0.0f;
    for (long i = written; i < maxInstances; ++i)
        std::memcpy(records + i * stride, &none, sizeof none);
    // The records already hold each particle's full placement, so the model's own matrix is set to
    // unity to add nothing to it.
    if (pModel->GetMatrixStack() != nullptr)
        *pModel->GetMatrixStack() = *ZQMatrix_GetUnity();
    tZQWorldProcessAPI* api = pModel->GetProcessAPI();
    tZQBinSort* scene = tZQBinSort::GetSortBin();
    if (api == nullptr || scene == nullptr || !scene->IsInitialised())
        return;
    // The emitter draws from a bin of the scene's set while that set is being drawn: the model's meshes, queued
    // into the same set, would land in bins already drawn. They go to a set of the emitters' own, drawn at once.
    static tZQBinSort s_Own;
    // One set serves all model emitters and is initialised on first use, taking its bin count and
    // size from the scene's set at that moment.
    if (!s_Own.IsInitialised())
        s_Own.DoInitSort(scene->GetNumBins(), scene->GetBinSize(), 256);
    // The current sort bin is global, so the scene's set must be put back after drawing. A return
    // added between the two SetSortBin calls would leave later meshes going into the emitters'
    // set.
    tZQBinSort::SetSortBin(&s_Own);
    api->Process(ZQCamera_GetCurrent(), ZQCULL_ONSCREEN);
    s_Own.DoSortMeshList(tZQBinSort::SORT_PHASES_GIVEN | tZQBinSort::SORT_SORT | tZQBinSort::SORT_CLEAR);
    tZQBinSort::SetSortBin(scene);
}

void tZQModelEmitter::Preview(float& X, float& Y)
{
    tZQEmitter::Preview(X, Y);
    Y = ZQFont_DrawString(X, Y, "Spin speed:\t%.2f Rads/Sec", m_Spin);
    Y = ZQFont_DrawString(X, Y, "Spin variation:\t%.2f%%", m_SpinVariation * 100.0f);
    Y = ZQFont_DrawString(X, Y, "Phase:\t\t%.2f Rads", m_Phase);
    Y = ZQFont_DrawString(X, Y, "Phase var:\t%.2f%%", m_PhaseVariation * 100.0f);
}
