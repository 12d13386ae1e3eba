// The reader through which a variable store loads its record.
//
// This is the seam to the asset-file reader: tZQAssetFile provides these four reads (byte-swapping each value
// when the file's byte order is not the host's) and is handed to tZQVars::LoadVars through this interface.
// Until it exists, records are read from memory with tZQVarsMemReader.
#pragma once

#include <cstddef>
#include <cstdint>

class tZQVarsReader
{
  public:
    virtual ~tZQVarsReader() = default;
    // Each returns false on a short read.
    virtual bool Get16(int16_t* pValue) = 0;
    virtual bool Get32(int32_t* pValue) = 0;
    virtual bool Get32s(int32_t* pValues, int32_t Count) = 0;
    // Bytes, unchanged.
    virtual bool Get8s(int8_t* pBytes, int32_t Count) = 0;
};

// A record held in memory, in big-endian (the console's) or little-endian byte order.
class tZQVarsMemReader final : public tZQVarsReader
{
  public:
    tZQVarsMemReader(const void* pData, size_t Size, bool bBigEndian);

    bool Get16(int16_t* pValue) override;
    bool Get32(int32_t* pValue) override;
    bool Get32s(int32_t* pValues, int32_t Count) override;
    bool Get8s(int8_t* pBytes, int32_t Count) override;

    size_t GetPosition() const { return m_Position; }

  private:
    bool Take(void* pOut, size_t Bytes);

    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Position;
    bool m_bBigEndian;
};
