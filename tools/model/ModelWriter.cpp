/*
 * Reads a line-based text that describes skeletons, models, animation lists and animation trees,
 * and writes the matching description for the ast tool. ModelToAst handles one statement per line,
 * and a statement that adds detail works on the object opened last, so the order of lines matters:
 * a primitive comes before the morph or weights that name it, and keys come after their clip.
 * Primitives are built as plain triangle lists while parsing. Output starts only once the whole
 * text has been read, with skeletons first, then models, animation lists and trees. ModelCompile
 * adds the step from that description to the bytes of the file.
 */
#include "ModelWriter.h"

#include "AnimWriter.h"
#include "AstWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace
{
struct tVec
{
    float x = 0, y = 0, z = 0;
};

// Eight floats, written in the order position, normal, u, v. That makes the 32-byte record size
// stated in the DATA chunk, so a new field here has to change both places.
struct tVertex
{
    tVec p, n;
    float u = 0, v = 0;
};

// A morph target: each vertex moves to About + (p - About) x Scale, plus a wave in z along x.
struct tTarget
{
    int64_t Number = 1;
    tVec Scale{1, 1, 1};
    tVec About;
    float WaveAmplitude = 0, WaveLength = 1;
};

// One primitive of the text. Verts is a triangle list without indices: each run of three vertices
// is a triangle, and corners shared by triangles are repeated.
struct tDataChunk
{
    int64_t ID = 0;
    int64_t Flags = 0;
    // Zero counts as not set; a weights statement that names this chunk then fills in its own ID.
    int64_t WeightID = 0;
    std::vector<tVertex> Verts;
    std::vector<tTarget> Targets; // with targets, every vertex is a delta point of one group
};

// Gives the distance to move, not the new position, which is why each scale has 1 taken off. With
// p.x 3, About.x 1 and Scale.x 2 the offset is (3 - 1) x 1 = 2, so the vertex ends at 5.
// WaveLength must not be zero, which the morph statement checks.
tVec TargetOffset(const tTarget& t, const tVec& p)
{
    const float pi = 3.14159265f;
    return {(p.x - t.About.x) * (t.Scale.x - 1), (p.y - t.About.y) * (t.Scale.y - 1),
            (p.z - t.About.z) * (t.Scale.z - 1) + t.WaveAmplitude * std::sin(2 * pi * p.x / t.WaveLength)};
}

struct tMeshChunk
{
    int64_t ID = 0;
    int64_t Version = 5;
    std::string Material;
    // IDs of data chunks. The first is the one drawn and the one that sets the mesh's box and
    // point count; the rest are only referenced.
    std::vector<int64_t> Data;
    int64_t Bin = 0;
    int64_t BiasZ = 0;
    float BiasSort = 0;
};

struct tLODChunk
{
    int64_t ID = 0;
    float Distance = 0;
    std::string Skeleton;
    std::vector<int64_t> Meshes;
};

struct tWeights
{
    int64_t ID = 0;
    int64_t Version = 2;
    int64_t Root = 0;
    // For each vertex, in the order of the vertices they belong to, its pairs of bone number and
    // weight.
    std::vector<std::vector<std::pair<int64_t, float>>> Verts;
};

struct tRecord
{
    uint32_t Index = 0;
    tVec Min, Max;
    int64_t Sibling = 0, Child = 0;
};

// Everything gathered for one model statement. The defaults are what is written when an option is
// left out, and the "Given" flags tell values from the text apart from values that WriteModel has
// to work out.
struct tModel
{
    std::string Name;
    int64_t Version = 7;
    int64_t Flags = 0, ShadowFlags = 0, Permit = 1, Groups = 0x00FFFFFF;
    std::string Shadow;
    int64_t InstanceCount = 0;
    std::vector<int> Streams;
    // Keyed by the index of the stream in kStreams. WriteModel insists on InstanceCount times
    // kStreamWords values for each stream that has an entry.
    std::map<int, std::vector<double>> InstanceData;
    std::vector<tVec> Stack;
    bool bBounds = true, bBoundsGiven = false, bGroupGiven = false;
    int64_t BoundsVersion = 4, BoundsFlags = 0;
    // Negative means not given, and WriteModel then takes a fifth of the bounding radius.
    float Padding = -1;
    tVec Min, Max, GroupMin, GroupMax;
    std::vector<tLODChunk> LODs;
    std::vector<tMeshChunk> Meshes;
    std::vector<tDataChunk> Data;
    std::vector<tWeights> Weights;
    bool bInfo = false;
    std::string Info[6];
    bool bRTree = false;
    int64_t RTreeVersion = 1, RTreeRoot = 0;
    std::vector<tRecord> Records;
};

struct tBone
{
    std::string Name;
    int64_t Parent = -1;
    tVec At;
    float Length = 0;
};

struct tSkeleton
{
    std::string Name;
    int64_t Version = 1;
    std::vector<tBone> Bones;
};

// The index of a name is the stream number written to the file and also the index into
// kStreamWords. The two arrays have to keep the same order and length, and the searches in
// ModelToAst count to 7.
const char* const kStreams[] = {"POSITION", "MATRIX", "UVOFFSET", "UVSCALE", "COLOURMOD", "PICKING", "CUSTOM"};
const int kStreamWords[] = {3, 16, 2, 2, 1, 1, 4};

// One statement: its keyword, its plain words and its options.
struct tLine
{
    std::string Keyword;
    std::vector<std::string> Words;
    std::map<std::string, std::string> Options;
};

// The words as the ast tool splits its lines; "key=value" words are options.
bool Split(const std::string& rText, tLine& rLine, std::string& rError)
{
    std::vector<std::string> words;
    if (!AstSplitLine(rText, words, rError))
        return false;
    // A line without words succeeds and leaves the keyword empty, which tells the caller to skip
    // it.
    if (words.empty())
        return true;
    rLine.Keyword = words[0];
    for (size_t i = 1; i < words.size(); ++i)
    {
        // Only the first '=' splits, so a value may contain others. A word that starts with '='
        // has no key and stays a plain word, and an option given twice keeps the later value.
        const size_t eq = words[i].find('=');
        if (eq != std::string::npos && eq > 0)
            rLine.Options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        else
            rLine.Words.push_back(words[i]);
    }
    return true;
}

bool ParseFloat(const std::string& s, float& r)
{
    // strtof reads nothing from an empty string and stops at its end, so without this test an
    // empty string would pass as 0.
    if (s.empty())
        return false;
    char* pEnd = nullptr;
    r = std::strtof(s.c_str(), &pEnd);
    // The whole string has to be used up, so "1.5x" is refused.
    return *pEnd == 0;
}

// Appends the comma-separated numbers to r. An empty part, as in "1,,2", fails in ParseFloat, and
// an empty string fails because nothing was added.
bool ParseFloats(const std::string& s, std::vector<float>& r)
{
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
    {
        float f = 0;
        if (!ParseFloat(part, f))
            return false;
        r.push_back(f);
    }
    return !r.empty();
}

// The integer counterpart of ParseFloats, with the same treatment of empty parts and empty
// strings.
bool ParseInts(const std::string& s, std::vector<int64_t>& r)
{
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ','))
    {
        int64_t v = 0;
        if (!AstNumber(part, v))
            return false;
        r.push_back(v);
    }
    return !r.empty();
}

bool ParseVec(const std::string& s, tVec& r)
{
    // r is written only when exactly three numbers were read, so a default in it survives a bad
    // value.
    std::vector<float> f;
    if (!ParseFloats(s, f) || f.size() != 3)
        return false;
    r = {f[0], f[1], f[2]};
    return true;
}

// ---- Primitives ------------------------------------------------------------------------------------------------

tVertex V(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    tVertex r;
    r.p = {x, y, z};
    r.n = {nx, ny, nz};
    r.u = u;
    r.v = v;
    return r;
}

// Takes the corners in order around the face and cuts it along a to c. Both triangles keep the
// turning direction of the corners.
void Quad(std::vector<tVertex>& r, const tVertex& a, const tVertex& b, const tVertex& c, const tVertex& d)
{
    r.insert(r.end(), {a, b, c, a, c, d});
}

// Makes 36 vertices, six for each face. The corners are repeated so that each face has its own
// flat normal and its own full texture square, and they run counter-clockwise seen from outside.
std::vector<tVertex> Box(tVec s)
{
    const float x = s.x / 2, y = s.y / 2, z = s.z / 2;
    std::vector<tVertex> r;
    Quad(r, V(x, -y, -z, 1, 0, 0, 0, 1), V(x, y, -z, 1, 0, 0, 1, 1), V(x, y, z, 1, 0, 0, 1, 0),
         V(x, -y, z, 1, 0, 0, 0, 0));
    Quad(r, V(-x, y, -z, -1, 0, 0, 0, 1), V(-x, -y, -z, -1, 0, 0, 1, 1), V(-x, -y, z, -1, 0, 0, 1, 0),
         V(-x, y, z, -1, 0, 0, 0, 0));
    Quad(r, V(x, y, -z, 0, 1, 0, 0, 1), V(-x, y, -z, 0, 1, 0, 1, 1), V(-x, y, z, 0, 1, 0, 1, 0),
         V(x, y, z, 0, 1, 0, 0, 0));
    Quad(r, V(-x, -y, -z, 0, -1, 0, 0, 1), V(x, -y, -z, 0, -1, 0, 1, 1), V(x, -y, z, 0, -1, 0, 1, 0),
         V(-x, -y, z, 0, -1, 0, 0, 0));
    Quad(r, V(-x, -y, z, 0, 0, 1, 0, 1), V(x, -y, z, 0, 0, 1, 1, 1), V(x, y, z, 0, 0, 1, 1, 0),
         V(-x, y, z, 0, 0, 1, 0, 0));
    Quad(r, V(-x, y, -z, 0, 0, -1, 0, 1), V(x, y, -z, 0, 0, -1, 1, 1), V(x, -y, -z, 0, 0, -1, 1, 0),
         V(-x, -y, -z, 0, 0, -1, 0, 0));
    return r;
}

std::vector<tVertex> Sphere(float radius, int segments)
{
    const float pi = 3.14159265f;
    // Half as many rings as segments, but at least two: 12 segments give 6 rings, and 3 segments
    // give 2 rather than 1.
    const int rings = segments / 2 > 2 ? segments / 2 : 2;
    auto at = [&](int i, int j)
    {
        // The angle theta runs down from the +z pole. At i equal to segments the point is back
        // where i = 0 was, but u is 1 instead of 0, so the texture closes without running
        // backwards in the last column.
        const float theta = pi * static_cast<float>(j) / static_cast<float>(rings);
        const float phi = 2 * pi * static_cast<float>(i) / static_cast<float>(segments);
        const float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = std::cos(theta);
        return V(radius * nx, radius * ny, radius * nz, nx, ny, nz,
                 static_cast<float>(i) / static_cast<float>(segments),
                 static_cast<float>(j) / static_cast<float>(rings));
    };
    std::vector<tVertex> r;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i)
        {
            // At a pole two corners of the cell fall together, so the top row leaves out one
            // triangle and the bottom row the other. With 12 segments and 6 rings that leaves 120
            // triangles, or 360 vertices.
            if (j > 0)
                r.insert(r.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            if (j < rings - 1)
                r.insert(r.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return r;
}

// A flat sheet in the plane z = 0, centred on the origin and facing +z. Both counts must be at
// least 1 because the corners are found by dividing by them.
std::vector<tVertex> Grid(float w, float h, int cols, int rows)
{
    std::vector<tVertex> r;
    auto at = [&](int i, int j)
    {
        const float u = static_cast<float>(i) / static_cast<float>(cols),
                    v = static_cast<float>(j) / static_cast<float>(rows);
        return V(-w / 2 + u * w, -h / 2 + v * h, 0, 0, 0, 1, u, v);
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            Quad(r, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return r;
}

// The side is cut into rings bands along z, so that a skinned tube can bend between them.
std::vector<tVertex> Cylinder(float radius, float height, int segments, int rings)
{
    const float pi = 3.14159265f;
    std::vector<tVertex> r;
    // The cylinder stands along z with its middle at the origin.
    const float z0 = -height / 2, z1 = height / 2;
    for (int i = 0; i < segments; ++i)
    {
        const float a0 = 2 * pi * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = 2 * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        const float u0 = static_cast<float>(i) / static_cast<float>(segments);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
        // Each band of a segment is one quad, so vertices exist at every ring boundary for the
        // weights to act on. v runs from 1 at the bottom to 0 at the top.
        for (int k = 0; k < rings; ++k)
        {
            const float t0 = static_cast<float>(k) / static_cast<float>(rings);
            const float t1 = static_cast<float>(k + 1) / static_cast<float>(rings);
            const float za = z0 + height * t0, zb = z0 + height * t1;
            Quad(r, V(radius * c0, radius * s0, za, c0, s0, 0, u0, 1 - t0),
                 V(radius * c1, radius * s1, za, c1, s1, 0, u1, 1 - t0),
                 V(radius * c1, radius * s1, zb, c1, s1, 0, u1, 1 - t1),
                 V(radius * c0, radius * s0, zb, c0, s0, 0, u0, 1 - t1));
        }
        // Each segment adds one triangle to either cap. The caps have their own vertices because
        // their normals point along z while those of the side point outwards.
        r.insert(r.end(), {V(0, 0, z1, 0, 0, 1, 0.5f, 0.5f),
                           V(radius * c0, radius * s0, z1, 0, 0, 1, 0.5f + c0 / 2, 0.5f + s0 / 2),
                           V(radius * c1, radius * s1, z1, 0, 0, 1, 0.5f + c1 / 2, 0.5f + s1 / 2)});
        // The two rim corners are swapped compared with the top cap, so that this triangle faces
        // down.
        r.insert(r.end(), {V(0, 0, z0, 0, 0, -1, 0.5f, 0.5f),
                           V(radius * c1, radius * s1, z0, 0, 0, -1, 0.5f + c1 / 2, 0.5f + s1 / 2),
                           V(radius * c0, radius * s0, z0, 0, 0, -1, 0.5f + c0 / 2, 0.5f + s0 / 2)});
    }
    return r;
}

// Each vertex follows the bone of the station at or beyond its place on the axis, and between two stations both
// bones in proportion: the stations bound the blend around a joint.
std::vector<std::vector<std::pair<int64_t, float>>> AxisWeights(const std::vector<tVertex>& rVerts, int Axis,
                                                               const std::vector<std::pair<int64_t, float>>& rStations)
{
    std::vector<std::vector<std::pair<int64_t, float>>> r;
    for (const tVertex& v : rVerts)
    {
        const float c = Axis == 0 ? v.p.x : (Axis == 1 ? v.p.y : v.p.z);
        // Outside the stations a vertex follows the nearest end station fully. The list must not
        // be empty, which the weights statement ensures before it calls.
        if (c <= rStations.front().second)
            r.push_back({{rStations.front().first, 1.0f}});
        else if (c >= rStations.back().second)
            r.push_back({{rStations.back().first, 1.0f}});
        else
            for (size_t k = 0; k + 1 < rStations.size(); ++k)
            {
                // The stations rise strictly, so b - a is above zero and exactly one interval
                // holds c; each vertex therefore gets one entry. With bone 0 at -1 and bone 1 at
                // 1, a vertex at 0.5 has t = 0.75 and gets weights 0.25 and 0.75.
                const float a = rStations[k].second, b = rStations[k + 1].second;
                if (c < a || c >= b)
                    continue;
                const float t = (c - a) / (b - a);
                // Naming the same bone at two neighbouring stations keeps the stretch between them
                // rigid, with one entry instead of two for the same bone. A vertex exactly on a
                // station also needs only that bone.
                if (rStations[k].first == rStations[k + 1].first || t <= 0.0f)
                    r.push_back({{rStations[k].first, 1.0f}});
                else
                    r.push_back({{rStations[k].first, 1.0f - t}, {rStations[k + 1].first, t}});
                break;
            }
    }
    return r;
}

// ---- Output ----------------------------------------------------------------------------------------------------

std::string F(float f)
{
    char buf[48];
    // Nine significant digits are enough to bring a 32-bit float back unchanged.
    std::snprintf(buf, sizeof buf, " f32:%.9g", static_cast<double>(f));
    return buf;
}

std::string I(int64_t v)
{
    return " i32:" + std::to_string(v);
}

// Puts a backslash before quotes and backslashes, so that such characters in a name do not end the
// quoted string early.
std::string Q(const std::string& s)
{
    std::string r = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            r += '\\';
        r += c;
    }
    return r + "\"";
}

std::string RStr(const std::string& s)
{
    return " rstr:" + Q(s);
}

// Column by column, as the loaders read matrices.
std::string Translation(const tVec& t)
{
    const float m[4][4] = {{1, 0, 0, t.x}, {0, 1, 0, t.y}, {0, 0, 1, t.z}, {0, 0, 0, 1}};
    std::string r;
    // k % 4 picks the row and k / 4 the column, so the translation comes out as values 12, 13 and
    // 14 of the sixteen.
    for (int k = 0; k < 16; ++k)
        r += F(m[k % 4][k / 4]);
    return r;
}

void WriteSkeleton(const tSkeleton& s, std::ostringstream& o)
{
    // The total size of the names, each with its terminating zero and rounded up to 4 bytes:
    // "Hips" counts 8 and "Leg" counts 4.
    long block = 0;
    for (const tBone& b : s.Bones)
        block += static_cast<long>((b.Name.size() + 1 + 3) & ~static_cast<size_t>(3));
    o << "asset SKEL " << Q(s.Name) << " version=" << s.Version << "\n";
    o << "data" << I(static_cast<int64_t>(s.Bones.size())) << I(block) << "\n";
    // The bones are stored as parallel arrays, first every name, then the parents, the matrices
    // and the lengths. The loops cannot be merged into one per bone without changing the layout.
    for (const tBone& b : s.Bones)
        o << "data" << RStr(b.Name) << "\n";
    for (const tBone& b : s.Bones)
        o << "data" << I(b.Parent) << "\n";
    for (const tBone& b : s.Bones)
        o << "data" << Translation(b.At) << "\n";
    for (const tBone& b : s.Bones)
        o << "data" << F(b.Length) << "\n";
}

void Grow(tVec& rMin, tVec& rMax, const tVec& p, bool& rFirst)
{
    // The first point sets both corners. Without this the zeros that a tVec starts with would pull
    // the origin into every box.
    if (rFirst)
    {
        rMin = rMax = p;
        rFirst = false;
        return;
    }
    rMin = {std::fmin(rMin.x, p.x), std::fmin(rMin.y, p.y), std::fmin(rMin.z, p.z)};
    rMax = {std::fmax(rMax.x, p.x), std::fmax(rMax.y, p.y), std::fmax(rMax.z, p.z)};
}

// Writes the fields in file order, with the model version deciding which of them exist. The one
// failure is a wrong number of instance values; the text already in o is then of no use, and
// ModelToAst drops it.
bool WriteModel(const tModel& m, std::ostringstream& o, std::string& rError)
{
    o << "asset MDL " << Q(m.Name) << " version=" << m.Version << "\n";
    if (m.Version >= 7)
    {
        o << "data" << I(m.InstanceCount) << "\n";
        if (m.InstanceCount >= 1)
        {
            // The stream numbers end with -128, and the count includes that end mark.
            o << "data" << I(static_cast<int64_t>(m.Streams.size() + 1));
            for (int s : m.Streams)
                o << " i8:" << s;
            o << " i8:-128\n";
            for (int s : m.Streams)
            {
                // A stream that is listed but has no values is marked with 0, and nothing else is
                // written for it.
                auto it = m.InstanceData.find(s);
                if (it == m.InstanceData.end())
                {
                    o << "data u8:0\n";
                    continue;
                }
                const size_t words = static_cast<size_t>(kStreamWords[s]);
                // MATRIX with a count of 2 needs 32 values. The loop below reads by position alone
                // and relies on this check to stay inside the vector.
                if (it->second.size() != words * static_cast<size_t>(m.InstanceCount))
                {
                    rError = std::string("instancedata ") + kStreams[s] + " needs count x " + std::to_string(words) +
                             " values";
                    return false;
                }
                o << "data u8:1\n";
                for (size_t k = 0; k < static_cast<size_t>(m.InstanceCount); ++k)
                {
                    o << "data";
                    const double* p = &it->second[k * words];
                    if (s == 1) // a matrix, given row by row, stored column by column
                        for (int c = 0; c < 16; ++c)
                            o << F(static_cast<float>(p[(c % 4) * 4 + c / 4]));
                    else
                        for (size_t w = 0; w < words; ++w)
                        {
                            if (s == 4 || s == 5) // colours and picking values are words
                                o << " u32:" << static_cast<uint32_t>(p[w]);
                            else
                                o << F(static_cast<float>(p[w]));
                        }
                    o << "\n";
                }
            }
        }
    }
    if (m.Version >= 2 && m.Version <= 4)
        o << "data i32:0\n";
    if (m.Version >= 3)
        o << "data u32:" << m.Flags << " u32:" << m.ShadowFlags << "\n";
    if (m.Version >= 2)
        o << "data" << RStr(m.Shadow) << "\n";
    if (m.Version >= 4)
        o << "data" << I(m.Permit) << " u32:" << m.Groups << "\n";
    if (m.Version >= 6)
    {
        o << "data" << I(static_cast<int64_t>(m.Stack.size())) << "\n";
        for (const tVec& t : m.Stack)
            o << "data" << Translation(t) << "\n";
    }

    // Bounds from the text are used as they are. Otherwise the box covers the base positions of
    // the model's data chunks, whether or not a mesh draws them.
    tVec mn = m.Min, mx = m.Max;
    if (!m.bBoundsGiven)
    {
        bool bFirst = true;
        for (const tDataChunk& d : m.Data)
            for (const tVertex& v : d.Verts)
                Grow(mn, mx, v.p, bFirst);
    }
    if (m.bBounds)
    {
        // A box with the sphere around it: centre and radius follow the corners.
        const auto volume = [&](const tVec& lo, const tVec& hi)
        {
            // Writes box, centre and radius as ten floats and returns the radius for the padding
            // below. A box from -1 to 1 on each axis gives a radius of about 1.732.
            const tVec c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            const float r =
                std::sqrt((hi.x - c.x) * (hi.x - c.x) + (hi.y - c.y) * (hi.y - c.y) + (hi.z - c.z) * (hi.z - c.z));
            o << "data" << F(lo.x) << F(lo.y) << F(lo.z) << F(hi.x) << F(hi.y) << F(hi.z) << F(c.x) << F(c.y) << F(c.z)
              << F(r) << "\n";
            return r;
        };
        o << "chunk BND id=1 version=" << m.BoundsVersion << "\n";
        const float r = volume(mn, mx);
        // The second volume belongs to the group; without one from the text the model's own box is
        // written again so that the layout stays the same.
        if (m.BoundsVersion >= 3)
            m.bGroupGiven ? volume(m.GroupMin, m.GroupMax) : volume(mn, mx);
        // The radius is that of the first volume: 1.732 gives a default padding of about 0.346.
        if (m.BoundsVersion >= 4)
            o << "data" << F(m.Padding >= 0 ? m.Padding : 0.2f * r) << "\n";
        if (m.BoundsVersion >= 2)
            o << "data u8:" << m.BoundsFlags << "\n";
    }
    for (const tLODChunk& l : m.LODs)
    {
        o << "chunk LOD id=" << l.ID << " version=2\n";
        o << "data" << F(l.Distance) << RStr(l.Skeleton) << I(static_cast<int64_t>(l.Meshes.size()));
        for (int64_t id : l.Meshes)
            o << " u32:" << id;
        // Group ranges of the morphing chunks the LOD's meshes draw: all of their one group's points.
        std::vector<const tDataChunk*> morphing;
        // Only a mesh's first data chunk is looked at, since that is the one it draws. An ID that
        // matches no mesh adds nothing.
        for (int64_t id : l.Meshes)
            for (const tMeshChunk& me : m.Meshes)
                if (me.ID == id && !me.Data.empty())
                    for (const tDataChunk& d : m.Data)
                        if (d.ID == me.Data[0] && !d.Targets.empty())
                            morphing.push_back(&d);
        o << I(morphing.empty() ? 0 : 2) << I(static_cast<int64_t>(morphing.size()));
        for (const tDataChunk* d : morphing)
            o << I(d->ID) << I(0) << I(static_cast<int64_t>(d->Verts.size()));
        o << "\n";
    }
    // Vertex data before the meshes, which bind their streams and check their indices when they load.
    for (const tDataChunk& d : m.Data)
    {
        o << "chunk DATA id=" << d.ID << " version=1\n";
        // A morphing chunk has no base records: its vertices are the delta points of one group (block 0 their
        // shape, then one block of position offsets per target), and the meshes index the delta records.
        const bool bMorph = !d.Targets.empty();
        // Flag 2 makes the targets key frames (whole shapes) instead of offsets.
        const bool bKeyed = bMorph && (d.Flags & 2) != 0;
        // Flag 4 is added here for targets stored as offsets: flags 0 becomes 4, while key-framed
        // targets with flags 2 stay at 2. A morphing chunk states zero base vertices because its
        // points follow as delta records.
        o << "data" << I(bMorph && !bKeyed ? (d.Flags | 4) : d.Flags) << I(d.WeightID) << I(32)
          << I(bMorph ? 0 : static_cast<int64_t>(d.Verts.size())) << " i8:1 i8:2 i8:4 i8:-128 zero:12\n";
        const auto record = [&](const tVertex& v) {
            o << "data" << F(v.p.x) << F(v.p.y) << F(v.p.z) << F(v.n.x) << F(v.n.y) << F(v.n.z) << F(v.u) << F(v.v)
              << "\n";
        };
        if (!bMorph)
        {
            for (const tVertex& v : d.Verts)
                record(v);
            o << "data" << I(0) << "\n"; // no delta groups
            continue;
        }
        // Sorted as a copy since the model is const. The list of target numbers and the blocks
        // after it are both written from this order and so stay matched.
        std::vector<tTarget> targets = d.Targets;
        std::sort(targets.begin(), targets.end(),
                  [](const tTarget& a, const tTarget& b) { return a.Number < b.Number; });
        // One group, with one block more than there are targets; the extra one is block 0, the
        // base shape.
        o << "data" << I(1) << I(static_cast<int64_t>(targets.size() + 1)) << I(0);
        for (const tTarget& t : targets)
            o << I(t.Number);
        o << I(static_cast<int64_t>(d.Verts.size())) << "\n";
        for (const tVertex& v : d.Verts)
            record(v);
        // Targets are the outer loop because each block holds every point of one target before the
        // next block begins.
        for (const tTarget& t : targets)
            for (const tVertex& v : d.Verts)
            {
                const tVec off = TargetOffset(t, v.p);
                // A key frame is a whole vertex and so repeats the base normal and texture place.
                // An offset leaves those at zero, since only the position changes.
                if (bKeyed)
                {
                    tVertex key = v;
                    key.p = {v.p.x + off.x, v.p.y + off.y, v.p.z + off.z};
                    record(key);
                }
                else
                    o << "data" << F(off.x) << F(off.y) << F(off.z) << F(0) << F(0) << F(0) << F(0) << F(0) << "\n";
            }
    }
    for (const tMeshChunk& me : m.Meshes)
    {
        // The mesh draws its first data chunk as triangle lists, every vertex once in order; the streams of that
        // chunk take slots 0 to 2 (slot s names stream s). Further data chunks are named for other platforms only.
        long points = 0;
        tVec bmin, bmax;
        bool bFirst = true;
        // A mesh without data, or with an ID that no chunk has, ends up with no points, a box of
        // zeros and no primitives.
        for (const tDataChunk& d : m.Data)
            if (!me.Data.empty() && d.ID == me.Data[0])
            {
                points += static_cast<long>(d.Verts.size());
                for (const tVertex& v : d.Verts)
                    Grow(bmin, bmax, v.p, bFirst);
            }
        // Lists of at most 65535 points, whole triangles each.
        std::vector<long> prims;
        // The limit is already a multiple of three, so no triangle is split between lists: 70002
        // points become lists of 65535 and 4467. The last step takes left to zero or below, which
        // ends the loop.
        for (long left = points; left > 0; left -= 65535 / 3 * 3)
            prims.push_back(left < 65535 / 3 * 3 ? left : 65535 / 3 * 3);
        const int64_t numPrims = static_cast<int64_t>(prims.size());
        o << "chunk MESH id=" << me.ID << " version=" << me.Version << "\n";
        o << "data" << RStr(me.Material);
        // From version 4 the box comes before the counts. Older versions start with the counts,
        // add the box from version 2 and the bias values in version 3.
        if (me.Version >= 4)
            o << F(bmin.x) << F(bmin.y) << F(bmin.z) << F(bmax.x) << F(bmax.y) << F(bmax.z) << I(0) << I(points)
              << I(numPrims) << I(me.BiasZ) << F(me.BiasSort) << I(points / 3) << I(0) << "\n";
        else
        {
            o << I(0) << I(points) << I(numPrims);
            if (me.Version >= 2)
                o << F(bmin.x) << F(bmin.y) << F(bmin.z) << F(bmax.x) << F(bmax.y) << F(bmax.z);
            if (me.Version == 3)
                o << I(me.BiasZ) << F(me.BiasSort);
            o << "\n";
        }
        // References: 2-byte indices; the drawn chunk's serve the console and the PC family (bits 1 and 3, an
        // explicit mask), the others the PC family only.
        size_t slots = 0;
        for (size_t i = 0; i < me.Data.size(); ++i)
        {
            // The drawn chunk takes one slot for each of its three streams and a further chunk
            // takes one, so 14 chunks fill 3 + 13 = 16 slots. That is where the limit in the mesh
            // statement comes from.
            const int streams = i == 0 ? 3 : 1;
            for (int k = 0; k < streams && slots < 16; ++k, ++slots)
                o << "data u32:" << me.Data[i] << " i16:0 u8:0x82 u8:" << (i == 0 ? "0x0A" : "0x02") << "\n";
        }
        // The table has a fixed length of 16, so unused slots are written as zeros.
        for (; slots < 16; ++slots)
            o << "data u32:0 i16:0 u8:0 u8:0\n";
        // The number of indices per point, one for each reference in use: one data chunk makes 3
        // and two make 4.
        const size_t indexed = me.Data.empty() ? 0 : me.Data.size() + 2;
        long first = 0;
        for (long count : prims)
        {
            o << "data" << I(1) << I(count);
            // The indices are interleaved point by point. The first three are the same running
            // vertex number, as the streams of one chunk share their records, and references to
            // further chunks get 0.
            for (long v = 0; v < count; ++v)
                for (size_t k = 0; k < indexed; ++k)
                    o << " u16:" << (k < 3 ? first + v : 0);
            // Pads the indices to a multiple of 4 bytes: 3 points with 3 indices take 18 bytes and
            // need one more 16-bit zero.
            if ((count * static_cast<long>(indexed) * 2) % 4 != 0)
                o << " u16:0";
            o << "\n";
            first += count;
        }
    }
    for (const tWeights& w : m.Weights)
    {
        o << "chunk WGHT id=" << w.ID << " version=" << w.Version << "\n";
        o << "data" << I(static_cast<int64_t>(w.Verts.size()));
        if (w.Version == 2)
            o << I(w.Root);
        o << "\n";
        for (const auto& v : w.Verts)
        {
            // Each vertex lists all its bone numbers first and then the weights in the same order,
            // not pairs.
            o << "data" << I(static_cast<int64_t>(v.size()));
            for (const auto& bw : v)
                o << I(bw.first);
            for (const auto& bw : v)
                o << F(bw.second);
            o << "\n";
        }
    }
    if (m.bInfo)
    {
        o << "chunk INFO id=1 version=1\ndata";
        for (const std::string& s : m.Info)
            o << RStr(s);
        o << "\n";
    }
    if (m.bRTree)
    {
        o << "chunk RTRE id=1 version=" << m.RTreeVersion << "\n";
        o << "data u32:0 u32:" << m.RTreeRoot << " u32:" << m.Records.size() << "\n";
        // A record is 32 bytes, with the index sitting between the two corners and the 16-bit
        // sibling and child numbers at the end.
        for (const tRecord& r : m.Records)
            o << "data" << F(r.Min.x) << F(r.Min.y) << F(r.Min.z) << " u32:" << r.Index << F(r.Max.x) << F(r.Max.y)
              << F(r.Max.z) << " u16:" << r.Sibling << " u16:" << r.Child << "\n";
    }
    return true;
}
} // namespace

// Reads the whole text first and writes afterwards, so rAst changes only on success. On failure
// rError names the line, or the model if the fault shows up only while writing. Options that a
// statement does not ask for are ignored.
bool ModelToAst(const std::string& Text, std::string& rAst, std::string& rError)
{
    std::vector<tSkeleton> skeletons;
    std::vector<tModel> models;
    // Animation lists (one skeleton each) and trees, in the order given.
    struct tAnimList
    {
        std::string Name;
        tAnimListDesc Desc;
        std::vector<std::vector<std::array<float, 3>>> Moves; // per node of the clip being written
        std::vector<std::vector<std::array<float, 4>>> Turns;
        bool bPacked = false;
    };
    struct tAnimTree
    {
        std::string Name;
        tAnimTreeDesc Desc;
    };
    std::vector<tAnimList> animLists;
    std::vector<tAnimTree> animTrees;
    // The keys gathered for the last clip become its channels: a node with keys gets a key for every frame (the last
    // repeated).
    const auto finishClip = [](tAnimList& l)
    {
        // The keys of a clip stay in the list until the next clip, the next list or the end of the
        // text, and each of those calls this. It must run once per clip: the keys are cleared at
        // the end, so a second run would leave the clip without channels.
        if (l.Desc.Clips.empty())
            return;
        tAnimClipDesc& c = l.Desc.Clips.back();
        // Each skeleton node gets an entry, with or without keys, because the node data holds one
        // record per node.
        c.Nodes.assign(l.Desc.Skeletons[0].Nodes.size(), {});
        // Moves and Turns are empty when the clip had no keys, and shorter than the node list when
        // nodes were added after the last key.
        for (size_t n = 0; n < c.Nodes.size() && n < l.Moves.size(); ++n)
        {
            auto moves = l.Moves[n];
            auto turns = l.Turns[n];
            tAnimNodeKeysDesc& k = c.Nodes[n];
            // Both format bits are set for a packed clip, even on a node that has keys of only one
            // kind.
            k.Format = l.bPacked ? (1u << 29) | (1u << 30) : 0u;
            if (!moves.empty())
            {
                // Makes the number of keys equal to the number of frames: keys A and B in a clip
                // of 4 frames become A, B, B, B, and surplus keys are cut off.
                moves.resize(c.Frames, moves.back());
                k.Channels.push_back({0, l.bPacked ? AnimPackedTranslationKeys(moves) : AnimVectorKeys(moves)});
            }
            if (!turns.empty())
            {
                turns.resize(c.Frames, turns.back());
                k.Channels.push_back({1, l.bPacked ? AnimPackedRotationKeys(turns) : AnimQuatKeys(turns)});
            }
        }
        l.Moves.clear();
        l.Turns.clear();
    };
    bool bLittle = false;
    std::istringstream in(Text);
    std::string raw;
    int lineNo = 0;
    // Points into the last model's Weights while vertex lines may follow. It is dropped at any
    // other statement, so it is never used after that vector, or the list of models, has grown and
    // moved.
    tWeights* pWeights = nullptr;
    bool bInRTree = false;
    while (std::getline(in, raw))
    {
        ++lineNo;
        tLine l;
        std::string error;
        // Returns false so that a caller can report and leave in one statement. Lines count from 1
        // and include blank ones.
        const auto fail = [&](const std::string& why)
        {
            rError = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (!Split(raw, l, error))
            return fail(error);
        // Blank lines are skipped before the resets below, so they do not end a run of vertex or
        // record lines.
        if (l.Keyword.empty())
            continue;
        const auto opt = [&](const char* k) -> const std::string*
        {
            auto it = l.Options.find(k);
            return it == l.Options.end() ? nullptr : &it->second;
        };
        // Cleared by the getters when an option is present but malformed; a missing option leaves
        // the variable at its default. It is tested once after the statement, by which time the
        // object may already be stored, but returning false then discards everything.
        bool bOk = true;
        const auto getInt = [&](const char* k, int64_t& r)
        {
            if (const std::string* s = opt(k))
                bOk = bOk && AstNumber(*s, r);
        };
        const auto getFloat = [&](const char* k, float& r)
        {
            if (const std::string* s = opt(k))
                bOk = bOk && ParseFloat(*s, r);
        };
        const auto getVec = [&](const char* k, tVec& r)
        {
            if (const std::string* s = opt(k))
                bOk = bOk && ParseVec(*s, r);
        };
        const std::string& kw = l.Keyword;
        tModel* pModel = models.empty() ? nullptr : &models.back();
        if (kw != "vertex")
            pWeights = nullptr;
        if (kw != "record")
            bInRTree = false;

        if (kw == "order")
        {
            if (l.Words.size() != 1 || (l.Words[0] != "big" && l.Words[0] != "little"))
                return fail("order is big or little");
            bLittle = l.Words[0] == "little";
        }
        else if (kw == "skeleton")
        {
            if (l.Words.size() != 1)
                return fail("skeleton NAME");
            skeletons.push_back({});
            skeletons.back().Name = l.Words[0];
            getInt("version", skeletons.back().Version);
        }
        else if (kw == "bone")
        {
            if (skeletons.empty() || l.Words.size() != 1)
                return fail("bone NAME after a skeleton");
            tBone b;
            b.Name = l.Words[0];
            getInt("parent", b.Parent);
            getVec("at", b.At);
            getFloat("length", b.Length);
            skeletons.back().Bones.push_back(b);
        }
        else if (kw == "model")
        {
            if (l.Words.size() != 1)
                return fail("model NAME");
            models.push_back({});
            tModel& m = models.back();
            m.Name = l.Words[0];
            getInt("version", m.Version);
            getInt("flags", m.Flags);
            getInt("shadowflags", m.ShadowFlags);
            getInt("permit", m.Permit);
            getInt("groups", m.Groups);
            if (const std::string* s = opt("shadow"))
                m.Shadow = *s;
            if (m.Version < 0 || m.Version > 7)
                return fail("model versions are 0 to 7");
        }
        else if (pModel == nullptr && kw != "animlist" && kw != "animnode" && kw != "clip" && kw != "key" &&
                 kw != "anim" && kw != "animtree" && kw != "group")
            return fail("'" + kw + "' outside a model");
        else if (kw == "instances")
        {
            // The count may still be wrong for the data given; that is checked in WriteModel, once
            // all instancedata lines are in.
            getInt("count", pModel->InstanceCount);
            const std::string* s = opt("streams");
            if (s == nullptr)
                return fail("instances count=N streams=...");
            std::stringstream names(*s);
            std::string name;
            while (std::getline(names, name, ','))
            {
                int found = -1;
                for (int i = 0; i < 7; ++i)
                    if (name == kStreams[i])
                        found = i;
                if (found < 0)
                    return fail("unknown instance stream '" + name + "'");
                // The streams are written in the order named here, not in the order of kStreams.
                pModel->Streams.push_back(found);
            }
        }
        else if (kw == "instancedata")
        {
            if (l.Words.empty())
                return fail("instancedata STREAM values");
            int found = -1;
            for (int i = 0; i < 7; ++i)
                if (l.Words[0] == kStreams[i])
                    found = i;
            if (found < 0)
                return fail("unknown instance stream '" + l.Words[0] + "'");
            // Doubles keep colour and picking words exact.
            std::vector<double>& values = pModel->InstanceData[found];
            // Values are added to those already there, so the data of one stream can be spread
            // over several instancedata lines.
            for (size_t i = 1; i < l.Words.size(); ++i)
            {
                char* pEnd = nullptr;
                const double d = std::strtod(l.Words[i].c_str(), &pEnd);
                if (l.Words[i].empty() || *pEnd != 0)
                    return fail("bad value '" + l.Words[i] + "'");
                values.push_back(d);
            }
        }
        else if (kw == "stack")
        {
            tVec t;
            if (l.Words.size() != 1 || !ParseVec(l.Words[0], t))
                return fail("stack X,Y,Z");
            pModel->Stack.push_back(t);
        }
        else if (kw == "bounds")
        {
            getInt("version", pModel->BoundsVersion);
            getInt("flags", pModel->BoundsFlags);
            getFloat("padding", pModel->Padding);
            // Either corner alone switches off the computed box, and a corner that is left out
            // stays at zero.
            if (opt("min") != nullptr || opt("max") != nullptr)
            {
                pModel->bBoundsGiven = true;
                getVec("min", pModel->Min);
                getVec("max", pModel->Max);
            }
            if (opt("groupmin") != nullptr || opt("groupmax") != nullptr)
            {
                pModel->bGroupGiven = true;
                getVec("groupmin", pModel->GroupMin);
                getVec("groupmax", pModel->GroupMax);
            }
            // Only the presence of the option counts; its value is not looked at.
            if (opt("none") != nullptr)
                pModel->bBounds = false;
        }
        else if (kw == "lod")
        {
            tLODChunk c;
            getInt("id", c.ID);
            getFloat("distance", c.Distance);
            if (const std::string* s = opt("skeleton"))
                c.Skeleton = *s;
            if (const std::string* s = opt("meshes"))
                bOk = bOk && ParseInts(*s, c.Meshes);
            pModel->LODs.push_back(c);
        }
        else if (kw == "mesh")
        {
            tMeshChunk c;
            getInt("id", c.ID);
            getInt("version", c.Version);
            getInt("bin", c.Bin);
            getInt("biasz", c.BiasZ);
            getFloat("biassort", c.BiasSort);
            if (const std::string* s = opt("material"))
                c.Material = *s;
            if (const std::string* s = opt("data"))
                bOk = bOk && ParseInts(*s, c.Data);
            if (c.Data.size() > 14)
                return fail("a mesh has at most 14 vertex-data chunks (the first takes three slots)");
            pModel->Meshes.push_back(c);
        }
        else if (kw == "box" || kw == "sphere" || kw == "grid" || kw == "cylinder")
        {
            tDataChunk d;
            getInt("id", d.ID);
            getInt("flags", d.Flags);
            getInt("weights", d.WeightID);
            tVec at;
            getVec("at", at);
            if (kw == "box")
            {
                tVec size{1, 1, 1};
                getVec("size", size);
                d.Verts = Box(size);
            }
            else if (kw == "sphere")
            {
                float r = 1;
                int64_t seg = 12;
                getFloat("radius", r);
                getInt("segments", seg);
                if (seg < 3 || seg > 256)
                    return fail("segments are 3 to 256");
                d.Verts = Sphere(r, static_cast<int>(seg));
            }
            else if (kw == "grid")
            {
                std::vector<float> size;
                std::vector<int64_t> cells;
                // An option that is left out keeps its vector empty, and the 1 by 1 defaults below
                // then apply.
                if (const std::string* s = opt("size"))
                    bOk = bOk && ParseFloats(*s, size) && size.size() == 2;
                if (const std::string* s = opt("cells"))
                    bOk = bOk && ParseInts(*s, cells) && cells.size() == 2;
                if (size.empty())
                    size = {1, 1};
                if (cells.empty())
                    cells = {1, 1};
                // bOk has to be tested first: "cells=4" leaves one entry, and reading cells[1]
                // would then go past the end.
                if (!bOk || cells[0] < 1 || cells[1] < 1 || cells[0] * cells[1] > 4096)
                    return fail("grid size=W,H cells=C,R (1 to 4096 cells)");
                d.Verts = Grid(size[0], size[1], static_cast<int>(cells[0]), static_cast<int>(cells[1]));
            }
            else
            {
                float r = 1, h = 1;
                int64_t seg = 12, rings = 1;
                getFloat("radius", r);
                getFloat("height", h);
                getInt("segments", seg);
                getInt("rings", rings);
                if (seg < 3 || seg > 256)
                    return fail("segments are 3 to 256");
                if (rings < 1 || rings > 256)
                    return fail("rings are 1 to 256");
                d.Verts = Cylinder(r, h, static_cast<int>(seg), static_cast<int>(rings));
            }
            // Moving the finished shape changes positions only; the normals stay right under a
            // shift. Morph centres and weight places are therefore measured after this move.
            for (tVertex& v : d.Verts)
                v.p = {v.p.x + at.x, v.p.y + at.y, v.p.z + at.z};
            pModel->Data.push_back(d);
        }
        else if (kw == "morph")
        {
            int64_t id = 0;
            getInt("data", id);
            tTarget t;
            getInt("target", t.Number);
            getVec("scale", t.Scale);
            getVec("about", t.About);
            if (const std::string* w = opt("wave"))
            {
                std::vector<float> f;
                // A length of zero is refused because TargetOffset divides by it.
                bOk = bOk && ParseFloats(*w, f) && f.size() == 2 && f[1] != 0;
                if (bOk)
                {
                    t.WaveAmplitude = f[0];
                    t.WaveLength = f[1];
                }
            }
            if (t.Number < 1 || t.Number > 32)
                return fail("morph targets are numbered 1 to 32");
            tDataChunk* pData = nullptr;
            // The search does not stop at the first match, so when two primitives share an ID the
            // later one is used.
            for (tDataChunk& d : pModel->Data)
                if (d.ID == id)
                    pData = &d;
            if (pData == nullptr)
                return fail("morph data=ID names a primitive given before it");
            // Target numbers have to be unique, as they are what orders and names the blocks in
            // the file.
            for (const tTarget& other : pData->Targets)
                if (other.Number == t.Number)
                    return fail("morph target numbered twice");
            pData->Targets.push_back(t);
        }
        else if (kw == "weights")
        {
            pModel->Weights.push_back({});
            pWeights = &pModel->Weights.back();
            getInt("id", pWeights->ID);
            getInt("version", pWeights->Version);
            getInt("root", pWeights->Root);
            // There are two forms of this statement. With data or bones the weights are worked out
            // here from a primitive; otherwise one vertex line per vertex follows.
            if (opt("data") != nullptr || opt("bones") != nullptr)
            {
                // Weights of a primitive's vertices along one axis.
                int64_t id = 0;
                getInt("data", id);
                tDataChunk* pData = nullptr;
                for (tDataChunk& d : pModel->Data)
                    if (d.ID == id)
                        pData = &d;
                if (pData == nullptr)
                    return fail("weights data=ID names a primitive given before it");
                const std::string* pAlong = opt("along");
                const std::string axis = pAlong != nullptr ? *pAlong : "z";
                if (axis != "x" && axis != "y" && axis != "z")
                    return fail("along is x, y or z");
                std::vector<std::pair<int64_t, float>> stations;
                const std::string* pBones = opt("bones");
                std::stringstream list(pBones != nullptr ? *pBones : "");
                std::string part;
                while (std::getline(list, part, ','))
                {
                    const size_t at = part.find('@');
                    int64_t bone = 0;
                    float where = 0;
                    // The places have to rise strictly, since AxisWeights divides by the distance
                    // between neighbours.
                    if (at == std::string::npos || !AstNumber(part.substr(0, at), bone) ||
                        !ParseFloat(part.substr(at + 1), where) || bone < 0 ||
                        (!stations.empty() && where <= stations.back().second))
                        return fail("bones=BONE@PLACE,... with places rising");
                    // Bone numbers in this form count from the root: bone 2 with root 5 is stored
                    // as 7. Vertex lines store their numbers as given.
                    stations.push_back({bone + pWeights->Root, where});
                }
                // Also catches a statement that names data but gives no bones option.
                if (stations.empty())
                    return fail("bones=BONE@PLACE,... with places rising");
                // Subtracting 'x' turns the letters x, y and z into 0, 1 and 2.
                pWeights->Verts = AxisWeights(pData->Verts, axis[0] - 'x', stations);
                // Links the primitive to these weights unless its own weights option already named
                // a set.
                if (pData->WeightID == 0)
                    pData->WeightID = pWeights->ID;
                // The set is complete, so vertex lines after this form are refused.
                pWeights = nullptr;
            }
        }
        else if (kw == "vertex")
        {
            if (pWeights == nullptr)
                return fail("vertex after weights");
            std::vector<std::pair<int64_t, float>> v;
            // A vertex line without pairs is accepted and stands for a vertex that has no bones.
            for (const std::string& w : l.Words)
            {
                const size_t colon = w.find(':');
                int64_t bone = 0;
                float weight = 0;
                if (colon == std::string::npos || !AstNumber(w.substr(0, colon), bone) ||
                    !ParseFloat(w.substr(colon + 1), weight))
                    return fail("vertex BONE:WEIGHT ...");
                v.push_back({bone, weight});
            }
            pWeights->Verts.push_back(v);
        }
        else if (kw == "info")
        {
            pModel->bInfo = true;
            // The order of the names is the order of the strings in the chunk. One that is not
            // given is written as an empty string.
            const char* keys[6] = {"date", "time", "user", "exporter", "version", "comment"};
            for (int i = 0; i < 6; ++i)
                if (const std::string* s = opt(keys[i]))
                    pModel->Info[i] = *s;
        }
        else if (kw == "rtree")
        {
            pModel->bRTree = true;
            bInRTree = true;
            getInt("version", pModel->RTreeVersion);
            getInt("root", pModel->RTreeRoot);
        }
        else if (kw == "record")
        {
            if (!bInRTree)
                return fail("record after rtree");
            tRecord r;
            int64_t index = 0;
            getInt("index", index);
            r.Index = static_cast<uint32_t>(index);
            getVec("min", r.Min);
            getVec("max", r.Max);
            getInt("sibling", r.Sibling);
            getInt("child", r.Child);
            pModel->Records.push_back(r);
        }
        else if (kw == "animlist")
        {
            if (l.Words.size() != 1)
                return fail("animlist NAME");
            // The last clip of the previous list still has its keys waiting, and only the list at
            // the back is reachable after the next push.
            if (!animLists.empty())
                finishClip(animLists.back());
            animLists.push_back({});
            animLists.back().Name = l.Words[0];
            // A list has exactly one skeleton, which is why index 0 is used for it throughout.
            animLists.back().Desc.Skeletons.push_back({});
            int64_t version = 4;
            getInt("version", version);
            animLists.back().Desc.DataVersion = static_cast<int32_t>(version);
        }
        else if (kw == "animnode")
        {
            if (animLists.empty() || l.Words.size() != 1)
                return fail("animnode NAME after an animlist");
            tAnimNodeDesc n;
            n.Name = l.Words[0];
            int64_t parent = -1, flip = -1;
            getInt("parent", parent);
            getInt("flip", flip);
            tVec at;
            getVec("at", at);
            n.Parent = static_cast<int32_t>(parent);
            n.Flip = static_cast<int32_t>(flip);
            n.Tran = {at.x, at.y, at.z};
            animLists.back().Desc.Skeletons[0].Nodes.push_back(n);
        }
        else if (kw == "clip")
        {
            if (animLists.empty())
                return fail("clip after an animlist");
            tAnimList& a = animLists.back();
            // Has to come before the new clip and its packed flag are stored, because finishClip
            // works on the clip at the back with the flag of the list.
            finishClip(a);
            tAnimClipDesc c;
            c.Skeleton = 0;
            // Without an id the clip takes its position in the list, so the first is 0.
            int64_t id = static_cast<int64_t>(a.Desc.Clips.size()), frames = 1, packed = 0;
            getInt("id", id);
            getInt("frames", frames);
            getFloat("fps", c.Fps);
            getInt("packed", packed);
            if (frames < 1 || frames > 65535)
                return fail("a clip has 1 to 65535 frames");
            c.ID = static_cast<int32_t>(id);
            c.Frames = static_cast<uint32_t>(frames);
            a.bPacked = packed != 0;
            a.Desc.Clips.push_back(c);
        }
        else if (kw == "key")
        {
            if (animLists.empty() || animLists.back().Desc.Clips.empty())
                return fail("key after a clip");
            tAnimList& a = animLists.back();
            int64_t node = -1;
            getInt("node", node);
            if (node < 0 || node >= static_cast<int64_t>(a.Desc.Skeletons[0].Nodes.size()))
                return fail("key node=N names a node of the list");
            // Growing the vectors keeps the keys gathered so far and makes room for nodes declared
            // since the last key.
            a.Moves.resize(a.Desc.Skeletons[0].Nodes.size());
            a.Turns.resize(a.Desc.Skeletons[0].Nodes.size());
            // Keys carry no frame number: the first for a node is frame 0, the next frame 1. Moves
            // and turns are counted apart, so a line with only one of them moves on only that
            // channel.
            if (opt("at") != nullptr)
            {
                tVec at;
                getVec("at", at);
                a.Moves[static_cast<size_t>(node)].push_back({at.x, at.y, at.z});
            }
            if (const std::string* t = opt("turn"))
            {
                // An axis and an angle in degrees.
                std::vector<float> v;
                if (!ParseFloats(*t, v) || v.size() != 4)
                    return fail("turn=AX,AY,AZ,DEGREES");
                // The axis may have any length but zero, as dividing by len below makes it a unit
                // vector.
                const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                if (len <= 0.0f)
                    return fail("turn needs an axis");
                // A quaternion needs half the angle in radians, hence 360 and not 180. For
                // turn=0,0,2,90 the length is 2 and k about 0.354, which gives (0, 0, 0.707,
                // 0.707).
                const float half = v[3] * 3.14159265f / 360.0f;
                const float k = std::sin(half) / len;
                a.Turns[static_cast<size_t>(node)].push_back({v[0] * k, v[1] * k, v[2] * k, std::cos(half)});
            }
        }
        else if (kw == "anim")
        {
            if (animLists.empty())
                return fail("anim after an animlist");
            tAnimDesc d;
            int64_t id = 0, flags = 0x40000, clip = 0;
            getInt("id", id);
            getInt("flags", flags);
            getInt("clip", clip);
            d.ID = static_cast<int32_t>(id);
            d.Flags = static_cast<uint32_t>(flags);
            d.Clip = static_cast<int32_t>(clip);
            animLists.back().Desc.Anims.push_back(d);
        }
        else if (kw == "animtree")
        {
            if (l.Words.size() != 1)
                return fail("animtree NAME");
            animTrees.push_back({});
            animTrees.back().Name = l.Words[0];
        }
        else if (kw == "group")
        {
            if (animTrees.empty() || l.Words.size() != 1)
                return fail("group NAME after an animtree");
            tAnimTreeDesc& t = animTrees.back().Desc;
            tAnimTreeNodeDesc g;
            g.Name = l.Words[0];
            int64_t parent = -1;
            getInt("parent", parent);
            g.Parent = static_cast<int32_t>(parent);
            // The groups share one list of animation numbers, and each holds a range of it. If the
            // first group names three, it has start 0 and count 3, and the next one starts at 3.
            g.Start = static_cast<uint32_t>(t.AnimIDs.size());
            if (const std::string* s = opt("anims"))
            {
                std::vector<int64_t> ids;
                if (!ParseInts(*s, ids))
                    return fail("anims=I,I,...");
                for (int64_t id : ids)
                    t.AnimIDs.push_back(static_cast<int16_t>(id));
                g.Count = static_cast<uint32_t>(ids.size());
            }
            t.Nodes.push_back(g);
        }
        else
            return fail("unknown statement '" + kw + "'");
        if (!bOk)
            return fail("bad value in '" + kw + "'");
    }
    // No later statement closes the last clip of the last list, so it is done here. Earlier lists
    // were finished when the next one began.
    if (!animLists.empty())
        finishClip(animLists.back());
    std::ostringstream o;
    o << "set order=" << (bLittle ? "little" : "big") << "\n";
    for (const tSkeleton& s : skeletons)
        WriteSkeleton(s, o);
    for (const tModel& m : models)
        if (!WriteModel(m, o, rError))
        {
            rError = "model '" + m.Name + "': " + rError;
            return false;
        }
    // The animation writer's descriptions, without their own set line.
    const auto body = [](const std::string& ast) { return ast.substr(ast.find('\n') + 1); };
    for (const tAnimList& a : animLists)
        o << body(AnimListToAst(a.Name, a.Desc, bLittle));
    for (const tAnimTree& t : animTrees)
        o << body(AnimTreeToAst(t.Name, t.Desc, bLittle));
    rAst = o.str();
    return true;
}

// On failure rError comes from whichever step failed, so it has a line or model name only if the
// text itself was at fault.
bool ModelCompile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError)
{
    std::string ast;
    if (!ModelToAst(Text, ast, rError))
        return false;
    return AstCompile(ast, rOut, rError);
}
