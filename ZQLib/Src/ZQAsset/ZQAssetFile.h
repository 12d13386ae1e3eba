// Reading asset files. An asset file is a sequence of sets: the magic "ZQAS" (words in the console's byte order,
// big-endian) or "SAQZ" (words byte-reversed, for the rest of the file), the word 'SETF', a set word and a record
// count, then the records: asset records, append records ('APP@') and reference records ('REF@'), each with its
// name as a rounded string (zero-terminated, padded to a multiple of 4 bytes) and its data and typed chunks.
//
// tZQAssetPool::Load checks the whole file's framing (every count, size and name against the file) before it
// creates anything, so a damaged file loads nothing. While it loads, each record's readers cannot read past the
// record, nor a chunk's loader past its chunk.
#pragma once

#include "ZQFile/ZQFile.h"
#include "ZQVars/ZQVarsReader.h"

#include <cstdint>

// The last error text of a chunk loader; empty means none.
class tZQAssetErr
{
  public:
    static void Set(const char* pText);
    static const char* GetErr() { return m_ErrorStr; }
    static bool Ok() { return m_ErrorStr[0] == 0; }
    static void Reset() { m_ErrorStr[0] = 0; }

  private:
    static thread_local char m_ErrorStr[256];
};

class tZQAssetFile : public tZQVarsReader
{
  public:
    // An open file whose every operation first passes the loading manager's suspend point.
    class tPauseFileHandle
    {
      public:
        // Null when the chain of file systems cannot open the path.
        static tPauseFileHandle* OpenRead(const char* pPath);
        long Read(void* pDest, long Bytes);
        long Position();
        long Length();
        bool SeekForward(long Bytes);
        // Closes the file and frees the handle.
        void Close();
        static void Pause();

      private:
        explicit tPauseFileHandle(tFileSystem::tFileHandle* pFile) : m_pFile(pFile) {}
        ~tPauseFileHandle() = default;
        tFileSystem::tFileHandle* m_pFile;
    };

    tZQAssetFile();
    explicit tZQAssetFile(const char* pPath);
    ~tZQAssetFile() override;
    tZQAssetFile(const tZQAssetFile&) = delete;
    tZQAssetFile& operator=(const tZQAssetFile&) = delete;

    bool Open(const char* pPath);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    bool EndOfFile();
    long GetSize();
    long GetCurrentPtr();
    bool Skip(long Bytes);

    void SetSwap(bool ReqSwap) { m_bSwapRequired = ReqSwap; }
    bool GetSwap() const { return m_bSwapRequired; }
    void SetPathName(const char* pName) { m_pName = pName; }
    const char* GetPathName() const { return m_pName; }

    // Reads stop at this position (the end of the record or chunk being loaded); -1: the end of the file.
    void SetReadLimit(long Limit) { m_ReadLimit = Limit; }
    long GetReadLimit() const { return m_ReadLimit; }

    // Each true when all the bytes were read. 16- and 32-bit values are in the file's byte order.
    bool Get8(int8_t* pValue);
    bool Get8(uint8_t* pValue);
    bool Get8s(int8_t* pValues, int32_t Count) override;
    bool Get8s(uint8_t* pValues, int32_t Count);
    bool Get16(int16_t* pValue) override;
    bool Get16(uint16_t* pValue);
    bool Get16s(int16_t* pValues, int32_t Count);
    bool Get16s(uint16_t* pValues, int32_t Count);
    bool Get32(int32_t* pValue) override;
    bool Get32(uint32_t* pValue);
    bool Get32(float* pValue);
    bool Get32s(int32_t* pValues, int32_t Count) override;
    bool Get32s(uint32_t* pValues, int32_t Count);
    bool Get32s(float* pValues, int32_t Count);
    bool GetFloatAsFrac(float* pValue) { return Get32(pValue); }
    bool GetFloatsAsFracs(float* pValues, int32_t Count) { return Get32s(pValues, Count); }
    // A word; true when it is not 0.
    bool GetBool(bool* pValue);
    // A zero-terminated string; at most BufferLen - 1 characters are kept, the rest is read and dropped.
    bool GetString(char* pBuffer, long BufferLen);
    // A rounded string: as GetString, then padding up to a multiple of 4 bytes.
    bool GetStringRounded(char* pBuffer, long BufferLen);
    // NumBytes x NumRepeated bytes of records, their fields put in the host's order field by field as pDesc
    // describes them ((count, width in bits) pairs, then 0; width 8 is left as it is).
    bool GetMix(void* pData, const signed char* pDesc, long NumBytes, long NumRepeated);

  private:
    bool ReadRaw(void* pDest, long Bytes);
    uint16_t Order16(const uint8_t* p) const;
    uint32_t Order32(const uint8_t* p) const;

    tPauseFileHandle* m_pFile;
    bool m_bSwapRequired;
    const char* m_pName;
    long m_ReadLimit;
};

// After a reader was given NumReq bytes from StartPtr: skips what it left and returns true; reports pError and
// returns false when it read more.
bool CheckBytesRead(tZQAssetFile& AssetFile, long StartPtr, long NumReq, const char* pError);

// The same kind of reader over a block in memory.
class tZQAssetMemFile
{
  public:
    tZQAssetMemFile();
    ~tZQAssetMemFile();
    tZQAssetMemFile(const tZQAssetMemFile&) = delete;
    tZQAssetMemFile& operator=(const tZQAssetMemFile&) = delete;

    // Size 0xFFFFFFFF: no limit.
    void SetData(void* pData, unsigned long Size);
    void SetSwapEndian(bool bSwap) { m_swapendian = bSwap; }
    // Copies Num bytes; with Swap and Num 2, 4 or 8 byte-reverses them as one value; with Advance moves on.
    bool Read(void* pDest, long Num, bool Swap, bool Advance);
    bool Get32(void* pDest) { return Read(pDest, 4, m_swapendian, true); }
    bool Skip(long Size);
    // Takes ownership of a block released by the destructor.
    void SetFileData(char* pData, bool bAllocated);
    unsigned long GetPosition() const { return m_bytesread; }
    // Applies the swap description NumRepeated times to consecutive records.
    static void SwapMix(void* pData, const signed char* pDesc, long NumRepeated);

  private:
    uint32_t m_size;
    uint32_t m_bytesread;
    bool m_allocatedmemory;
    char* m_data;
    char* m_filedata;
    bool m_swapendian;
    signed char tmp;
};
