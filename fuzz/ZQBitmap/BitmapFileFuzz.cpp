// Asset files from any bytes with the bitmap type registered: bitmap records, console and foreign image and palette
// chunks and references go through the reader; every bitmap that loaded is then bound, its texels decoded over the
// size its fields give, and compressed when it can be, so that an image shorter than its fields claim, a palette
// past its end or a stray pointer shows up under the sanitizers.
#include "Platform/GX/GX.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
volatile size_t s_Sink;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    tWIIBitmap::Initialise();
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void Exercise(tWIIBitmap& rBitmap)
{
    rBitmap.UseTexture(GX_TEXMAP0, GX_TLUT1);
    const uint8_t* pImage = static_cast<const uint8_t*>(rBitmap.GetImageData());
    const int32_t format = rBitmap.GetImageFormat();
    if (pImage != nullptr && format >= 0 && rBitmap.GetWidth() > 0 && rBitmap.GetHeight() > 0)
    {
        // The base level must lie inside the image block the bitmap claims to hold.
        const uint32_t w = static_cast<uint32_t>(rBitmap.GetWidth());
        const uint32_t h = static_cast<uint32_t>(rBitmap.GetHeight());
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        GXHostPalette palette{reinterpret_cast<const uint8_t*>(rBitmap.GetCLUT()),
                              static_cast<uint32_t>(rBitmap.GetClutSize()), GX_TL_RGB5A3};
        const size_t size = static_cast<size_t>(rBitmap.GetImageSize(false));
        if (GXHost_DecodeTexture(pImage, size, w, h, static_cast<uint32_t>(format),
                                 rBitmap.GetCLUT() != nullptr ? &palette : nullptr, rgba.data()))
            s_Sink = s_Sink + rgba[rgba.size() - 1];
        // Every level the texture object will read.
        const long all = rBitmap.GetImageSize(true);
        if (all > 0)
            s_Sink = s_Sink + pImage[all - 1];
    }
    if (rBitmap.GetCLUT() != nullptr && rBitmap.GetClutSize() > 0)
        s_Sink = s_Sink + rBitmap.GetCLUT()[rBitmap.GetClutSize() - 1];
    if (rBitmap.GetColourDepth() == 32)
        rBitmap.Compress();
    if (const tZQBitmap::tExtraInfo* pInfo = rBitmap.GetExtraInfo())
    {
        int16_t position = 0, orientation = 0;
        for (long i = 0; pInfo->GetGuideline(i, &position, &orientation); ++i)
            s_Sink = s_Sink + static_cast<size_t>(position);
        for (long i = 0; i < pInfo->m_NumSlices; ++i)
            if (tZQBitmap* pSlice = pInfo->GetSlice(i))
                s_Sink = s_Sink + static_cast<size_t>(pSlice->GetWidth());
    }
    if (const uint16_t* pGrid = rBitmap.GetScreenData())
        s_Sink = s_Sink + pGrid[static_cast<size_t>(rBitmap.GetColumns()) * rBitmap.GetRows() - 1];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    Setup();
    FuzzAssetFile(data, size, true, [](tZQAsset& rAsset) {
        if (rAsset.GetTypeID() == tZQBitmap::TypeID())
            Exercise(static_cast<tWIIBitmap&>(rAsset));
    });
    return 0;
}
