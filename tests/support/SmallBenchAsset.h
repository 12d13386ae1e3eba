/*
 * Each type object is a factory: its DoCreate passes itself to the new asset or chunk, which
 * returns that pointer from GetType, while StartLoad and Load read the contents from the file.
 */
#pragma once
// The small asset the asset-loading benchmarks load a thousand of: a word of data and one 16-byte chunk each.

#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"

#include <cstdint>

class tSmallChunk : public tZQAsset::tChunk
{
  public:
    tSmallChunk(int32_t id, tZQAsset& parent, const tType* pType) : tChunk(id, parent), m_pType(pType) {}
    const tType* GetType() const override { return m_pType; }
    // A Size other than 16, four 32-bit words, fails before anything is read.
    bool Load(tZQAssetFile& File, long Size, long) override { return Size == sizeof m_Data && File.Get32s(m_Data, 4); }

  private:
    // Not owned, so the type must outlive its chunks.
    const tType* m_pType;
    uint32_t m_Data[4] = {};
};

class tSmallChunkType : public tZQAsset::tChunk::tType
{
  public:
    using tType::tType;
    tZQAsset::tChunk* DoCreate(int32_t id, tZQAsset& parent) override { return new tSmallChunk(id, parent, this); }
};

class tSmallAsset : public tZQAsset
{
  public:
    class tAssetType : public tZQAsset::tType
    {
      public:
        // The body runs after m_Chunk is constructed, so the address it registers is that of a
        // finished object.
        tAssetType() : tType(ZQAsset_FourCC("SMAL"), "Small") { RegisterChunkType(&m_Chunk); }
        tZQAsset* DoCreate(const char* pName) override { return new tSmallAsset(pName, this); }

      private:
        tSmallChunkType m_Chunk{static_cast<int32_t>(ZQAsset_FourCC("SCHK")), "SmallChunk"};
    };
    tSmallAsset(const char* pName, const tZQAsset::tType* pType) : tZQAsset(pName), m_pType(pType) {}
    const tZQAsset::tType* GetType() const override { return m_pType; }
    // Both long arguments are ignored; the result is that of reading the one word.
    bool StartLoad(tZQAssetFile& File, long, long) override { return File.Get32(&m_Value); }

  private:
    const tZQAsset::tType* m_pType;
    uint32_t m_Value = 0;
};
