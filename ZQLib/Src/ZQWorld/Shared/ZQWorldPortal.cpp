/*
 * Tests whether a box-shaped region can be seen from the camera through the polygons, called
 * portals, that are loaded with it. Loading reads the box and polygons, derives a plane for each
 * polygon and enlarges static scratch buffers shared by all instances. The visibility test first
 * asks whether the camera is inside the box, then whether the box meets the view frustum, and last
 * whether a portal facing the camera reaches the screen. That last step transforms and clips
 * vertices in the shared buffers, so two tests must not run at the same time.
 */
#include "ZQWorld/ZQWorldPortal.h"

#include "ZQAsset/ZQAssetFile.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQVector/ZQVector.h"

#include <memory>
#include <vector>

// Both maxima cover every successful load so far and size the shared buffers. Freeing an asset
// does not lower them.
long tZQWorldAPI_BBXPortal::m_MaxNumPortals = 0;
long tZQWorldAPI_BBXPortal::m_MaxPortalSize = 0;
zqvector** tZQWorldAPI_BBXPortal::m_WorldSpaceVerts = nullptr;
zqvector* tZQWorldAPI_BBXPortal::m_ClipNGonWorkArea = nullptr;

namespace
{
// The growth a polygon may gain from being clipped against five planes.
constexpr long CLIP_SPARE = 6;

float PlaneValue(const zqvector& n, const zqvector& p)
{
    // The plane's distance term is carried in n.pad, and a negative result is the inner side.
    // Normal (1, 0, 0) with pad -5 gives -2 at X = 3 and 2 at X = 7.
    return n.X * p.X + n.Y * p.Y + n.Z * p.Z + n.pad;
}

bool InsideAllSix(const zqcullplanes& planes, const zqvector& p)
{
    // A point exactly on a plane is refused. The negated comparison refuses a NaN as well, since
    // NaN < 0 is false.
    for (int i = 0; i < 6; ++i)
        if (!(PlaneValue(planes.Normal[i], p) < 0.0f))
            return false;
    return true;
}

void Fail(const char* pName, const char* pWhy)
{
    ZQASSERTF(false, ("Portal '%s': %s", pName, pWhy));
    (void)pName;
    // Callers pass string literals, so pWhy stays valid however long the error is kept.
    tZQAssetErr::Set(pWhy);
}
} // namespace

tZQWorldAPI_BBXPortal::tType& tZQWorldAPI_BBXPortal::GetAssetType()
{
    // A function-local static is built on the first call, so registration does not depend on the
    // order in which other statics are constructed.
    static tType s_Type;
    return s_Type;
}

void tZQWorldAPI_BBXPortal::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQWorldAPI_BBXPortal::tZQWorldAPI_BBXPortal(const char* pName) : tZQAsset(pName), m_NumPortals(0), m_pPortals(nullptr)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Matrix.m44[r][c] = r == c ? 1.0f : 0.0f;
    m_Box.m_Min = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_Box.m_Max = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

tZQWorldAPI_BBXPortal::~tZQWorldAPI_BBXPortal()
{
    FreePortals();
}

void tZQWorldAPI_BBXPortal::FreePortals()
{
    // Each portal owns its vertex array, so those go before the table that points to them.
    // Clearing the pointer and count lets a reload or the destructor call this again without a
    // double delete.
    for (long i = 0; i < m_NumPortals; ++i)
        delete[] m_pPortals[i].m_pVertices;
    delete[] m_pPortals;
    m_pPortals = nullptr;
    m_NumPortals = 0;
}

long tZQWorldAPI_BBXPortal::DoGetSize()
{
    // The shared scratch buffers belong to no single instance and are left out of the total.
    long size = static_cast<long>(sizeof(*this)) + m_NumPortals * static_cast<long>(sizeof(tPortal));
    for (long i = 0; i < m_NumPortals; ++i)
        size += m_pPortals[i].m_NumVertices * static_cast<long>(sizeof(zqvector));
    return size;
}

bool tZQWorldAPI_BBXPortal::StartLoad(tZQAssetFile& File, long DataSize, long)
{
    float box[6];
    int32_t count = 0;
    if (!File.Get32s(box, 6) || !File.Get32(&count))
    {
        Fail(GetName(), "portal record too short");
        return false;
    }
    // Each portal takes at least its count word and three vertices.
    long room = DataSize - 28;
    // The 28 bytes already read are six floats and the count. With DataSize 68 the room is 40, so
    // one portal passes and two are refused before anything is allocated for them.
    if (count < 0 || count > MAX_PORTALS || static_cast<long>(count) * 40 > room)
    {
        Fail(GetName(), "portal count out of range");
        return false;
    }
    // Vertices are held by unique_ptr while reading, so an early return on a bad record frees what
    // was read so far.
    struct tRead
    {
        std::unique_ptr<zqvector[]> pVertices;
        long Count;
    };
    std::vector<tRead> read(static_cast<size_t>(count));
    long largest = 0;
    for (tRead& r : read)
    {
        int32_t vertices = 0;
        if (!File.Get32(&vertices))
        {
            Fail(GetName(), "portal record too short");
            return false;
        }
        room -= 4;
        if (vertices < 3 || vertices > MAX_PORTAL_VERTICES || static_cast<long>(vertices) * 12 > room)
        {
            Fail(GetName(), "portal vertex count out of range");
            return false;
        }
        room -= static_cast<long>(vertices) * 12;
        r.Count = vertices;
        r.pVertices.reset(new zqvector[static_cast<size_t>(vertices)]);
        for (long v = 0; v < vertices; ++v)
        {
            float xyz[3];
            if (!File.Get32s(xyz, 3))
            {
                Fail(GetName(), "portal record too short");
                return false;
            }
            r.pVertices[v] = zqvector(xyz[0], xyz[1], xyz[2], 0.0f);
        }
        if (vertices > largest)
            largest = vertices;
    }

    // Nothing in the object has changed up to here, so a refused record leaves the earlier box and
    // portals as they were.
    FreePortals();
    m_Box.m_Min = zqvector(box[0], box[1], box[2], 0.0f);
    m_Box.m_Max = zqvector(box[3], box[4], box[5], 0.0f);
    m_NumPortals = count;
    m_pPortals = count > 0 ? new tPortal[static_cast<size_t>(count)] : nullptr;
    for (long i = 0; i < count; ++i)
    {
        tPortal& p = m_pPortals[i];
        p.m_Visible = 0;
        p.m_NumVertices = read[static_cast<size_t>(i)].Count;
        // Ownership of the array passes to the portal here, and FreePortals deletes it later.
        p.m_pVertices = read[static_cast<size_t>(i)].pVertices.release();
        const zqvector& p0 = p.m_pVertices[0];
        const zqvector& p1 = p.m_pVertices[1];
        const zqvector& p2 = p.m_pVertices[2];
        zqvector a(0.0f), b(0.0f), n(0.0f);
        ZQVector_Sub(&a, &p1, &p0);
        ZQVector_Normalise(&a);
        ZQVector_Sub(&b, &p1, &p2);
        ZQVector_Normalise(&b);
        ZQVector_Cross(&n, &a, &b);
        ZQVector_Normalise(&n);
        n.pad = 0.0f;
        p.m_Plane.Normal = n;
        // D makes p0 give zero in the plane equation. Normal (0, 0, 1) through Z = 4 gives D = -4,
        // so a camera at Z = 6 scores 2 and faces the portal, while one at Z = 3 scores -1 and
        // does not. Only the first three vertices set the plane, so they must not lie on one line.
        p.m_Plane.D = -(n.X * p0.X + n.Y * p0.Y + n.Z * p0.Z);
    }

    bool grow = false;
    if (count > m_MaxNumPortals)
    {
        m_MaxNumPortals = count;
        grow = true;
    }
    if (largest > m_MaxPortalSize)
    {
        m_MaxPortalSize = largest;
        grow = true;
    }
    if (grow)
        GrowWorkAreas();
    return true;
}

void tZQWorldAPI_BBXPortal::GrowWorkAreas()
{
    // m_MaxNumPortals has already been raised when this runs, so the old table's length can be
    // found only from its closing null.
    if (m_WorldSpaceVerts != nullptr)
    {
        // The table had one buffer per slot of the previous maximum; slots beyond it were never claimed.
        for (long i = 0; m_WorldSpaceVerts[i] != nullptr; ++i)
            delete[] m_WorldSpaceVerts[i];
        delete[] m_WorldSpaceVerts;
    }
    delete[] m_ClipNGonWorkArea;
    const size_t size = static_cast<size_t>(m_MaxPortalSize + CLIP_SPARE);
    // One slot more than needed holds the null that ends the table.
    m_WorldSpaceVerts = new zqvector*[static_cast<size_t>(m_MaxNumPortals) + 1];
    for (long i = 0; i < m_MaxNumPortals; ++i)
        m_WorldSpaceVerts[i] = new zqvector[size];
    m_WorldSpaceVerts[m_MaxNumPortals] = nullptr;
    m_ClipNGonWorkArea = new zqvector[size];
}

unsigned long tZQWorldAPI_BBXPortal::CameraInBox(const zqvector* pPos, zqvector& CamPosLocal) const
{
    const float(*m)[4] = m_Matrix.m44;
    const bool identity =
        m[0][0] == 1.0f && m[1][1] == 1.0f && m[2][2] == 1.0f && m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f;
    if (identity)
        CamPosLocal = *pPos;
    else
    {
        msmatrix inverse = m_Matrix;
        ZQMatrix_Invert(&inverse, &m_Matrix);
        ZQVector_TransformCoord(&CamPosLocal, pPos, &inverse);
    }
    const zqvector& p = CamPosLocal;
    // The bounds are inclusive, so a camera on a face of the box counts as inside. CamPosLocal is
    // filled either way, because IsVisible needs it for the facing test.
    const bool inside = m_Box.m_Min.X <= p.X && p.X <= m_Box.m_Max.X && m_Box.m_Min.Y <= p.Y && p.Y <= m_Box.m_Max.Y &&
                        m_Box.m_Min.Z <= p.Z && p.Z <= m_Box.m_Max.Z;
    return inside ? 1 : 0;
}

zqvector& tZQWorldAPI_BBXPortal::ClipLine(zqvector& NewVert, const zqvector& pa, const zqvector& pb, float Ratio)
{
    // Ratio is s / (e - s), which is negative when the edge crosses the plane, hence the
    // subtraction. With s = -1 and e = 3 it is -0.25, and the new vertex lies a quarter of the way
    // from pa to pb.
    NewVert = zqvector(pa.X - Ratio * (pb.X - pa.X), pa.Y - Ratio * (pb.Y - pa.Y), pa.Z - Ratio * (pb.Z - pa.Z), 0.0f);
    return NewVert;
}

long tZQWorldAPI_BBXPortal::ClipNGon(zqvector* SrcVert, zqvector* DstVert, long& NumClippedPoints) const
{
    const zqcullplanes& planes = ZQCull_GetScreenPlanes()->Planes;
    // Each plane adds at most one vertex to a convex polygon; a polygon that is not convex can gain more than the
    // work areas hold, and is then taken as showing rather than written past them.
    const long capacity = m_MaxPortalSize + CLIP_SPARE;
    // Plane 4 is not clipped against, so a polygon beyond that plane alone still counts as
    // showing.
    for (int plane : {0, 1, 2, 3, 5})
    {
        const zqvector& n = planes.Normal[plane];
        const long count = NumClippedPoints;
        long out = 0;
        for (long i = 0; i < count; ++i)
        {
            const zqvector& a = SrcVert[i];
            const zqvector& b = SrcVert[i + 1 < count ? i + 1 : 0];
            const float s = PlaneValue(n, a);
            const float e = PlaneValue(n, b);
            const long needed = (s < 0.0f && e > 0.0f) ? 2 : 1;
            if (out + needed > capacity)
                return 1;
            if (s <= 0.0f && e <= 0.0f)
                DstVert[out++] = a;
            else if (s < 0.0f)
            {
                DstVert[out++] = a;
                ClipLine(DstVert[out++], a, b, s / (e - s));
            }
            else if (e < 0.0f)
                ClipLine(DstVert[out++], a, b, s / (e - s));
        }
        if (out < 3)
            return 0;
        // The result goes back into SrcVert as input for the next plane, so the caller's
        // world-space vertices are overwritten.
        for (long i = 0; i < out; ++i)
            SrcVert[i] = DstVert[i];
        NumClippedPoints = out;
    }
    return 1;
}

tZQCullResult tZQWorldAPI_BBXPortal::IsVisible(tZQCullResult Cull, zqcamera* pCamera)
{
    if (pCamera == nullptr)
        pCamera = ZQCamera_GetCurrent();
    zqvector camLocal(0.0f);
    // This comes before any use of Cull, so a camera inside the box gets ZQCULL_SCISSORED even if
    // the caller passed ZQCULL_ONSCREEN.
    if (pCamera != nullptr && CameraInBox(&pCamera->Location, camLocal))
        return ZQCULL_SCISSORED;
    tZQCullResult answer = ZQCULL_ONSCREEN;
    // A caller passing ZQCULL_ONSCREEN skips the frustum test, and that value becomes the answer
    // if a portal shows.
    if (Cull != ZQCULL_ONSCREEN)
    {
        answer = ZQCull_BoxInFrustum(&m_Matrix, &m_Box, 0);
        if (answer == ZQCULL_CULLED)
            return answer;
    }
    // Without portals the box can be seen only from inside, which was handled above. The scratch
    // table is still null if no portal has ever been loaded.
    if (pCamera == nullptr || m_NumPortals == 0 || m_WorldSpaceVerts == nullptr)
        return ZQCULL_CULLED;

    const zqcullplanes& planes = ZQCull_GetScreenPlanes()->Planes;
    for (long i = 0; i < m_NumPortals; ++i)
    {
        tPortal& portal = m_pPortals[i];
        const zqvector& n = portal.m_Plane.Normal;
        // The camera position is already in local space, so the stored plane needs no transform. A
        // camera exactly in the plane counts as facing it.
        portal.m_Visible = n.X * camLocal.X + n.Y * camLocal.Y + n.Z * camLocal.Z + portal.m_Plane.D >= 0.0f;
        if (!portal.m_Visible)
            continue;
        zqvector* pWorld = m_WorldSpaceVerts[i];
        for (long v = 0; v < portal.m_NumVertices; ++v)
        {
            ZQVector_TransformCoord(&pWorld[v], &portal.m_pVertices[v], &m_Matrix);
            pWorld[v].pad = 0.0f;
            // One vertex on screen settles the answer without any clipping.
            if (InsideAllSix(planes, pWorld[v]))
                return answer;
        }
    }
    // A portal larger than the screen can show with no vertex inside it, so clipping decides the
    // rest. Reaching this loop means every facing portal had all its vertices transformed above.
    for (long i = 0; i < m_NumPortals; ++i)
    {
        const tPortal& portal = m_pPortals[i];
        if (!portal.m_Visible)
            continue;
        long count = portal.m_NumVertices;
        if (ClipNGon(m_WorldSpaceVerts[i], m_ClipNGonWorkArea, count))
            return answer;
    }
    return ZQCULL_CULLED;
}
