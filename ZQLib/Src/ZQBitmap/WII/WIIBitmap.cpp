// The console's bitmap: type registration, texture and palette objects, binding, run-time creation and
// compression. The image and palette chunks are in WIIBitmapChunks.cpp.
#include "ZQBitmap/WIIBitmap.h"

#include "Platform/OS/OSCache.h"
#include "ZODov/ZODov.h"
#include "ZQBitmap/DXT1Encoder.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <cstring>

namespace
{
// Texel data and palettes are claimed aligned to 32 bytes, as the graphics processor reads them.
constexpr uint32_t CLAIM_ALIGNED = tZODov::NORMAL | (5u << 8);

// Maps the bitmap's clamp setting to the wrap mode of GX. An unknown value asserts and falls back
// to repeat.
GXTexWrapMode GetClampMode(long mode)
{
    switch (mode)
    {
    case 1:
        return GX_CLAMP;
    case 0:
        return GX_REPEAT;
    case 2:
        return GX_MIRROR;
    default:
        ZQASSERTF(false, ("Unsupported clamp type %d in MSBitmap#GetClampMode", static_cast<int>(mode)));
        return GX_REPEAT;
    }
}

// Smallest power of two that holds the size: 64 gives 6, 100 gives 7, and 0 or 1 gives 0.
int8_t PowerOf(long Size)
{
    int8_t p = 0;
    while ((1L << p) < Size)
        ++p;
    return p;
}
} // namespace

// ---- Types -----------------------------------------------------------------------------------------------------

tWIIBitmap::tType::tType()
{
    // The chunk types are registered before the asset type itself goes to the pool.
    RegisterChunkType(&tIMAG::GetChunkType());
    RegisterChunkType(&tCLUT::GetChunkType());
    tZQAssetPool::RegisterAssetType(*this);
}

tZQAsset* tWIIBitmap::tType::DoCreate(const char* AssetName)
{
    return new tWIIBitmap(AssetName);
}

// The type is built, and so registered, on the first call. Initialise makes that call just for
// this effect.
tWIIBitmap::tType& tWIIBitmap::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tWIIBitmap::Initialise()
{
    GetAssetType();
}

const tZQAsset::tType* tWIIBitmap::GetType() const
{
    return &GetAssetType();
}

// ---- Life --------------------------------------------------------------------------------------------------------

tWIIBitmap::tWIIBitmap(const char* pName)
    : tZQBitmap(pName), m_TexObj{}, m_TlutObj{}, m_Tlut(GX_TLUT0), m_Format(-1), m_pImage(nullptr), m_pCLUT(nullptr),
      m_ClutSize(0), m_ImageType(0), m_CLUTType(0), m_OwnCLUT(0), m_OwnImage(false), m_UploadedClampX(-1),
      m_UploadedClampY(-1)
{
}

tWIIBitmap::~tWIIBitmap()
{
    DropImage();
    DropCLUT();
}

// Releases the image only when this bitmap owns it; a shared one is merely let go. Afterwards
// there is no image, whichever it was.
void tWIIBitmap::DropImage()
{
    if (m_pImage != nullptr && m_OwnImage)
    {
        // Sharers must lose their pointers before the block is released, or they would bind freed
        // memory.
        ForgetShared(m_pImage, nullptr);
        tZODov::Release(m_pImage);
    }
    m_pImage = nullptr;
    m_OwnImage = false;
}

// The same for the palette, with its own ownership flag: an image can be shared while the palette
// is owned, or the reverse.
void tWIIBitmap::DropCLUT()
{
    if (m_pCLUT != nullptr && m_OwnCLUT)
    {
        ForgetShared(nullptr, m_pCLUT);
        tZODov::Release(m_pCLUT);
    }
    m_pCLUT = nullptr;
    m_ClutSize = 0;
    m_OwnCLUT = 0;
}

// Clears the given image or palette from the bitmaps that refer to this one, and from those that
// refer to them in turn. A null argument leaves that kind alone.
void tWIIBitmap::ForgetShared(const void* pImage, const uint16_t* pCLUT)
{
    for (tZQAssetReferenceable* p = GetReference(); p != nullptr; p = p->GetNextReference())
    {
        tWIIBitmap* pSharer = static_cast<tWIIBitmap*>(p);
        // Until the source has its next image, a sharer binds the default bitmap rather than a released block.
        if (pImage != nullptr && pSharer->m_pImage == pImage && !pSharer->m_OwnImage)
            pSharer->m_pImage = nullptr;
        // The entry count goes with the pointer, so a sharer never keeps a size without a palette.
        if (pCLUT != nullptr && pSharer->m_pCLUT == pCLUT && !pSharer->m_OwnCLUT)
        {
            pSharer->m_pCLUT = nullptr;
            pSharer->m_ClutSize = 0;
        }
        // Goes on even below a sharer with data of its own, since the block may have been handed
        // further down.
        pSharer->ForgetShared(pImage, pCLUT);
    }
}

// Hands this bitmap's settings, image and palette to its references, level by level. Data a sharer
// owns is left in place.
void tWIIBitmap::PassOnToReferences()
{
    for (tZQAssetReferenceable* p = GetReference(); p != nullptr; p = p->GetNextReference())
    {
        tWIIBitmap* pSharer = static_cast<tWIIBitmap*>(p);
        // The qualified call runs the base class's version, whatever the sharer's class overrides.
        pSharer->tZQBitmap::StartReference(*this, pSharer->GetRefFlags());
        if (pSharer->m_pImage != m_pImage && !pSharer->m_OwnImage)
        {
            pSharer->m_pImage = m_pImage;
            pSharer->m_ImageType = m_ImageType;
        }
        pSharer->m_Format = m_Format;
        if (pSharer->m_pCLUT != m_pCLUT && !pSharer->m_OwnCLUT)
        {
            pSharer->m_pCLUT = m_pCLUT;
            pSharer->m_ClutSize = m_ClutSize;
            pSharer->m_CLUTType = m_CLUTType;
        }
        // The sharer's texture object still describes the old data, so it is rebuilt once image,
        // format and palette are in place. Without an image there is nothing to describe.
        if (pSharer->m_pImage != nullptr)
            pSharer->UpdateGX();
        // After the sharer has been updated, because it is the source for its own references.
        pSharer->PassOnToReferences();
    }
}

void tWIIBitmap::Reset()
{
    DropImage();
    DropCLUT();
    // -1 means that no format is forced, and GetImageFormat works it out from compression and
    // depth.
    m_Format = -1;
    m_ImageType = 0;
    m_CLUTType = 0;
    // -1 stands for clamp modes not yet put into a texture object.
    m_UploadedClampX = -1;
    m_UploadedClampY = -1;
    tZQBitmap::Reset();
}

// Counts the image only when it is owned, so a shared one is not added up twice. GetDataSize
// counts it either way.
long tWIIBitmap::DoGetSize()
{
    return static_cast<long>(sizeof(tWIIBitmap)) + (m_pImage != nullptr && m_OwnImage ? GetImageSize(true) : 0);
}

bool tWIIBitmap::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    return tZQBitmap::StartLoad(File, DataSize, Version);
}

bool tWIIBitmap::EndLoad(bool ErrorOccured)
{
    // A record whose chunks failed keeps neither image nor palette: binding it shows the default bitmap.
    if (ErrorOccured)
    {
        DropImage();
        DropCLUT();
    }
    // Tells only whether the load ended on the graphics thread, not whether it succeeded.
    return tZQThread::IsGraphicsThread();
}

// Builds the GX objects from the loaded data before the references copy it.
void tWIIBitmap::Finalise()
{
    UpdateGX();
    tZQBitmap::Finalise();
    // A reload of a bitmap that others are references of: they follow it to the new data.
    PassOnToReferences();
}

// Rewrites only the filtering part of the texture object, with the new bias.
void tWIIBitmap::SetMipMapWidth(unsigned char Width)
{
    m_MipMapWidth = Width;
    SetMipMapParams();
}

bool tWIIBitmap::ConvertToShadowMap(long, unsigned char*)
{
    ZQASSERT(false, "Function is deprecated");
    return true;
}

long tWIIBitmap::GetDataSize() const
{
    return m_pImage != nullptr ? GetImageSize(true) : 0;
}

// ---- Formats and sizes -------------------------------------------------------------------------------------------

int32_t tWIIBitmap::GetImageFormat() const
{
    // A format set by CreateBitmap or Compress wins over the one derived below, which serves
    // bitmaps that leave m_Format at -1. The result is -1 when nothing fits, and callers test for
    // it.
    if (m_Format != -1)
        return m_Format;
    if (m_CompressionType == COMPRESSION_DXT1 || m_CompressionType == COMPRESSION_S3TC)
        return GX_TF_CMPR;
    if (m_CompressionType != COMPRESSION_NONE)
        return -1;
    switch (m_ColourDepth)
    {
    case 16:
        return m_Alpha != 0 ? GX_TF_RGB5A3 : GX_TF_RGB565;
    case 8:
        return GX_TF_C8;
    case 4:
        return GX_TF_C4;
    case 32:
        return GX_TF_RGBA8;
    default:
        return -1;
    }
}

// Bytes the image takes in its GX format. A side outside 0 to MAX_SIZE asserts and gives 0; an
// unknown format gives 0 quietly.
long tWIIBitmap::GetImageSize(bool IncludeMipMaps) const
{
    if (m_Width < 0 || m_Width > MAX_SIZE)
    {
        ZQASSERTF(
            false,
            ("Invalid texture m_Width (%d)\nIs this bigger than the maximum permitted texture size? (1024)", m_Width));
        return 0;
    }
    if (m_Height < 0 || m_Height > MAX_SIZE)
    {
        ZQASSERTF(false, ("Invalid texture m_Height (%d)\nIs this bigger than the maximum permitted texture size? "
                          "(1024)",
                          m_Height));
        return 0;
    }
    const int32_t format = GetImageFormat();
    if (format < 0)
        return 0;
    // m_NumMipMaps counts the levels below the base, while GX wants the number of levels in all: 3
    // mipmaps ask for 4.
    const bool bMips = IncludeMipMaps && m_NumMipMaps > 0;
    return static_cast<long>(GXGetTexBufferSize(static_cast<uint16_t>(m_Width), static_cast<uint16_t>(m_Height),
                                                static_cast<uint32_t>(format), bMips ? GX_TRUE : GX_FALSE,
                                                static_cast<uint8_t>(bMips ? m_NumMipMaps + 1 : 0)));
}

// ---- The graphics processor's objects ----------------------------------------------------------------------------

void tWIIBitmap::TransferIMAG()
{
    if (m_pImage == nullptr)
    {
        // Having no image is accepted for a bitmap whose extra information lists slices or
        // guidelines.
        ZQASSERT(m_pExtraInfo == nullptr || m_pExtraInfo->m_NumSlices != 0 || m_pExtraInfo->m_NumGuidelines != 0,
                 "TransferIMAG called when we haven't got an image!");
        return;
    }
    const int32_t format = GetImageFormat();
    if (format == -1)
    {
        ZQASSERT(false, "Unsupported format type in tWIIBitmap::TransferIMAG");
        return;
    }
    const GXBool mips = m_NumMipMaps != 0 ? GX_TRUE : GX_FALSE;
    const GXTexWrapMode wrapS = GetClampMode(m_ClampX);
    const GXTexWrapMode wrapT = GetClampMode(m_ClampY);
    // A paletted image needs the colour-index form of the object, which names the palette slot it
    // looks its colours up in.
    if (m_pCLUT != nullptr)
        GXInitTexObjCI(&m_TexObj, m_pImage, static_cast<uint16_t>(m_Width), static_cast<uint16_t>(m_Height),
                       static_cast<uint32_t>(format), wrapS, wrapT, mips, GX_TLUT0);
    else
        GXInitTexObj(&m_TexObj, m_pImage, static_cast<uint16_t>(m_Width), static_cast<uint16_t>(m_Height),
                     static_cast<uint32_t>(format), wrapS, wrapT, mips);
    // GXInitTexObj resets the filtering to defaults, so the bitmap's own settings go in after it.
    SetMipMapParams();
    // Remembered so that UseTexture can tell when the clamp modes have changed since.
    m_UploadedClampX = m_ClampX;
    m_UploadedClampY = m_ClampY;
}

// Turns the bitmap's filter and mipmap settings into the level-of-detail part of the texture
// object. It needs an object already set up by TransferIMAG.
void tWIIBitmap::SetMipMapParams()
{
    GXTexFilter mag;
    GXTexFilter min;
    GXAnisotropy aniso = GX_ANISO_1;
    float maxLod = 0.0f;
    float bias = 0.0f;
    if (m_NumMipMaps == 0)
    {
        mag = (m_FilterMode == FILTER_BILINEAR || m_FilterMode == FILTER_TRILINEAR) ? GX_LINEAR : GX_NEAR;
        min = mag;
    }
    else
    {
        mag = (m_FilterMode == FILTER_BILINEAR || m_FilterMode == FILTER_TRILINEAR ||
               m_FilterMode == FILTER_ANISOTROPIC1 || m_FilterMode == FILTER_ANISOTROPIC2)
                  ? GX_LINEAR
                  : GX_NEAR;
        // Mode 2 blends between levels, but only for depths over 8 bits; at 8 bits or less it
        // settles for the nearest level.
        if (m_MipMapMode == 1)
            min = GX_LIN_MIP_NEAR;
        else if (m_MipMapMode == 2)
            min = m_ColourDepth > 8 ? GX_LIN_MIP_LIN : GX_LIN_MIP_NEAR;
        else
            min = GX_NEAR_MIP_NEAR;
        if (m_FilterMode == FILTER_ANISOTROPIC1 && m_ColourDepth > 8)
            aniso = GX_ANISO_2;
        else if (m_FilterMode == FILTER_ANISOTROPIC2 && m_ColourDepth > 8)
            aniso = GX_ANISO_4;
        // Anisotropy is kept only with blending between levels, so the other modes go back to 1.
        if (m_MipMapMode != 2)
            aniso = GX_ANISO_1;
        maxLod = static_cast<float>(m_NumMipMaps);
        // The byte is centred on 128 and counts in steps of 1/32 level: 128 gives no bias, 0 gives
        // -4 and 160 gives +1.
        bias = (static_cast<float>(m_MipMapWidth) - 128.0f) / 32.0f;
    }
    if (mag == GX_NEAR)
        ZQDebug_Printf("TEXTURE WARNING: No filtering on \"%s\"\n", GetName());
    GXInitTexObjLOD(&m_TexObj, min, mag, 0.0f, maxLod, bias, GX_FALSE, GX_TRUE, aniso);
}

// Describes the palette to GX and loads it into slot 0, the slot TransferIMAG names in the texture
// object.
void tWIIBitmap::TransferCLUT()
{
    if (m_pCLUT == nullptr)
    {
        ZQASSERT(false, "TransferCLUT called for non-paletted image!");
        return;
    }
    GXInitTlutObj(&m_TlutObj, m_pCLUT, GX_TL_RGB5A3, static_cast<uint16_t>(m_ClutSize));
    GXLoadTlut(&m_TlutObj, GX_TLUT0);
    m_Tlut = GX_TLUT0;
}

// Brings both GX objects into line with the bitmap's fields; the palette step is skipped when
// there is none, as it would assert.
void tWIIBitmap::UpdateGX()
{
    if (m_pCLUT != nullptr)
        TransferCLUT();
    TransferIMAG();
}

// Binds the bitmap to a texture map, and its palette, if any, to the given slot. Without an image
// it binds the default bitmap instead.
void tWIIBitmap::UseTexture(GXTexMapID TexMap, uint32_t Tlut)
{
    if (m_pImage == nullptr)
    {
        tZQBitmap* pDefault = tZQBitmap::Find(DEFAULT_BITMAP);
        if (pDefault == nullptr)
            return;
        // The default bitmap stands in only when it has an image itself; otherwise nothing is bound.
        tWIIBitmap* pWii = static_cast<tWIIBitmap*>(pDefault);
        // The test against this keeps a default bitmap without an image from calling itself
        // without end.
        if (pWii != this && pWii->m_pImage != nullptr)
            pWii->UseTexture(TexMap, Tlut);
        // Gives back the reference that Find took.
        pDefault->DecRef();
        return;
    }
    // The wrap modes are part of the texture object, so a changed clamp setting means building it
    // again before the bind.
    if (m_UploadedClampX != m_ClampX || m_UploadedClampY != m_ClampY)
        TransferIMAG();
    if (m_pCLUT != nullptr)
    {
        // The texture object names its palette slot, so it is changed only when the caller asks
        // for another one.
        if (m_Tlut != Tlut)
        {
            GXInitTexObjTlut(&m_TexObj, Tlut);
            m_Tlut = Tlut;
        }
        // Loaded on each bind, because the slots are shared and another bitmap's palette may have
        // replaced this one since.
        GXLoadTlut(&m_TlutObj, Tlut);
    }
    GXLoadTexObj(&m_TexObj, TexMap);
}

// Replaces the image and takes ownership of the new block, which must be one that tZODov::Release
// can free. Format, size and mipmap count must be set beforehand, as the texture object is built
// from them.
void tWIIBitmap::SetImageData(void* pImage)
{
    // Bitmaps made references of this one share its image: they follow it to the new one.
    for (tZQAssetReferenceable* p = GetReference(); p != nullptr; p = p->GetNextReference())
    {
        tWIIBitmap* pSharer = static_cast<tWIIBitmap*>(p);
        if (pSharer->m_pImage == m_pImage && !pSharer->m_OwnImage)
        {
            pSharer->m_pImage = pImage;
            pSharer->TransferIMAG();
        }
    }
    // Direct sharers have moved to the new image by now, so this clears only pointers still on the
    // old block.
    DropImage();
    m_pImage = pImage;
    m_OwnImage = pImage != nullptr;
    m_ImageType = PLATFORM_WII;
    // The GX objects are updated at once on the graphics thread; on another thread the bitmap is
    // queued for finalising instead.
    if (tZQThread::IsGraphicsThread())
        UpdateGX();
    else
        tZQAsset::AddToFinaliseList(this);
}

// ---- Run-time bitmaps --------------------------------------------------------------------------------------------

tWIIBitmap* tWIIBitmap::CreateBitmap(const char* AssetName, long Width, long Height, long Format, bool bIndexed,
                                     void* pImage, unsigned short* pCLUT)
{
    // Checked before the sizes are narrowed to 16 bits further down.
    if (Width < 0 || Width > MAX_SIZE || Height < 0 || Height > MAX_SIZE)
    {
        ZQASSERTF(false, ("CreateBitmap \"%s\": size %ld x %ld outside 0 to %d", AssetName, Width, Height, MAX_SIZE));
        return nullptr;
    }
    tZQAsset* pAsset = tZQAssetPool::Find(AssetName, TypeID(), true);
    if (pAsset == nullptr)
        return nullptr;
    tWIIBitmap* pBitmap = static_cast<tWIIBitmap*>(pAsset);

    int8_t depth = 0;
    int8_t alpha = 0;
    // Depth, alpha bits and channel count follow from the GX format. Indexed formats have their
    // own table, in which alpha and channels describe the palette's entries.
    if (bIndexed)
    {
        switch (Format)
        {
        case GX_TF_C4:
            depth = 4, alpha = 4, pBitmap->m_NumChannels = 4;
            break;
        case GX_TF_C8:
            depth = 8, alpha = 4, pBitmap->m_NumChannels = 4;
            break;
        case GX_TF_C14X2:
            depth = 16, alpha = 4, pBitmap->m_NumChannels = 4;
            break;
        default:
            break;
        }
    }
    else
    {
        switch (Format)
        {
        case GX_TF_I4:
            depth = 4, alpha = 0, pBitmap->m_NumChannels = 1;
            break;
        case GX_TF_I8:
        case GX_TF_Z8:
            depth = 8, alpha = 0, pBitmap->m_NumChannels = 1;
            break;
        case GX_TF_IA4:
            depth = 8, alpha = 4, pBitmap->m_NumChannels = 2;
            break;
        case GX_TF_IA8:
            depth = 16, alpha = 8, pBitmap->m_NumChannels = 2;
            break;
        case GX_TF_RGB565:
            depth = 16, alpha = 0, pBitmap->m_NumChannels = 3;
            break;
        case GX_TF_RGB5A3:
            depth = 16, alpha = 4, pBitmap->m_NumChannels = 4;
            break;
        case GX_TF_RGBA8:
            depth = 32, alpha = 8, pBitmap->m_NumChannels = 4;
            break;
        case GX_TF_CMPR:
            depth = 32, alpha = 1, pBitmap->m_NumChannels = 4;
            break;
        case GX_TF_Z16:
            depth = 16, alpha = 0, pBitmap->m_NumChannels = 1;
            break;
        case GX_TF_Z24X8:
            depth = 32, alpha = 0, pBitmap->m_NumChannels = 1;
            break;
        case GX_TF_A8:
            depth = 8, alpha = 8, pBitmap->m_NumChannels = 1;
            break;
        default:
            break;
        }
    }

    // Set before GetImageSize and SetImageData are called, since both work from format, width and
    // height.
    pBitmap->m_Format = static_cast<int32_t>(Format);
    pBitmap->m_Width = pBitmap->m_SpriteWidth = static_cast<int16_t>(Width);
    pBitmap->m_Height = pBitmap->m_SpriteHeight = static_cast<int16_t>(Height);
    pBitmap->m_WidthPower = PowerOf(Width);
    pBitmap->m_HeightPower = PowerOf(Height);
    pBitmap->m_OriginX = pBitmap->m_OriginY = 0;
    pBitmap->m_FilterMode = FILTER_BILINEAR;
    pBitmap->m_CompressionType = COMPRESSION_NONE;
    pBitmap->m_ColourDepth = depth;
    pBitmap->m_Alpha = alpha;
    pBitmap->m_ClampX = pBitmap->m_ClampY = 1;
    pBitmap->m_BitmapType = BITMAP_NORMAL;
    pBitmap->m_MipMapMode = 0;
    pBitmap->m_NumMipMaps = 0;
    pBitmap->m_TempVar = 0;
    pBitmap->m_MipMapWidth = 0;
    pBitmap->m_Dynamic = 1;

    if (bIndexed)
    {
        // A palette handed in becomes the bitmap's: it must be a block of the engine heap.
        pBitmap->DropCLUT();
        // One entry for each index the depth can express: 4 bits give 16 entries in 32 bytes, 8
        // bits give 256 in 512 bytes.
        const int32_t entries = 1 << depth;
        pBitmap->m_pCLUT =
            pCLUT != nullptr ? pCLUT : static_cast<uint16_t*>(ZQCLAIM(entries * 2, CLAIM_ALIGNED | tZODov::ZERO));
        pBitmap->m_OwnCLUT = 1;
        pBitmap->m_ClutSize = pBitmap->m_pCLUT != nullptr ? entries : 0;
        pBitmap->m_CLUTType = PLATFORM_WII;
    }

    // The bitmap gets a zeroed block of its own. The caller's image is copied into it, unlike the
    // palette, which is taken over.
    const long size = pBitmap->GetImageSize(false);
    void* pBlock = size > 0 ? ZQCLAIM(static_cast<int32_t>(size), CLAIM_ALIGNED | tZODov::ZERO) : nullptr;
    // On failure the new block belongs to no one yet and is released here, before the bitmap is
    // given up.
    if (pBlock == nullptr || (bIndexed && pBitmap->m_pCLUT == nullptr))
    {
        if (pBlock != nullptr)
            tZODov::Release(pBlock);
        pBitmap->Release();
        return nullptr;
    }
    // Reads the full size, so the caller's data must be that long and already in the format's
    // tiled layout: 64 by 64 in RGBA8 is 16384 bytes. A null image leaves the bitmap zeroed.
    if (pImage != nullptr)
        std::memcpy(pBlock, pImage, static_cast<size_t>(size));
    pBitmap->SetImageData(pBlock);
    // The graphics processor reads main memory, not the processor's cache, so the texels just
    // written are flushed out to it.
    DCFlushRange(pBlock, static_cast<uint32_t>(size));
    if (pBitmap->m_pCLUT != nullptr)
        DCFlushRange(pBitmap->m_pCLUT, static_cast<uint32_t>(pBitmap->m_ClutSize * 2));
    if (tZQThread::IsGraphicsThread())
        pBitmap->SetFlagBits(FLAG_VALID, true);
    return pBitmap;
}

// The shared entry point: translates the platform-neutral format to its GX counterpart and creates
// a bitmap without a palette. A format not listed, a size over MAX_SIZE or a failed creation
// asserts and returns null.
tZQBitmap* tZQBitmap::CreateBitmap(const char* pName, unsigned long Width, unsigned long Height, tZQBitmapType,
                                   unsigned long Format, void* pImage, void* pCLUT, long, long)
{
    long console = -1;
    switch (Format)
    {
    case BTYPE_565:
        console = GX_TF_RGB565;
        break;
    case BTYPE_8888:
        console = GX_TF_RGBA8;
        break;
    case BTYPE_4:
        console = GX_TF_I4;
        break;
    case BTYPE_8:
        console = GX_TF_I8;
        break;
    case BTYPE_88:
        console = GX_TF_IA8;
        break;
    default:
        break;
    }
    tWIIBitmap* pBitmap = nullptr;
    // Compared while still unsigned, so a huge value is refused before the cast to long could turn
    // it negative.
    if (console != -1 && Width <= static_cast<unsigned long>(MAX_SIZE) &&
        Height <= static_cast<unsigned long>(MAX_SIZE))
        pBitmap = tWIIBitmap::CreateBitmap(pName, static_cast<long>(Width), static_cast<long>(Height), console, false,
                                           pImage, static_cast<unsigned short*>(pCLUT));
    if (pBitmap == nullptr)
    {
        ZQASSERT(false, "tZQBitmap::CreateBitmap Format not supported or platform not implemented.");
        return nullptr;
    }
    return pBitmap;
}

// Replaces an owned RGBA8 image by its CMPR version. Each refusal comes before a field is changed,
// so the bitmap then keeps its old image and settings.
void tWIIBitmap::Compress()
{
    if (m_CompressionType != COMPRESSION_NONE)
        return;
    if (m_ColourDepth != 32 || GetImageFormat() != GX_TF_RGBA8 || m_pImage == nullptr)
    {
        ZQASSERT(false, "5QJX; Compression for other colour depths not yet implemented");
        return;
    }
    // A shared image stays as it is: the bitmaps sharing it read it in its present format.
    if (!m_OwnImage || GetReference() != nullptr)
    {
        ZQASSERTF(false, ("Bitmap \"%s\" shares its image and is not compressed", GetName()));
        return;
    }
    // The size is rounded up to multiples of 8, but the compressor refuses such images: 12 by 12
    // claims 128 bytes and gives them back below.
    const int32_t size = GetCompressedSizeRGB888(m_Width, m_Height);
    void* pBlock = size > 0 ? ZQCLAIM(size, CLAIM_ALIGNED) : nullptr;
    if (pBlock == nullptr)
        return;
    if (!CompressRGB888(pBlock, size, m_pImage, m_Width, m_Height))
    {
        tZODov::Release(pBlock);
        return;
    }
    // Compression type, format and mipmap count change before SetImageData, which may build the
    // texture object from them at once.
    m_CompressionType = COMPRESSION_S3TC;
    m_Format = GX_TF_CMPR;
    // Only the base level is compressed: the levels below it go with the old image.
    m_NumMipMaps = 0;
    DCFlushRange(pBlock, static_cast<uint32_t>(size));
    // Releases the old texels, which is why it comes after the compressor has read them.
    SetImageData(pBlock);
}
