// The console's bitmap: texel data in the graphics processor's own layouts, one texture object, and for the
// colour-indexed formats a palette of RGB5A3 entries. Bitmaps come from asset files (an "Image" chunk 'IMAG' with the
// texels of every level and, for indexed textures, a "Palette" chunk 'CLUT'; chunks written for other platforms are
// converted while loading), from CreateBitmap at run time, and from Compress.
//
// Texel data and palettes are claimed 32-byte aligned from the engine heap and flushed from the data cache before
// the processor reads them. Texture and palette objects are built and bound on the graphics thread only: a load on
// another thread leaves that to the finalise list.
//
// Every chunk is checked against the bitmap's fields before anything is claimed or read: an image is read only
// when the chunk holds the bytes its width, height and depth need, palettes of other platforms hold 1 to 256
// entries (the console's own up to the 16384 its 14-bit index addresses), and chunk kinds
// that are never converted are refused with a report. A record whose chunks fail leaves the bitmap without image or
// palette; binding such a bitmap binds the default bitmap "//Corvane/Default" instead.
#pragma once

#include "Platform/GX/GX.h"
#include "ZQBitmap/ZQBitmap.h"

#include <cstdint>

class tWIIBitmap : public tZQBitmap
{
  public:
    // Platform codes of image and palette chunks.
    static constexpr uint32_t PLATFORM_WII = 0x52657600;  // 'R','e','v',0
    static constexpr uint32_t PLATFORM_PC = 0x50430000;   // 'P','C',0,0
    static constexpr uint32_t PLATFORM_PS2 = 0x50533200;  // 'P','S','2',0
    static constexpr uint32_t PLATFORM_XBOX = 0x58424F58; // 'X','B','O','X'
    static constexpr uint32_t PLATFORM_PSP = 0x50535000;  // 'P','S','P',0

    // The default bitmap that a bitmap without image binds instead.
    static constexpr const char* DEFAULT_BITMAP = "//Corvane/Default";

    class tIMAG : public tZQAsset::tChunk
    {
      public:
        class tType : public tZQAsset::tChunk::tType
        {
          public:
            tType() : tZQAsset::tChunk::tType(static_cast<int32_t>(ZQAsset_FourCC("IMAG")), "Image") {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override;
        };

        tIMAG(int32_t UniqueID, tZQAsset& rParent) : tChunk(UniqueID, rParent) {}
        long DoGetSize() override;
        // The interactive viewer: the first user's wing buttons zoom (with SELECT: choose the mip level shown in
        // the caption), the stick pans; help lines from (X, Y).
        void Preview(float& X, float& Y) override;
        void PreviewMap(const float Zoom, const tZQ2DCoord& Offset, long Mip);
        void PreviewCubeMap(const float Zoom, const tZQ2DCoord& Offset, long Mip);
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tZQAsset::tChunk* pRefChunk) override;
        void Reset() override {}
        const tZQAsset::tChunk::tType* GetType() const override;
        bool Load(tZQAssetFile& rFile, long DataSize, long Version) override;

        static tType& GetChunkType();

      private:
        bool LoadConsole(tWIIBitmap& rBitmap, tZQAssetFile& rFile, long Data);
        bool LoadForeign(tWIIBitmap& rBitmap, tZQAssetFile& rFile, long Data);
    };

    class tCLUT : public tZQAsset::tChunk
    {
      public:
        class tType : public tZQAsset::tChunk::tType
        {
          public:
            tType() : tZQAsset::tChunk::tType(static_cast<int32_t>(ZQAsset_FourCC("CLUT")), "Palette") {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override;
        };

        tCLUT(int32_t UniqueID, tZQAsset& rParent) : tChunk(UniqueID, rParent) {}
        long DoGetSize() override;
        // Two grids of 16 swatches a row from (X, Y): the colours, then the alphas; Y moves past each.
        void Preview(float& X, float& Y) override;
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tZQAsset::tChunk* pRefChunk) override;
        void Reset() override {}
        const tZQAsset::tChunk::tType* GetType() const override;
        bool Load(tZQAssetFile& rFile, long DataSize, long Version) override;

        static tType& GetChunkType();
    };

    class tType : public tZQBitmap::tType
    {
      public:
        // Registers the image and palette chunk types and the asset type with the pool.
        tType();
        tZQAsset* DoCreate(const char* AssetName) override;
    };

    // The most palette entries a loaded palette may hold (the 8-bit index formats address 256).
    static constexpr int32_t MAX_LOADED_CLUT = 256;

    // Registers the bitmap type ('BMAP') with its chunk types; later calls do nothing.
    static void Initialise();
    static tType& GetAssetType();

    explicit tWIIBitmap(const char* pName);
    ~tWIIBitmap() override;

    // Binds the texture (and its palette) to a texture map for drawing; a bitmap without image binds the default
    // bitmap instead, or nothing when that is missing. Graphics thread only.
    void UseTexture(GXTexMapID TexMap, uint32_t Tlut);

    // The console texture format, or -1.
    int32_t GetImageFormat() const;
    // Bytes of texel data; 0 for a size outside 0 to 1024 or a format without one.
    long GetImageSize(bool IncludeMipMaps) const;
    void* GetImageData() const { return m_pImage; }
    // Replaces (and releases) the image; the texture object follows at once on the graphics thread, else through
    // the finalise list.
    void SetImageData(void* pImage);
    const uint16_t* GetCLUT() const { return m_pCLUT; }
    int32_t GetClutSize() const { return m_ClutSize; }
    uint32_t GetImageType() const { return m_ImageType; }
    uint32_t GetCLUTType() const { return m_CLUTType; }
    bool OwnsCLUT() const { return m_OwnCLUT != 0; }
    bool OwnsImage() const { return m_OwnImage; }
    const GXTexObj& GetTexObj() const { return m_TexObj; }
    const GXTlutObj& GetTlutObj() const { return m_TlutObj; }

    void TransferIMAG();
    void TransferCLUT();
    void UpdateGX();
    void SetMipMapParams();
    // Compresses a 32-bit RGBA8 texture into the compressed format in place; anything else stays as it is.
    void Compress();

    // A dynamic bitmap of a console format, found or created by name; null when its texels cannot be claimed. A
    // palette handed in becomes the bitmap's: it must be a block of the engine heap (ZQCLAIM), released with it.
    static tWIIBitmap* CreateBitmap(const char* AssetName, long Width, long Height, long Format, bool bIndexed,
                                    void* pImage, unsigned short* pCLUT);

    // The asset base's and the bitmap's operations.
    // The common panel, then the image's and the palette's platform formats.
    void Preview(float& X, float& Y) override;
    const tZQAsset::tType* GetType() const override;
    void Reset() override;
    long DoGetSize() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    void Finalise() override;
    void SetMipMapWidth(unsigned char Width) override;
    bool ConvertToShadowMap(long, unsigned char*) override;
    bool ConvertToBoundaryMap() override { return false; }
    bool LockMipLevel(long, void**, unsigned long*) override { return false; }
    void UnlockMipLevel(void*) override {}
    long GetDataSize() const override;

  private:
    friend class tIMAG;
    friend class tCLUT;

    // Releases the image when the bitmap owns it; either way the bitmap has none afterwards. The bitmaps made
    // references of this one (and of those, in turn) let go of an image or palette released here with it.
    void DropImage();
    void DropCLUT();
    void ForgetShared(const void* pImage, const uint16_t* pCLUT);
    // The bitmaps made references of this one take its fields, image and palette again (after a reload), and pass
    // them on to their own references.
    void PassOnToReferences();

    GXTexObj m_TexObj;
    GXTlutObj m_TlutObj;
    uint32_t m_Tlut;
    int32_t m_Format;
    void* m_pImage;
    uint16_t* m_pCLUT;
    int32_t m_ClutSize;
    uint32_t m_ImageType;
    uint32_t m_CLUTType;
    uint8_t m_OwnCLUT;
    // Whether m_pImage is this bitmap's block (a bitmap that shares another's image does not own it).
    bool m_OwnImage;
    int8_t m_UploadedClampX;
    int8_t m_UploadedClampY;
};

// The PlayStation 2 keeps 4- and 8-bit textures in the arrangement they get when uploaded as 32-bit pixels; these
// put such data back into plain rows of texels. Each reads and writes at most Width x Height x BPP / 8 bytes of
// its source and destination.
void MSBitmap_UnTwiddlePS2(unsigned char* pSource, unsigned char* pDest, long Width, long Height, long BPP);
// Sizes must be powers of two from 1 to 1024; others are reported and nothing is converted.
void PS2_Conv4to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output);
void PS2_Conv8to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output);
// One page: 128 x 128 texels of 4 bits (128 x 64 of 8 bits), the input 256 bytes a row, the output 64 (128).
void PS2_PageConv4to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output);
void PS2_PageConv8to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output);
// One block of 256 bytes.
void PS2_BlockConv4to32(unsigned char* p_input, unsigned char* p_output);
void PS2_BlockConv8to32(unsigned char* p_input, unsigned char* p_output);
