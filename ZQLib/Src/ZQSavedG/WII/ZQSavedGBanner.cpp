// The save banner's image: the banner picture and the icons from the registry's assets, and the save's description
// in its two comment lines.
#include "ZQSavedG/ZQSavedG.h"

#include "Platform/GX/GXEnum.h"
#include "Platform/NAND/NAND.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/Shared/ZQSavedGInternal.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQText/ZQFontEncode.h"

#include <cstdio>
#include <cstring>

using namespace ZQSavedGState;

namespace
{
constexpr int MAX_ICONS = 8;
constexpr int ICON_SIDE = 48;
constexpr int BANNER_WIDTH = 192;
constexpr int BANNER_HEIGHT = 64;

// Loads "<path>_16_9" or "<path>_4_3" by the screen's shape into a new block; null when there is no such file.
tZQAssetBlock* LoadBlock(const char* pPath)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s%s", pPath, MSScreen_IsWideScreen() ? "_16_9" : "_4_3");
    tZQAssetBlock* pBlock = new tZQAssetBlock;
    if (!tZQAssetPool::Load(name, pBlock, true))
    {
        delete pBlock;
        return nullptr;
    }
    return pBlock;
}

// The texels of an RGB5A3 bitmap of exactly the given size, or null (reported) for anything else: the bytes are
// copied into fixed slots of the banner, so a bitmap of another size or format would not fit them.
const void* Texels(tZQAsset* pAsset, int Width, int Height, unsigned long Bytes)
{
    if (!pAsset || pAsset->GetTypeID() != tZQBitmap::TypeID())
    {
        ZQASSERT(false, "Save banner image is not a bitmap");
        return nullptr;
    }
    const tWIIBitmap* pBitmap = static_cast<const tWIIBitmap*>(pAsset);
    const bool bFormat = pBitmap->GetImageFormat() == GX_TF_RGB5A3;
    ZQASSERTF(bFormat, ("Save banner image '%s' is not an RGB5A3 texture", pAsset->GetName()));
    const bool bSize = pBitmap->GetWidth() == Width && pBitmap->GetHeight() == Height &&
                       pBitmap->GetImageData() != nullptr && pBitmap->GetImageSize(false) >= static_cast<long>(Bytes);
    ZQASSERTF(bSize, ("Save banner image '%s' is not %d x %d", pAsset->GetName(), Width, Height));
    return bFormat && bSize ? pBitmap->GetImageData() : nullptr;
}
} // namespace

void ZQSavedGState::EncodeComments(const char* pDescription)
{
    for (int line = 0; line < 2; ++line)
    {
        // Each half of the description is text of at most 31 characters; a half without a terminator is cut at 32.
        unsigned char half[33] = {};
        std::memcpy(half, pDescription + 32 * line, 32);
        uint16_t wide[33] = {};
        ZQFont_EncodeStringUTF16Sz(wide, half, 33);
        uint8_t* pOut = s_Device.Banner.comment[line];
        std::memset(pOut, 0, 64);
        for (int i = 0; i < 32 && wide[i] != 0; ++i)
        {
            pOut[2 * i] = static_cast<uint8_t>(wide[i] >> 8);
            pOut[2 * i + 1] = static_cast<uint8_t>(wide[i]);
        }
    }
}

void ZQSavedG_LoadResources()
{
    ZQASSERT(s_pIconBlock == nullptr, "s_pIconBlock == NULL");
    ZQASSERT(s_IconNumMaps == 0, "s_IconNumMaps == 0");
    ZQASSERT(s_pBannerBlock == nullptr, "s_pBannerBlock == NULL");
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup(s_pAssetBrowserPath ? s_pAssetBrowserPath : "//", true);
    const uint16_t empty[1] = {0};
    NANDInitBanner(&s_Device.Banner, 0, empty, empty);
    s_IconNumMaps = 0;

    if (s_pIconBlockPath && *s_pIconBlockPath)
    {
        s_pIconBlock = LoadBlock(s_pIconBlockPath);
        const long count = s_pIconBlock ? s_pIconBlock->GetNumIndicesInBlock() : 0;
        ZQASSERTF(count <= MAX_ICONS, ("Save icon '%s' has %d images; the banner holds %d", s_pIconBlockPath,
                                       static_cast<int>(count), MAX_ICONS));
        uint16_t speeds = 0;
        for (long i = 0; i < count && s_IconNumMaps < MAX_ICONS; ++i)
        {
            const void* pTexels = Texels(s_pIconBlock->GetAsset(i), ICON_SIDE, ICON_SIDE, NAND_BANNER_ICON_SIZE);
            if (!pTexels)
                continue;
            std::memcpy(s_Device.Banner.iconTexture[s_IconNumMaps], pTexels, NAND_BANNER_ICON_SIZE);
            speeds |= static_cast<uint16_t>((s_IconSpeed & 3) << (2 * s_IconNumMaps));
            ++s_IconNumMaps;
        }
        s_Device.Banner.iconSpeed[0] = static_cast<uint8_t>(speeds >> 8);
        s_Device.Banner.iconSpeed[1] = static_cast<uint8_t>(speeds);
    }
    if (s_pBannerBlockPath && *s_pBannerBlockPath)
    {
        s_pBannerBlock = LoadBlock(s_pBannerBlockPath);
        if (s_pBannerBlock && s_pBannerBlock->GetNumIndicesInBlock() > 0)
            if (const void* pTexels = Texels(s_pBannerBlock->GetAsset(0), BANNER_WIDTH, BANNER_HEIGHT,
                                             sizeof s_Device.Banner.bannerTexture))
                std::memcpy(s_Device.Banner.bannerTexture, pTexels, sizeof s_Device.Banner.bannerTexture);
    }
    s_HeaderSize = NAND_BANNER_SIZE_NO_ICONS + NAND_BANNER_ICON_SIZE * static_cast<unsigned long>(s_IconNumMaps);
    tZQAssetPool::SetGroup(pPrevious);
}

void ZQSavedG_ReleaseResources()
{
    for (tZQAssetBlock** ppBlock : {&s_pIconBlock, &s_pBannerBlock})
    {
        if (*ppBlock)
        {
            (*ppBlock)->Release();
            delete *ppBlock;
        }
        *ppBlock = nullptr;
    }
    s_IconNumMaps = 0;
    std::memset(&s_Device.Banner, 0, sizeof s_Device.Banner);
}
