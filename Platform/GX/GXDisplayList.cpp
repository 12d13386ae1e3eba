// GXCallDisplayList: the command bytes of Platform/GD/GD.h run against the GX state. A draw's vertices are fetched
// from the arrays, each attribute by its own index, and decoded once: the list keeps its decoded vertices, and only
// the vertices whose array entries the CPU rewrote since (a data-cache flush over them) are fetched again.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostArrays.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXState.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace
{
constexpr int NUM_ARRAYS = GX_VA_TEX7 - GX_VA_POS + 1;

// One draw of a list, decoded: its vertices and, per vertex, the index each array was read at.
struct tDraw
{
    uint32_t primitive;
    std::vector<GXHostVertex> vertices;
    std::vector<uint16_t> indices; // NUM_ARRAYS per vertex; 0xFFFF for an array not read
};

// What a list's decoded draws were read with: equal settings give equal vertices.
struct tSource
{
    uint8_t desc[GX_VA_MAX_ATTR];
    GXHostVtxAttrFmt fmt[GX_VA_MAX_ATTR];
    const void* base[GX_VA_MAX_ATTR];
    uint8_t stride[GX_VA_MAX_ATTR];
    bool operator==(const tSource& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

struct tEntry
{
    uint32_t length = 0;
    tSource source{};
    std::vector<tDraw> draws;
    // Array byte ranges rewritten since the draws were decoded.
    std::vector<std::pair<uintptr_t, uintptr_t>> dirty;
};

std::map<const void*, tEntry> s_Lists;
GXDisplayListStats s_Stats{};

// Memory is flushed from any thread (the loading thread flushes each file's memory as it reads it) while the lists
// are decoded and drawn on the drawing thread: the written ranges wait here and are taken in by the drawing thread
// before it looks a list up, so that only the drawing thread touches the lists and their vectors.
using tRange = std::pair<uintptr_t, uintptr_t>;
std::mutex s_WrittenMutex;
std::vector<tRange> s_Written;
// Past this many waiting ranges they are folded into one that covers them all: more is decoded and fetched again
// than was written, never less, and a program that draws no list keeps no growing queue.
constexpr size_t kMaxWritten = 4096;
// A kept list that is not called meanwhile notes every range written, wherever it lies (the sound and the loading
// threads flush their buffers as the wall clock runs): past this many its ranges are folded into one as well.
constexpr size_t kMaxDirty = 64;

// Folds the ranges into the one range that covers them all.
void Fold(std::vector<tRange>& rRanges)
{
    tRange all = rRanges.front();
    for (const tRange& r : rRanges)
    {
        all.first = r.first < all.first ? r.first : all.first;
        all.second = r.second > all.second ? r.second : all.second;
    }
    rRanges.assign(1, all);
}

void NoteDirty(std::vector<tRange>& rDirty, const tRange& w)
{
    for (const tRange& r : rDirty)
        if (r.first <= w.first && w.second <= r.second)
            return;
    rDirty.push_back(w);
    if (rDirty.size() > kMaxDirty)
        Fold(rDirty);
}

uint16_t ListBe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t ListBe32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

float Component(const uint8_t* p, uint32_t type, uint8_t frac)
{
    const float scale = std::ldexp(1.0f, -static_cast<int>(frac & 31));
    switch (type)
    {
    case GX_U8:
        return static_cast<float>(p[0]) * scale;
    case GX_S8:
        return static_cast<float>(static_cast<int8_t>(p[0])) * scale;
    case GX_U16:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) * scale;
    }
    case GX_S16:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) * scale;
    }
    default:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

int ComponentBytes(uint32_t type)
{
    return type == GX_U8 || type == GX_S8 ? 1 : (type == GX_U16 || type == GX_S16 ? 2 : 4);
}

// Fills one attribute of a vertex from its array entry.
void Fetch(const GXHostState& s, uint32_t attr, uint16_t index, GXHostVertex& v)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.arrayBase[attr]);
    if (p == nullptr)
        return;
    p += static_cast<size_t>(s.arrayStride[attr]) * index;
    const GXHostVtxAttrFmt& f = s.vtxFmt[GX_VTXFMT0][attr];
    if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
    {
        uint8_t* c = v.clr[attr - GX_VA_CLR0];
        std::memcpy(c, p, f.cnt == GX_CLR_RGBA || f.type == GX_RGBA8 ? 4 : 3);
        if (f.type != GX_RGBA8 && f.cnt != GX_CLR_RGBA)
            c[3] = 255;
        return;
    }
    const int bytes = ComponentBytes(f.type);
    if (attr == GX_VA_POS)
        for (int c = 0; c < (f.cnt == GX_POS_XY ? 2 : 3); ++c)
            v.pos[c] = Component(p + c * bytes, f.type, f.frac);
    else if (attr == GX_VA_NRM)
        for (int c = 0; c < 3; ++c) // a frame's normal comes first
            v.nrm[c] = Component(p + c * bytes, f.type, f.frac);
    else
        for (int c = 0; c < (f.cnt == GX_TEX_S ? 1 : 2); ++c)
            v.tex[attr - GX_VA_TEX0][c] = Component(p + c * bytes, f.type, f.frac);
}

tSource CurrentSource(const GXHostState& s)
{
    tSource src;
    std::memset(&src, 0, sizeof src);
    std::memcpy(src.desc, s.vtxDesc, sizeof src.desc);
    std::memcpy(src.fmt, s.vtxFmt[GX_VTXFMT0], sizeof src.fmt);
    std::memcpy(src.base, s.arrayBase, sizeof src.base);
    std::memcpy(src.stride, s.arrayStride, sizeof src.stride);
    return src;
}

void LoadCP(uint8_t reg, uint32_t value)
{
    if (reg == GD_CP_VCD_LO_REG)
    {
        for (uint32_t a = GX_VA_POS; a <= GX_VA_CLR1; ++a)
            GXSetVtxDesc(static_cast<GXAttr>(a), static_cast<GXAttrType>((value >> (9 + 2 * (a - GX_VA_POS))) & 3));
        GXSetVtxDesc(GX_VA_PNMTXIDX, static_cast<GXAttrType>(value & 1));
    }
    else if (reg == GD_CP_VCD_HI_REG)
    {
        for (uint32_t a = GX_VA_TEX0; a <= GX_VA_TEX7; ++a)
            GXSetVtxDesc(static_cast<GXAttr>(a), static_cast<GXAttrType>((value >> (2 * (a - GX_VA_TEX0))) & 3));
    }
    else if ((reg & 0xF8) == GD_CP_VAT_REG)
    {
        const uint32_t attr = value >> 24;
        GXSetVtxAttrFmt(static_cast<GXVtxFmt>(reg & 7), static_cast<GXAttr>(attr == GX_VA_NBT ? GX_VA_NRM : attr),
                        static_cast<GXCompCnt>((value >> 16) & 0xFF), static_cast<GXCompType>((value >> 8) & 0xFF),
                        static_cast<uint8_t>(value));
    }
    else if ((reg & 0xF0) == GD_CP_ARRAY_BASE_REG && (reg & 0x0F) < NUM_ARRAYS)
    {
        const GXAttr attr = static_cast<GXAttr>(GX_VA_POS + (reg & 0x0F));
        GXSetArray(attr, GXHost_ArrayPointer(value), GXHost_GetState().arrayStride[attr]);
    }
    else if ((reg & 0xF0) == GD_CP_ARRAY_STRIDE_REG && (reg & 0x0F) < NUM_ARRAYS)
    {
        const GXAttr attr = static_cast<GXAttr>(GX_VA_POS + (reg & 0x0F));
        GXSetArray(attr, GXHost_GetState().arrayBase[attr], static_cast<uint8_t>(value));
    }
}

// Decodes the draws of a list; false for bytes that are not a whole command.
bool Decode(const uint8_t* p, uint32_t n, const GXHostState& s, std::vector<tDraw>& rDraws)
{
    uint32_t at = 0;
    while (at < n)
    {
        const uint8_t cmd = p[at];
        if (cmd == 0)
        {
            ++at;
            continue;
        }
        if (cmd == 0x08)
        {
            if (n - at < 6)
                return false;
            at += 6; // applied as the list runs
            continue;
        }
        if ((cmd & 0x80) == 0 || n - at < 3)
            return false;
        tDraw draw;
        draw.primitive = cmd & 0xF8;
        const uint16_t count = ListBe16(p + at + 1);
        at += 3;
        for (uint16_t k = 0; k < count; ++k)
        {
            GXHostVertex v;
            std::memset(&v, 0, sizeof v);
            v.nrm[2] = 1.0f;
            std::memset(v.clr, 0xFF, sizeof v.clr);
            uint16_t idx[NUM_ARRAYS];
            std::fill(idx, idx + NUM_ARRAYS, 0xFFFF);
            if (s.vtxDesc[GX_VA_PNMTXIDX] != GX_NONE)
                ++at; // a matrix index: one matrix is used
            for (uint32_t a = GX_VA_POS; a <= GX_VA_TEX7; ++a)
            {
                const uint8_t type = s.vtxDesc[a];
                if (type == GX_NONE)
                    continue;
                if (type != GX_INDEX8 && type != GX_INDEX16)
                    return false; // direct data is sent in immediate mode only
                const uint32_t size = type == GX_INDEX8 ? 1 : 2;
                if (n - at < size)
                    return false;
                idx[a - GX_VA_POS] = size == 1 ? p[at] : ListBe16(p + at);
                at += size;
                Fetch(s, a, idx[a - GX_VA_POS], v);
            }
            draw.vertices.push_back(v);
            draw.indices.insert(draw.indices.end(), idx, idx + NUM_ARRAYS);
        }
        rDraws.push_back(std::move(draw));
    }
    return true;
}

// Fetches again the vertices of the draws whose entries lie in a rewritten range.
void Refresh(tEntry& e, const GXHostState& s)
{
    for (tDraw& d : e.draws)
        for (size_t k = 0; k < d.vertices.size(); ++k)
            for (int a = 0; a < NUM_ARRAYS; ++a)
            {
                const uint16_t index = d.indices[k * NUM_ARRAYS + a];
                const uint32_t attr = GX_VA_POS + a;
                if (index == 0xFFFF || s.arrayBase[attr] == nullptr)
                    continue;
                const uintptr_t lo = reinterpret_cast<uintptr_t>(s.arrayBase[attr]) +
                                     static_cast<uintptr_t>(s.arrayStride[attr]) * index;
                const uintptr_t hi = lo + 12;
                for (const auto& r : e.dirty)
                    if (lo < r.second && r.first < hi)
                    {
                        Fetch(s, attr, index, d.vertices[k]);
                        ++s_Stats.verticesRefetched;
                        break;
                    }
            }
    e.dirty.clear();
}

// Takes in the ranges written since the last call: a list rewritten (or freed and its memory reused) is decoded
// again; a list that reads arrays notes the range, and its vertices there are fetched again when it is next called.
void TakeWritten()
{
    std::vector<tRange> written;
    {
        std::lock_guard<std::mutex> lock(s_WrittenMutex);
        if (s_Written.empty())
            return;
        written.swap(s_Written);
    }
    for (const tRange& w : written)
        for (auto it = s_Lists.begin(); it != s_Lists.end();)
        {
            const uintptr_t list = reinterpret_cast<uintptr_t>(it->first);
            if (w.first < list + it->second.length && list < w.second)
            {
                it = s_Lists.erase(it);
                continue;
            }
            bool reads = false;
            for (int a = 0; a < NUM_ARRAYS && !reads; ++a)
                reads = it->second.source.base[GX_VA_POS + a] != nullptr;
            if (reads)
                NoteDirty(it->second.dirty, w);
            ++it;
        }
}
} // namespace

void GXCallDisplayList(const void* list, uint32_t nbytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(list);
    if (p == nullptr)
        return;
    // The loader's registers take effect first, in order; a list of draws then reads them.
    for (uint32_t at = 0; at < nbytes;)
    {
        if (p[at] == 0)
            ++at;
        else if (p[at] == 0x08 && nbytes - at >= 6)
        {
            LoadCP(p[at + 1], ListBe32(p + at + 2));
            at += 6;
        }
        else
            break;
    }
    TakeWritten();
    const GXHostState& s = GXHost_GetState();
    tEntry& e = s_Lists[list];
    const tSource source = CurrentSource(s);
    if (e.length != nbytes || !(e.source == source))
    {
        e = tEntry();
        e.length = nbytes;
        e.source = source;
        if (!Decode(p, nbytes, s, e.draws))
        {
            ++s_Stats.refused;
            e.draws.clear();
        }
        ++s_Stats.decoded;
    }
    else if (!e.dirty.empty())
        Refresh(e, s);
    else
        ++s_Stats.reused;
    if (!GXRenderer::IsReady())
        return;
    for (const tDraw& d : e.draws)
        if (!d.vertices.empty())
            GXRenderer::Draw(s, d.primitive, d.vertices);
}

void GXHost_DisplayListMemoryWritten(const void* start, uint32_t size)
{
    const uintptr_t lo = reinterpret_cast<uintptr_t>(start);
    std::lock_guard<std::mutex> lock(s_WrittenMutex);
    s_Written.emplace_back(lo, lo + size);
    if (s_Written.size() > kMaxWritten)
        Fold(s_Written);
}

GXDisplayListStats GXHost_GetDisplayListStats()
{
    GXDisplayListStats stats = s_Stats;
    stats.rangesNoted = 0;
    for (const auto& [list, entry] : s_Lists)
        stats.rangesNoted += entry.dirty.size();
    return stats;
}

void GXHost_ForgetDisplayLists()
{
    {
        std::lock_guard<std::mutex> lock(s_WrittenMutex);
        s_Written.clear();
    }
    s_Lists.clear();
    s_Stats = {};
}
