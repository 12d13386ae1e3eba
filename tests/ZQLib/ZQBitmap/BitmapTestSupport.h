// Shared by the bitmap tests: bitmap records written as ast descriptions, loaded through the pool's reader.
#pragma once

#include "../ZQAsset/AssetTestSupport.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXState.h"
#include "ZQBitmap/WIIBitmap.h"
#include "tests/support/GXTestTiler.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The fixed part of a bitmap record and what follows it, as the ast tool's data statements.
struct tRecord
{
    int Version = 4;
    int Width = 8, Height = 8, SpriteWidth = -1, SpriteHeight = -1, OriginX = 0, OriginY = 0;
    int Filter = 1, Compression = 0, Depth = 16, Alpha = 0, ClampX = 1, ClampY = 1, Type = 0, MipMode = 0, Mips = 0,
        Settings = 0, Bias = 128;
    int Channels = 4, Dynamic = 0, Extra = 0, PSP = 0;
    std::string Tail; // data statements after the fixed part (settings, slices, guidelines)

    std::string Text(const std::string& name) const
    {
        std::ostringstream s;
        s << "asset BMAP " << name << " version=" << Version << "\n";
        s << "data i16:" << Width << " i16:" << Height << " i16:" << (SpriteWidth < 0 ? Width : SpriteWidth)
          << " i16:" << (SpriteHeight < 0 ? Height : SpriteHeight) << " i16:" << OriginX << " i16:" << OriginY << "\n";
        s << "data u8:3 u8:3 u8:" << Filter << " u8:" << Compression << " u8:" << Depth << " u8:" << Alpha
          << " u8:" << ClampX << " u8:" << ClampY << " u8:" << Type << " u8:" << MipMode << " u8:" << Mips
          << " u8:" << Settings << " u8:" << Bias << "\n";
        if (Version == 4)
            s << "data u8:" << Channels << " u8:" << Dynamic << " u8:" << Extra << " u8:" << PSP << "\n";
        else
            s << "data u8:" << Dynamic << " u8:" << Extra << " u8:" << PSP << "\n";
        if (!Tail.empty())
            s << Tail << "\n";
        return s.str();
    }
};

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char b[3];
    for (uint8_t v : bytes)
    {
        std::snprintf(b, sizeof b, "%02X", v);
        out += b;
    }
    return out;
}

// An image or palette chunk: the platform code, then the bytes given (hex) or data statements.
inline std::string Chunk(const char* pType, const char* pCode, const std::string& items, int id = 1)
{
    return std::string("chunk ") + pType + " id=" + std::to_string(id) + "\ndata id:" + pCode + " " + items + "\n";
}

class BitmapTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        tWIIBitmap::Initialise();
        m_pGroup = tZQAssetPool::CreateGroup("//Bmp", true);
    }
    void TearDown() override
    {
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        DropAssetGroup("//Bmp");
        DropAssetGroup("//Corvane");
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tAssetTest::TearDown();
    }

    // Loads a set (big-endian unless the text starts its own) into //Bmp; returns the reader's answer.
    bool Load(const std::string& records, const char* pOrder = "big")
    {
        m_Block.Release();
        tZQAssetPool::SetGroup("//Bmp");
        m_pFile.reset(); // its name goes before the next file takes it
        m_pFile = std::make_unique<tAssetFileImage>("Bmp.ast", std::string("set order=") + pOrder + "\n" + records);
        return tZQAssetPool::Load("Bmp", &m_Block, true);
    }

    // The loaded bitmap of that name in //Bmp (no reference kept), or null.
    static tWIIBitmap* Get(const char* pName)
    {
        std::string path = std::string("//Bmp/") + pName;
        tZQBitmap* p = tZQBitmap::Find(path.c_str());
        if (p != nullptr)
            p->DecRef();
        return static_cast<tWIIBitmap*>(p);
    }

    static std::vector<uint8_t> Image(const tWIIBitmap* p)
    {
        const uint8_t* d = static_cast<const uint8_t*>(p->GetImageData());
        return d != nullptr ? std::vector<uint8_t>(d, d + p->GetImageSize(true)) : std::vector<uint8_t>{};
    }

    // One level decoded to RGBA through the graphics layer's decoder (with the bitmap's palette, if any).
    static std::vector<uint8_t> Decode(const tWIIBitmap* p)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(p->GetWidth()) * p->GetHeight() * 4, 0xEE);
        GXHostPalette palette{reinterpret_cast<const uint8_t*>(p->GetCLUT()), static_cast<uint32_t>(p->GetClutSize()),
                              GX_TL_RGB5A3};
        const std::vector<uint8_t> image = Image(p);
        EXPECT_TRUE(GXHost_DecodeTexture(
            image.data(), image.size(), static_cast<uint32_t>(p->GetWidth()), static_cast<uint32_t>(p->GetHeight()),
            static_cast<uint32_t>(p->GetImageFormat()), p->GetCLUT() != nullptr ? &palette : nullptr, rgba.data()));
        return rgba;
    }

    tZQAssetGroup* m_pGroup = nullptr;
    tZQAssetBlock m_Block;
    std::unique_ptr<tAssetFileImage> m_pFile;
};
