/*
 * Loads spline models from asset files and shares their data between assets. A model record gives
 * flags, position, rotation, bounds and a spline count, and each spline arrives as a chunk of its
 * own with bounds and an array of knots. Initialise registers the asset type, whose constructor
 * registers the chunk type that GetChunkType later looks up. Both loaders read into locals first,
 * so a record that ends too early leaves the object as it was. For a reference, StartReference
 * copies the model's fields and EndReference passes the knots on by shared ownership, without
 * copying them.
 */
#include "ZQWorld/ZQSplineModel.h"

#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"

#include <utility>

namespace
{
// Six floats of bounds and the knot count, 4 bytes each: 6 * 4 + 4 = 28.
constexpr long SPLINE_CHUNK_HEADER = 28;
// A knot is ten words: nine floats and its flags.
constexpr signed char KNOT_WORDS[] = {10, 32, 0};
} // namespace

// ---- The model -------------------------------------------------------------------------------------------------

tHvSplineModel::tType::tType() : tZQAsset::tType(TypeID(), "SplineModel")
{
    // GetChunkType finds the chunk type through this registration, so it must be done before the
    // first chunk is asked for its type.
    RegisterChunkType(&m_Chunk);
}

tHvSplineModel::tType& tHvSplineModel::GetAssetType()
{
    // Built on the first call, so code that runs during static initialisation can use it whatever
    // the order.
    static tType s_Type;
    return s_Type;
}

tHvSplineModel::tSpline::tType& tHvSplineModel::GetChunkType()
{
    return *static_cast<tSpline::tType*>(GetAssetType().FindChunkType(static_cast<int32_t>(ZQAsset_FourCC("SPCH"))));
}

void tHvSplineModel::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tHvSplineModel::tHvSplineModel(const char* pName)
    : tZQAssetReferenceable(pName), m_WorldPos(0.0f, 0.0f, 0.0f, 0.0f), m_WorldRot(0.0f, 0.0f, 0.0f, 0.0f),
      m_BoundsMin(0.0f, 0.0f, 0.0f, 0.0f), m_BoundsMax(0.0f, 0.0f, 0.0f, 0.0f), m_Flags(0), m_NumSplines(0)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Matrix.m44[r][c] = r == c ? 1.0f : 0.0f;
}

bool tHvSplineModel::StartLoad(tZQAssetFile& File, long, long)
{
    uint32_t flags = 0, count = 0;
    // In file order: position, rotation, lower bounds and upper bounds, three floats each. The
    // fourth component is not stored and becomes 0.
    float v[12];
    if (!File.Get32(&flags) || !File.Get32s(v, 12) || !File.Get32(&count))
    {
        ZQASSERTF(false, ("Spline model '%s' ends before its record does", GetName()));
        tZQAssetErr::Set("spline model record too short");
        return false;
    }
    m_Flags = flags;
    m_WorldPos = zqvector(v[0], v[1], v[2], 0.0f);
    m_WorldRot = zqvector(v[3], v[4], v[5], 0.0f);
    m_BoundsMin = zqvector(v[6], v[7], v[8], 0.0f);
    m_BoundsMax = zqvector(v[9], v[10], v[11], 0.0f);
    m_NumSplines = count;
    return true;
}

bool tHvSplineModel::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    tHvSplineModel* pFrom = dynamic_cast<tHvSplineModel*>(&rFromAsset);
    if (pFrom == nullptr)
        return false;
    m_Flags = pFrom->m_Flags;
    m_WorldPos = pFrom->m_WorldPos;
    m_WorldRot = pFrom->m_WorldRot;
    m_BoundsMin = pFrom->m_BoundsMin;
    m_BoundsMax = pFrom->m_BoundsMax;
    m_NumSplines = pFrom->m_NumSplines;
    return true;
}

void tHvSplineModel::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num Splines:\t\t%d", static_cast<int>(m_NumSplines));
}

// ---- The chunks ------------------------------------------------------------------------------------------------

tHvSplineModel::tSpline::tSpline(int32_t LocalID, tZQAsset& rParent)
    : tChunk(LocalID, rParent), m_BoundsMin(0.0f, 0.0f, 0.0f, 0.0f), m_BoundsMax(0.0f, 0.0f, 0.0f, 0.0f), m_NumKnots(0),
      m_pKnots(nullptr), m_bSharedKnots(false)
{
}

tHvSplineModel::tSpline::~tSpline()
{
    Reset();
}

const tZQAsset::tChunk::tType* tHvSplineModel::tSpline::GetType() const
{
    return &GetChunkType();
}

bool tHvSplineModel::tSpline::Load(tZQAssetFile& File, long Size, long Version)
{
    if (Version >= 2 || Version < 0)
    {
        ZQASSERTF(false, ("Unknown spline chunk version number %d", static_cast<int>(Version)));
        tZQAssetErr::Set("spline chunk of an unknown version");
        return false;
    }
    float bounds[6];
    uint32_t count = 0;
    if (!File.Get32s(bounds, 6) || !File.Get32(&count))
    {
        ZQASSERTF(false, ("Spline chunk of '%s' ends before its header does", GetParent()->GetName()));
        tZQAssetErr::Set("spline chunk too short");
        return false;
    }
    // The knots must lie within the chunk: a count that promises more is damage, not a reason to claim memory.
    const unsigned long room = Size > SPLINE_CHUNK_HEADER ? static_cast<unsigned long>(Size - SPLINE_CHUNK_HEADER) : 0;
    // Dividing the room, instead of multiplying the count, keeps a huge count from wrapping round.
    // A chunk of 108 bytes leaves 80 after the header, enough for two knots of 40 bytes, so a
    // count of 3 is refused.
    if (count > room / sizeof(tKnot))
    {
        ZQASSERTF(false, ("Spline chunk of '%s' announces %u knots, more than its %ld bytes hold",
                          GetParent()->GetName(), static_cast<unsigned>(count), static_cast<long>(Size)));
        tZQAssetErr::Set("spline chunk knot count larger than the chunk");
        return false;
    }
    std::shared_ptr<tKnot[]> knots;
    if (count > 0)
    {
        knots.reset(new tKnot[count]);
        // The local pointer owns the array until the end, so a failed read frees it and the chunk
        // keeps its former knots.
        if (!File.GetMix(knots.get(), KNOT_WORDS, sizeof(tKnot), static_cast<long>(count)))
        {
            tZQAssetErr::Set("spline chunk too short");
            return false;
        }
    }
    // Also clears the shared mark, so that the new knots count as this chunk's own.
    Reset();
    m_BoundsMin = zqvector(bounds[0], bounds[1], bounds[2], 0.0f);
    m_BoundsMax = zqvector(bounds[3], bounds[4], bounds[5], 0.0f);
    m_NumKnots = count;
    m_Knots = std::move(knots);
    m_pKnots = m_Knots.get();
    return true;
}

// This chunk is the source and pRefChunk, which must be a spline chunk too, receives the data.
// Both then own the one array, which lives until the last of them lets go; a null target counts as
// success.
bool tHvSplineModel::tSpline::EndReference(tZQAsset&, unsigned long, tZQAsset::tChunk* pRefChunk)
{
    if (pRefChunk != nullptr)
    {
        tSpline* pTo = static_cast<tSpline*>(pRefChunk);
        pTo->m_BoundsMin = m_BoundsMin;
        pTo->m_BoundsMax = m_BoundsMax;
        pTo->m_NumKnots = m_NumKnots;
        pTo->m_Knots = m_Knots;
        pTo->m_pKnots = m_pKnots;
        pTo->m_bSharedKnots = true;
    }
    return true;
}

void tHvSplineModel::tSpline::Reset()
{
    m_Knots.reset();
    m_bSharedKnots = false;
    m_NumKnots = 0;
    m_pKnots = nullptr;
}

void tHvSplineModel::tSpline::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num Knots:\t\t%d", static_cast<int>(m_NumKnots));
}

// Shared knots are left out, so the memory is counted once, at the chunk that loaded it: three
// knots of 40 bytes add 120 there and nothing at a referring chunk.
long tHvSplineModel::tSpline::DoGetSize()
{
    long size = static_cast<long>(sizeof(*this));
    if (!m_bSharedKnots)
        size += static_cast<long>(m_NumKnots * sizeof(tKnot));
    return size;
}
