/*
 * Validates a big-endian texture file once and then builds texture and palette objects from the
 * result. TPLBind walks the image table, checks offsets and settings before relying on them, and
 * collects descriptors whose texel and palette pointers lead into the caller's bytes. The
 * functions that make the objects look up a descriptor and repeat none of the range checks, so
 * their palette has to come from TPLBind.
 */
#include "Platform/TPL/TPL.h"

#include <cstring>

namespace
{
constexpr uint32_t kMagic = 0x0020AF30;
constexpr uint32_t kMaxImages = 1024;
constexpr uint32_t kImageHeaderSize = 36;
constexpr uint32_t kPaletteHeaderSize = 12;

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
// Each byte is widened before it is shifted: left as a promoted int, a top byte of 0x80 or more
// would not fit after a shift by 24.
uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus a 36-byte header would wrap to
// 20 and seem to lie inside the file.
bool Fits(uint32_t offset, uint64_t length, uint32_t size)
{
    return static_cast<uint64_t>(offset) + length <= size;
}
bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

bool TPLBind(TPLPalette* pal, const void* data, uint32_t size, std::string* error)
{
    *pal = TPLPalette();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 12 || Be32(bytes) != kMagic)
        return Fail(error, "not a texture palette file");
    const uint32_t count = Be32(bytes + 4);
    const uint32_t table = Be32(bytes + 8);
    if (count == 0 || count > kMaxImages)
        return Fail(error, "image count " + std::to_string(count) + " outside 1 to 1024");
    if (!Fits(table, 8ull * count, size))
        return Fail(error, "image table outside the file");
    // Images are gathered in a local palette, so a failure at a later image leaves pal empty
    // rather than half filled.
    TPLPalette result;
    result.data = bytes;
    result.size = size;
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::string which = "image " + std::to_string(i) + ": ";
        const uint32_t imageHeader = Be32(bytes + table + 8 * i);
        const uint32_t paletteHeader = Be32(bytes + table + 8 * i + 4);
        if (!Fits(imageHeader, kImageHeaderSize, size))
            return Fail(error, which + "header outside the file");
        const uint8_t* h = bytes + imageHeader;
        TPLDescriptor d{};
        d.height = Be16(h);
        d.width = Be16(h + 2);
        d.format = Be32(h + 4);
        const uint32_t texels = Be32(h + 8);
        d.wrapS = Be32(h + 12);
        d.wrapT = Be32(h + 16);
        d.minFilter = Be32(h + 20);
        d.magFilter = Be32(h + 24);
        const uint32_t bias = Be32(h + 28);
        // Be32 has already put the bits in host order; memcpy carries them into the float without
        // breaking the aliasing rules.
        std::memcpy(&d.lodBias, &bias, sizeof d.lodBias);
        d.edgeLod = h[32];
        d.minLod = h[33];
        d.maxLod = h[34];
        GXHostTileShape shape;
        // The shape is not used here; the call only tells whether the format is known. Formats
        // from GX_CTF_R4 up are refused even when it is.
        if (!GXHost_TileShape(d.format, &shape) || d.format >= GX_CTF_R4)
            return Fail(error, which + "format " + std::to_string(d.format) + " is not a texture format");
        if (d.width == 0 || d.height == 0 || d.width > 1024 || d.height > 1024)
            return Fail(error, which + "size outside 1 to 1024");
        // The bias test is a negated range so that NaN, which fails both comparisons, is refused
        // too. A maximum LOD of 10 is the 1x1 level of a 1024-texel side (1024 >> 10 = 1).
        if (d.wrapS >= GX_MAX_TEXWRAPMODE || d.wrapT >= GX_MAX_TEXWRAPMODE || d.minFilter > GX_LIN_MIP_LIN ||
            d.magFilter > GX_LINEAR || d.minLod > d.maxLod || d.maxLod > 10 || !(d.lodBias > -4.0f && d.lodBias < 4.0f))
            return Fail(error, which + "sampling settings out of range");
        // Level 0 counts as well, so a maximum LOD of 3 asks for the size of 4 levels.
        const uint32_t bytesNeeded = GXGetTexBufferSize(d.width, d.height, d.format, d.maxLod > 0 ? GX_TRUE : GX_FALSE,
                                                        static_cast<uint8_t>(d.maxLod + 1));
        if (!Fits(texels, bytesNeeded, size))
            return Fail(error, which + "texels outside the file");
        d.texels = bytes + texels;
        const bool indexed = GXHost_IsIndexedFormat(d.format);
        // A palette that comes with a direct-colour image is checked and kept all the same.
        if (paletteHeader != 0)
        {
            if (!Fits(paletteHeader, kPaletteHeaderSize, size))
                return Fail(error, which + "palette header outside the file");
            const uint8_t* p = bytes + paletteHeader;
            d.paletteEntries = Be16(p);
            d.paletteFormat = Be32(p + 4);
            const uint32_t entries = Be32(p + 8);
            if (d.paletteEntries == 0 || d.paletteEntries > 16384 || d.paletteFormat > GX_TL_RGB5A3)
                return Fail(error, which + "palette of " + std::to_string(d.paletteEntries) + " entries in format " +
                                       std::to_string(d.paletteFormat));
            if (!Fits(entries, 2ull * d.paletteEntries, size))
                return Fail(error, which + "palette outside the file");
            d.palette = bytes + entries;
        }
        if (indexed && !d.palette)
            return Fail(error, which + "a colour-index image without a palette");
        result.images.push_back(d);
    }
    *pal = std::move(result);
    return true;
}

uint32_t TPLGetNumImages(const TPLPalette* pal)
{
    return pal ? static_cast<uint32_t>(pal->images.size()) : 0;
}

// The result points into pal->images, so binding pal again makes it invalid.
const TPLDescriptor* TPLGet(const TPLPalette* pal, uint32_t id)
{
    return (pal && id < pal->images.size()) ? &pal->images[id] : nullptr;
}

namespace
{
void InitFrom(const TPLDescriptor& d, GXTexObj* obj, bool indexed, uint32_t tlut)
{
    const GXBool mip = d.maxLod > 0 ? GX_TRUE : GX_FALSE;
    if (indexed)
        GXInitTexObjCI(obj, d.texels, d.width, d.height, d.format, static_cast<GXTexWrapMode>(d.wrapS),
                       static_cast<GXTexWrapMode>(d.wrapT), mip, tlut);
    else
        GXInitTexObj(obj, d.texels, d.width, d.height, d.format, static_cast<GXTexWrapMode>(d.wrapS),
                     static_cast<GXTexWrapMode>(d.wrapT), mip);
    // This changes an object that is already set up, so it has to follow whichever branch ran
    // above.
    GXInitTexObjLOD(obj, static_cast<GXTexFilter>(d.minFilter), static_cast<GXTexFilter>(d.magFilter), d.minLod,
                    d.maxLod, d.lodBias, GX_FALSE, d.edgeLod ? GX_TRUE : GX_FALSE, GX_ANISO_1);
}
} // namespace

bool TPLGetGXTexObjFromPalette(const TPLPalette* pal, GXTexObj* texObj, uint32_t id)
{
    const TPLDescriptor* d = TPLGet(pal, id);
    if (!d || !texObj || GXHost_IsIndexedFormat(d->format))
        return false;
    InitFrom(*d, texObj, false, 0);
    return true;
}

// A direct-colour image that carries a palette is accepted: its palette object is filled, but the
// texture object is set up without tlut.
bool TPLGetGXTexObjFromPaletteCI(const TPLPalette* pal, GXTexObj* texObj, GXTlutObj* tlutObj, uint32_t tlut,
                                 uint32_t id)
{
    const TPLDescriptor* d = TPLGet(pal, id);
    if (!d || !texObj || !tlutObj || !d->palette)
        return false;
    GXInitTlutObj(tlutObj, d->palette, static_cast<GXTlutFmt>(d->paletteFormat), d->paletteEntries);
    InitFrom(*d, texObj, GXHost_IsIndexedFormat(d->format), tlut);
    return true;
}
