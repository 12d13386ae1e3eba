// Bitmaps: the engine's bitmap and texture asset, type 'BMAP' ("Bitmap"). tZQBitmap holds what every platform's
// texture shares (sizes, origin, depth, filter, clamp, compression and mip-map settings, its role, and the optional
// slices and guidelines); the console's tWIIBitmap (WIIBitmap.h) derives from it, owns the texel data and is the only
// class bitmap assets are created as.
//
// The bitmap record of an asset file (versions 2 to 4) is read field by field through the asset reader, which swaps
// each value for the file's byte order. A record is checked before anything is claimed: a version outside 2 to 4, a
// texture size outside 0 to 1024, a negative slice or guideline count, counts or a screen grid that cannot fit in the
// record are refused, and the record leaves nothing behind.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetTypeIDs.h"

#include <atomic>
#include <cstdint>

class tZQAssetFile;
class tZQMaterial;

enum tZQBitmapType : int8_t
{
    BITMAP_NORMAL = 0,
    BITMAP_SPRITE = 1,
    BITMAP_BUMPMAP = 2,
    BITMAP_CUBE = 3,
    BITMAP_BACKGROUND = 4,
    BITMAP_EDITABLE = 5,
    BITMAP_DYNAMICNOTUSED = 6,
    BITMAP_RAWINDEXED8 = 7,
    BITMAP_RENDERBUFFER = 8,
    BITMAP_LIGHTMAP = 9,
    BITMAP_SPRITE2 = 10,
    BITMAP_SIGNEDDISTANCE = 11,
    BITMAP_CUBE_RENDERBUFFER = 12,
    BITMAP_MOVIE = 13,
};

enum tZQFilterMode : int8_t
{
    FILTER_NONE = 0,
    FILTER_BILINEAR = 1,
    FILTER_TRILINEAR = 2,
    FILTER_CONVOLUTION = 3,
    FILTER_ANISOTROPIC1 = 4,
    FILTER_ANISOTROPIC2 = 8,
    FILTER_ANISOTROPIC3 = 12,
    FILTER_ANISOTROPIC4 = 16,
    FILTER_ANISOTROPICSHIFT = 2,
    FILTER_ANISOTROPICMASK = 7,
};

class tZQBitmap : public tZQAssetReferenceable
{
  public:
    enum tZQCompressionType : int8_t
    {
        COMPRESSION_NONE = 0,
        COMPRESSION_DXT1,
        COMPRESSION_DXT2,
        COMPRESSION_DXT3,
        COMPRESSION_DXT4,
        COMPRESSION_DXT5,
        COMPRESSION_GT,
        COMPRESSION_S3TC,
        COMPRESSION_FAST,
        COMPRESSION_SLOW,
        COMPRESSION_4X4,
        COMPRESSION_4X4_LINEAR,
        COMPRESSION_PVRTC4,
        COMPRESSION_PVRTC2,
        COMPRESSION_PHOTO,
        COMPRESSION_ETC1_LOW,
        COMPRESSION_ETC1_MED,
        COMPRESSION_ETC1_HIGH,
        COMPRESSION_NUMTYPES
    };

    // Plot modes, the same numbers as the 2D plot types.
    enum tPlotType
    {
        PLOTSOLID = 1,
        PLOTMODULATE = 2,
        PLOTMODULATEALPHA = 3,
        PLOTADDMODULATE = 4,
        PLOTADDMODULATEALPHA = 5,
        PLOTMODULATERGB = 6,
        PLOTSUBMODULATE = 7,
        PLOTSUBMODULATEALPHA = 8,
        PLOTBLEND = 9,
    };

    // Formats of bitmaps made at run time (CreateBitmap).
    enum tZQBitmapFormat
    {
        BTYPE_565 = 0,
        BTYPE_1555,
        BTYPE_8888,
        BTYPE_16161616,
        BTYPE_4,
        BTYPE_8,
        BTYPE_88,
        BTYPE_FP32,
        BTYPE_DXT1,
        BTYPE_DXT5,
        BTYPE_AL8,
        BTYPE_NONE,
    };

    // A sub-rectangle in texel coordinates with the colours of its corners.
    struct tSubSet
    {
        float m_LeftTexel;
        float m_TopTexel;
        float m_RightTexel;
        float m_BottomTexel;
        uint32_t m_TopLeftCombiner;
        uint32_t m_BottomLeftCombiner;
        uint32_t m_TopRightCombiner;
        uint32_t m_BottomRightCombiner;
    };

    // Extra-information flags (m_ExtraInfo).
    enum : uint8_t
    {
        EXTRA_SLICES = 0x01,
        EXTRA_GUIDELINES = 0x02,
        EXTRA_SCREEN_GRID = 0x04,
        EXTRA_GRID_SIZE = 0x08,
    };

    // The slices and guidelines, in one block: the slices first, then the guidelines, so that guideline i is entry
    // m_NumSlices + i of m_Data. A slice is a bitmap on which one reference is held (null when its name resolved to
    // nothing); a guideline is a position in texels and an orientation (0 a vertical line at an x position, else a
    // horizontal line at a y position).
    struct tExtraInfo
    {
        union tEntry
        {
            tZQBitmap* pSlice;
            struct
            {
                int16_t Position;
                int16_t Orientation;
            } Guideline;
        };

        int16_t m_NumSlices;
        int16_t m_NumGuidelines;
        tEntry* m_Data;

        tZQBitmap* GetSlice(long Index) const;
        // False for an index past the guidelines.
        bool GetGuideline(long Index, int16_t* pPosition, int16_t* pOrientation) const;
    };

    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Bitmap") {}
        ~tType() override;
    };

    explicit tZQBitmap(const char* pName);
    ~tZQBitmap() override;

    static uint32_t TypeID() { return ZQAssetTypeID::Bitmap; }
    // The loaded bitmap with a reference taken for the caller, or null.
    static tZQBitmap* Find(const char* pName);
    static const char* GetPlatformTypeName(unsigned long AssetID);
    static const char* GetCompressionName(tZQCompressionType Type);
    const char* GetCompressionName() const
    {
        return GetCompressionName(static_cast<tZQCompressionType>(m_CompressionType));
    }
    static const char* GetTypeName(long Type);
    static const char* GetFormatName(long Format);
    static const char* GetFilterModeName(long Mode);
    // A dynamic bitmap of a run-time format (565, 8888, 4, 8, 88); null with a report for the others.
    static tZQBitmap* CreateBitmap(const char* pName, unsigned long Width, unsigned long Height, tZQBitmapType Type,
                                   unsigned long Format, void* pImage, void* pCLUT, long, long);

    // The asset base's operations.
    // The asset browser's panel: the picture at the clip zone's right edge (half size when it takes 75% of the
    // screen or more) with its size below, and the bitmap's properties line by line from (X, Y), moving Y down.
    void Preview(float& X, float& Y) override;
    // The six faces of a cube map in two rows of three from (X - 8, Y), each a third of the width square.
    virtual void PreviewCubeMap(float X, float Y);
    // The previews' materials "//Corvane/TexturePreview" and "//Corvane/CubeMapPreview" (the shader scripts of those
    // names, the default bitmap as their map), made on the first call and kept. Textured plots go through them
    // while the preview draws the bitmap's picture or a cube map's faces.
    virtual tZQMaterial* GetMapPreview();
    virtual tZQMaterial* GetCubeMapPreview();
    void Reset() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;

    // Operations of every bitmap; the console's class overrides those it supports.
    virtual uint32_t GetPixel(long X, long Y);
    virtual void SetMipMapWidth(unsigned char Width);
    virtual void GenerateMipmaps();
    virtual tZQBitmap* CreateFromRenderBuffer(const char* pName, long, bool);
    virtual bool ConvertToShadowMap(long, unsigned char*) = 0;
    virtual bool ConvertToBoundaryMap() = 0;
    virtual bool LockMipLevel(long Level, void** ppData, unsigned long* pPitch);
    virtual void UnlockMipLevel(void* pData);
    virtual void ConvertToDynamicMap();
    virtual void GrabScreen(long, long);
    virtual void SetNumMipMaps(long);
    // Bytes of texel data.
    virtual long GetDataSize() const;

    // ---- Plotting in the 640-wide virtual 2D screen (main thread; each form reuses a vertex buffer of its own) ----
    // Every form passes its plot type to the 2D layer unchanged; it returns true when it handed something to it.
    // The sprite with its origin at (X, Y); a sliced bitmap draws its valid slices, each at its own origin.
    bool Plot(float X, float Y, tPlotType PlotType, unsigned long CombinerValue) const;
    // The sprite centred on the virtual screen.
    bool PlotAsBG(tPlotType PlotType, unsigned long CombinerValue);
    // A texel rectangle (cut to the sprite, its corner colours following) stretched over the box.
    bool PlotSubSet(const tSubSet* pSubSet, const tZQ2DBox* pBox, tPlotType PlotType);
    // Stretched over the box. With guidelines the image becomes a three- or nine-patch whose borders keep
    // TexelSize screen units per texel while the middle stretches.
    virtual bool PlotScaled(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue,
                            float TexelSize) const;
    // The box's texture coordinates and four corner colours, split at the guidelines so that the borders keep
    // their texel size.
    virtual bool PlotScaled(const tZQ2DBoxColUV* pBox, tPlotType PlotType) const;
    // Only the border of a four-guideline nine-patch: corners once, edges repeated (the last tile cut, not
    // squeezed), the middle empty. Other bitmaps are drawn as PlotScaled draws them.
    virtual bool PlotTiledOutline(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue,
                                  float TexelSize) const;
    // A border built from one corner image with a vertical and a horizontal edge strip, mirrored for the other
    // corners and edges; edges repeat unless the bitmap clamps that axis, when one stretched tile is drawn.
    virtual bool PlotOutlineFromCorner(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue,
                                       float TexelSize) const;

    int16_t GetWidth() const { return m_Width; }
    int16_t GetHeight() const { return m_Height; }
    int16_t GetSpriteWidth() const { return m_SpriteWidth; }
    int16_t GetSpriteHeight() const { return m_SpriteHeight; }
    int16_t GetOriginX() const { return m_OriginX; }
    int16_t GetOriginY() const { return m_OriginY; }
    int8_t GetColourDepth() const { return m_ColourDepth; }
    int8_t GetCompressionType() const { return m_CompressionType; }
    int8_t GetFilterMode() const { return m_FilterMode; }
    void SetFilterMode(signed char Mode) { m_FilterMode = Mode; }
    int8_t GetMipMapMode() const { return m_MipMapMode; }
    int8_t GetNumMipMaps() const { return m_NumMipMaps; }
    uint8_t GetMipMapWidth() const { return m_MipMapWidth; }
    int8_t GetAlpha() const { return m_Alpha; }
    int8_t GetBitmapType() const { return m_BitmapType; }
    uint8_t GetNumChannels() const { return m_NumChannels; }
    int GetClampX() const { return m_ClampX != 0 ? 1 : 0; }
    int GetClampY() const { return m_ClampY != 0 ? 1 : 0; }
    void SetClamp(signed char ClampX, signed char ClampY)
    {
        m_ClampX = ClampX;
        m_ClampY = ClampY;
    }
    int IsDynamic() const { return m_Dynamic != 0 ? 1 : 0; }
    bool IsCube() const { return m_BitmapType == BITMAP_CUBE || m_BitmapType == BITMAP_CUBE_RENDERBUFFER; }
    uint8_t GetExtraInfoFlags() const { return m_ExtraInfo; }
    uint8_t GetPSPFormat() const { return m_PSPFormat; }
    const tExtraInfo* GetExtraInfo() const { return m_pExtraInfo; }
    int32_t GetColumns() const { return m_Columns; }
    int32_t GetRows() const { return m_Rows; }
    const uint16_t* GetScreenData() const { return m_pScreenData; }

    // The loading-setting bytes of the latest bitmap record read (one table shared by all bitmaps).
    static uint8_t GetLoadingMemorySetting(int Index);

    // The largest texture side the graphics processor takes.
    static constexpr int MAX_SIZE = 1024;

  protected:
    static constexpr int MAX_CALLBACKS = 8;

    // Lets go of the slices (a valid slice loses its reference, one that never became valid is released) and
    // frees the extra information.
    void ReleaseExtraInfo();
    void ReleaseScreenData();

    int32_t m_NumCallbacks;
    void* m_pUsageContext[MAX_CALLBACKS];
    void (*m_pUsageCallback[MAX_CALLBACKS])(void*);
    int16_t m_Width;
    int16_t m_Height;
    int16_t m_SpriteWidth;
    int16_t m_SpriteHeight;
    int16_t m_OriginX;
    int16_t m_OriginY;
    int8_t m_WidthPower;
    int8_t m_HeightPower;
    int8_t m_FilterMode;
    int8_t m_CompressionType;
    int8_t m_ColourDepth;
    int8_t m_Alpha;
    int8_t m_ClampX;
    int8_t m_ClampY;
    int8_t m_BitmapType;
    int8_t m_MipMapMode;
    int8_t m_NumMipMaps;
    uint8_t m_TempVar;
    uint8_t m_MipMapWidth;
    uint8_t m_NumChannels;
    int8_t m_Dynamic;
    uint8_t m_ExtraInfo;
    uint8_t m_PSPFormat;
    tExtraInfo* m_pExtraInfo;
    int32_t m_Columns;
    int32_t m_Rows;
    uint16_t* m_pScreenData;

  private:
    // Sets every field from m_Width to m_ExtraInfo to its empty value.
    void ClearFields();

    static std::atomic<uint8_t> m_LoadingMemorySettings[16];
};

// The colour Ratio of the way from Col1 to Col2, each byte on its own (rounded down); Ratio is taken within 0 to 1.
uint32_t ClipColour(uint32_t Col1, uint32_t Col2, float Ratio);

// The bitmaps of one asset file, loaded into a group of their own below the root named after the file; null with a
// report when the file does not load or holds nothing.
class tZQAssetBlock;
tZQAssetBlock* ZQBitmap_LoadMaps(const char* Name);
// Releases the block's bitmaps, deletes its group once empty, and the block.
void ZQBitmap_ReleaseMaps(tZQAssetBlock* pBlock);

// ---- The previews' steps (ZQBitmapPreview.cpp) --------------------------------------------------------------------
// The image viewer's zoom steps: in: +1 below 16, +2 below 64, +4 below 128, else 128; out: 1 below 2, -1 below
// 16, -2 below 64, else -4.
int32_t ZQBitmap_PreviewZoomIn(int32_t Zoom);
int32_t ZQBitmap_PreviewZoomOut(int32_t Zoom);
// Rows of 16 swatches for a palette: the largest r not above 16 with 16 x (r - 1) below the size.
int32_t ZQBitmap_PreviewClutRows(int32_t ClutSize);
// A palette entry as 0xRRGGBBAA: top bit set, 5-bit colours and alpha 255; clear, 4-bit colours and 3-bit alpha.
uint32_t ZQBitmap_DecodeRGB5A3(uint16_t Entry);
// The image viewer's state (zoom 16, mip 0 and no pan at start; kept between calls).
int32_t ZQBitmap_GetPreviewZoom();
int32_t ZQBitmap_GetPreviewMip();
void ZQBitmap_ResetPreviewViewer();
