/*
 * Reads asset files in either byte order, and reads blocks of memory the same way. Each file
 * access goes through a handle that first runs the loading manager's suspend check. The typed
 * getters of the file reader all end in ReadRaw, which enforces an optional read limit, and they
 * assemble multi-byte values from the file's order into the host's. The caller sets the byte order
 * once it has seen the file's magic, before reading any words. The memory reader keeps its own
 * cursor and bounds, and its SwapMix also serves the file reader's GetMix.
 */
#include "ZQAsset/ZQAssetFile.h"

#include "LoadingManager/LoadingManager.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <bit>
#include <cstdio>
#include <cstring>

// Thread-local, so an error set while one thread loads is not seen by a load on another thread.
thread_local char tZQAssetErr::m_ErrorStr[256];

// A null text is stored as an empty string, and a text longer than 255 characters is cut to fit
// with its terminator.
void tZQAssetErr::Set(const char* pText)
{
    std::snprintf(m_ErrorStr, sizeof m_ErrorStr, "%s", pText != nullptr ? pText : "");
}

// ---- The pausing handle ----------------------------------------------------------------------------------------

tZQAssetFile::tPauseFileHandle* tZQAssetFile::tPauseFileHandle::OpenRead(const char* pPath)
{
    Pause();
    tFileSystem::tFileHandle* pFile = tFileSystem::OpenRead(pPath, 0, nullptr);
    // The wrapper exists only around an open file, so the other methods use m_pFile without a null
    // check.
    return pFile != nullptr ? new tPauseFileHandle(pFile) : nullptr;
}

void tZQAssetFile::tPauseFileHandle::Pause()
{
    tLoadingManager::LoadingSuspendedCheck(tLoadingManager::SUSPEND_CHECK_OTHER);
}

long tZQAssetFile::tPauseFileHandle::Read(void* pDest, long Bytes)
{
    Pause();
    return m_pFile->Read(pDest, Bytes);
}

long tZQAssetFile::tPauseFileHandle::Position()
{
    Pause();
    return m_pFile->Position();
}

long tZQAssetFile::tPauseFileHandle::Length()
{
    Pause();
    return m_pFile->Length();
}

bool tZQAssetFile::tPauseFileHandle::SeekForward(long Bytes)
{
    Pause();
    return m_pFile->SeekForward(Bytes);
}

// Deletes the handle itself after closing the file, so the caller must drop its pointer, as
// tZQAssetFile::Close does.
void tZQAssetFile::tPauseFileHandle::Close()
{
    Pause();
    m_pFile->Close();
    delete this;
}

// ---- The reader ------------------------------------------------------------------------------------------------

tZQAssetFile::tZQAssetFile() : m_pFile(nullptr), m_bSwapRequired(false), m_pName(nullptr), m_ReadLimit(-1) {}

tZQAssetFile::tZQAssetFile(const char* pPath) : tZQAssetFile()
{
    Open(pPath);
}

tZQAssetFile::~tZQAssetFile()
{
    Close();
}

// Closes the previous file first, so one reader can be opened repeatedly; LoadEx does this to go
// back to the beginning. The read limit is lifted, but the byte order is left as it was, so
// SetSwap must be called again for the new file.
bool tZQAssetFile::Open(const char* pPath)
{
    Close();
    m_pFile = tPauseFileHandle::OpenRead(pPath);
    m_ReadLimit = -1;
    return m_pFile != nullptr;
}

void tZQAssetFile::Close()
{
    if (m_pFile != nullptr)
        m_pFile->Close();
    m_pFile = nullptr;
}

// Measures against the length of the file, not the read limit. Having no file counts as the end,
// so a loop on this method stops.
bool tZQAssetFile::EndOfFile()
{
    return m_pFile == nullptr || m_pFile->Position() >= m_pFile->Length();
}

// Gives -1 without a file, which a caller can tell apart from an empty file's 0.
long tZQAssetFile::GetSize()
{
    return m_pFile != nullptr ? m_pFile->Length() : -1;
}

long tZQAssetFile::GetCurrentPtr()
{
    return m_pFile != nullptr ? m_pFile->Position() : 0;
}

bool tZQAssetFile::Skip(long Bytes)
{
    if (m_pFile == nullptr || Bytes < 0)
        return false;
    // The limit is an absolute file position, and a negative value means no limit. With the limit
    // at 100 and the position at 96, skipping 4 bytes works while skipping 5 fails and leaves the
    // position alone.
    if (m_ReadLimit >= 0 && Bytes > m_ReadLimit - m_pFile->Position())
        return false;
    return m_pFile->SeekForward(Bytes);
}

// All the getters come through here. It succeeds only when the full number of bytes arrives; on a
// short read the destination may already be partly overwritten.
bool tZQAssetFile::ReadRaw(void* pDest, long Bytes)
{
    if (m_pFile == nullptr || Bytes < 0)
        return false;
    // Nothing to read succeeds before the limit is looked at, so an empty array can be read even
    // at or beyond the limit.
    if (Bytes == 0)
        return true;
    if (m_ReadLimit >= 0 && Bytes > m_ReadLimit - m_pFile->Position())
        return false;
    return m_pFile->Read(pDest, Bytes) == Bytes;
}

// Builds the value by shifts, so the result does not depend on the host's own order. The bytes 12
// 34 (hex) give 0x3412 when m_bSwapRequired is set, meaning a little-endian file, and 0x1234
// otherwise.
uint16_t tZQAssetFile::Order16(const uint8_t* p) const
{
    return m_bSwapRequired ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t tZQAssetFile::Order32(const uint8_t* p) const
{
    if (m_bSwapRequired)
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    // Each byte is widened to unsigned before shifting, because a byte of 0x80 or more shifted by
    // 24 as a plain int would reach the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool tZQAssetFile::Get8(int8_t* pValue)
{
    return ReadRaw(pValue, 1);
}

bool tZQAssetFile::Get8(uint8_t* pValue)
{
    return ReadRaw(pValue, 1);
}

bool tZQAssetFile::Get8s(int8_t* pValues, int32_t Count)
{
    return ReadRaw(pValues, Count);
}

bool tZQAssetFile::Get8s(uint8_t* pValues, int32_t Count)
{
    return ReadRaw(pValues, Count);
}

// The bytes go to a local buffer first, so *pValue keeps its old contents when the read fails.
bool tZQAssetFile::Get16(uint16_t* pValue)
{
    uint8_t b[2];
    if (!ReadRaw(b, 2))
        return false;
    *pValue = Order16(b);
    return true;
}

bool tZQAssetFile::Get16(int16_t* pValue)
{
    uint16_t v;
    if (!Get16(&v))
        return false;
    *pValue = static_cast<int16_t>(v);
    return true;
}

// Reads the whole array with one file access and then converts it in place. If the read fails, the
// array may hold bytes still in file order and must not be used.
bool tZQAssetFile::Get16s(uint16_t* pValues, int32_t Count)
{
    if (Count < 0)
        return false;
    if (!ReadRaw(pValues, static_cast<long>(Count) * 2))
        return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(pValues);
    for (int32_t i = 0; i < Count; ++i, p += 2)
    {
        // Both bytes are taken into v before the copy overwrites them, which is what makes
        // converting in place work.
        const uint16_t v = Order16(p);
        std::memcpy(p, &v, 2);
    }
    return true;
}

bool tZQAssetFile::Get16s(int16_t* pValues, int32_t Count)
{
    return Get16s(reinterpret_cast<uint16_t*>(pValues), Count);
}

bool tZQAssetFile::Get32(uint32_t* pValue)
{
    uint8_t b[4];
    if (!ReadRaw(b, 4))
        return false;
    *pValue = Order32(b);
    return true;
}

bool tZQAssetFile::Get32(int32_t* pValue)
{
    uint32_t v;
    if (!Get32(&v))
        return false;
    *pValue = static_cast<int32_t>(v);
    return true;
}

bool tZQAssetFile::Get32(float* pValue)
{
    uint32_t v;
    if (!Get32(&v))
        return false;
    // Copies the bit pattern, since converting the integer by value would give a different number,
    // and reading it through a float pointer would break the aliasing rules.
    std::memcpy(pValue, &v, 4);
    return true;
}

bool tZQAssetFile::Get32s(uint32_t* pValues, int32_t Count)
{
    if (Count < 0)
        return false;
    if (!ReadRaw(pValues, static_cast<long>(Count) * 4))
        return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(pValues);
    for (int32_t i = 0; i < Count; ++i, p += 4)
    {
        const uint32_t v = Order32(p);
        std::memcpy(p, &v, 4);
    }
    return true;
}

bool tZQAssetFile::Get32s(int32_t* pValues, int32_t Count)
{
    return Get32s(reinterpret_cast<uint32_t*>(pValues), Count);
}

bool tZQAssetFile::Get32s(float* pValues, int32_t Count)
{
    return Get32s(reinterpret_cast<uint32_t*>(pValues), Count);
}

// A bool takes four bytes in the file, and any non-zero word counts as true.
bool tZQAssetFile::GetBool(bool* pValue)
{
    uint32_t v;
    if (!Get32(&v))
        return false;
    *pValue = v != 0;
    return true;
}

// Ends at the terminator or at the first failed read, and returns true for both, so the result
// does not tell whether a terminator was found. Use GetStringRounded where that matters.
bool tZQAssetFile::GetString(char* pBuffer, long BufferLen)
{
    if (BufferLen < 1 || pBuffer == nullptr)
        return false;
    long stored = 0;
    char c;
    while (ReadRaw(&c, 1) && c != 0)
    {
        // Characters beyond the buffer are dropped but still read, so the file position ends up
        // after the whole string.
        if (stored < BufferLen - 1)
            pBuffer[stored++] = c;
    }
    pBuffer[stored] = 0;
    return true;
}

// Reads a string stored with padding to a multiple of four bytes. Unlike GetString, it fails when
// the terminator or the padding is missing.
bool tZQAssetFile::GetStringRounded(char* pBuffer, long BufferLen)
{
    ZQASSERT(BufferLen - 1 >= 1, "2nd parameter must be > 0");
    if (BufferLen < 1 || pBuffer == nullptr)
        return false;
    pBuffer[0] = 0;
    if (EndOfFile())
        return false;
    long stored = 0;
    long consumed = 0;
    for (;;)
    {
        char c;
        if (!ReadRaw(&c, 1))
        {
            pBuffer[stored] = 0;
            return false;
        }
        ++consumed;
        if (c == 0)
            break;
        if (stored < BufferLen - 1)
            pBuffer[stored++] = c;
    }
    pBuffer[stored] = 0;
    // The count includes the terminator and any dropped characters. "abc" takes 4 bytes and needs
    // no padding; "abcd" takes 5, so 3 more are read. Rounding goes by the string's own length,
    // not by the file position.
    if (consumed % 4 != 0)
    {
        char pad[4];
        if (!ReadRaw(pad, 4 - consumed % 4))
            return false;
    }
    return true;
}

// Reads NumRepeated structures of NumBytes each. pDesc describes one structure for SwapMix and
// must cover all NumBytes of it, or the fields of the later structures are swapped at the wrong
// offsets.
bool tZQAssetFile::GetMix(void* pData, const signed char* pDesc, long NumBytes, long NumRepeated)
{
    // Dividing instead of multiplying keeps the check itself from overflowing, and the test for
    // zero guards the division. With 16 repeats the largest NumBytes allowed is 134217727.
    if (NumBytes < 0 || NumRepeated < 0 || (NumRepeated != 0 && NumBytes > 0x7FFFFFFF / NumRepeated))
        return false;
    if (!ReadRaw(pData, NumBytes * NumRepeated))
        return false;
    // Like every other value this reader returns, the fields come out in the host's order: they are swapped when
    // the file's order (little-endian when m_bSwapRequired) is not the host's.
    const bool bFileLittle = m_bSwapRequired;
    if (bFileLittle != (std::endian::native == std::endian::little))
        tZQAssetMemFile::SwapMix(pData, pDesc, NumRepeated);
    return true;
}

// Brings the file to the end of a block that began at StartPtr. For a block of 20 bytes of which
// 12 were read, it skips 8 and returns true; when 24 were read, it reports pError and returns
// false without moving back.
bool CheckBytesRead(tZQAssetFile& AssetFile, long StartPtr, long NumReq, const char* pError)
{
    const long consumed = AssetFile.GetCurrentPtr() - StartPtr;
    if (consumed > NumReq)
    {
        ZQASSERTF(false, ("%s", pError));
        return false;
    }
    if (consumed < NumReq)
        AssetFile.Skip(NumReq - consumed);
    return true;
}

// ---- The memory reader -----------------------------------------------------------------------------------------

tZQAssetMemFile::tZQAssetMemFile()
    : m_size(0), m_bytesread(0), m_allocatedmemory(false), m_data(nullptr), m_filedata(nullptr), m_swapendian(false),
      tmp(0)
{
}

tZQAssetMemFile::~tZQAssetMemFile()
{
    if (m_filedata != nullptr)
        tZODov::Release(m_filedata);
}

// Memory passed here is not released by the destructor, so it has to outlive the reading. m_data
// moves forward as bytes are consumed, and no pointer to the start is kept.
void tZQAssetMemFile::SetData(void* pData, unsigned long Size)
{
    m_data = static_cast<char*>(pData);
    m_bytesread = 0;
    m_size = static_cast<uint32_t>(Size);
}

void tZQAssetMemFile::SetFileData(char* pData, bool bAllocated)
{
    m_filedata = pData;
    m_allocatedmemory = bAllocated;
}

// Unlike ReadRaw, a request for zero bytes fails. Without Advance this is a peek, and the next
// read sees the same bytes.
bool tZQAssetMemFile::Read(void* pDest, long Num, bool Swap, bool Advance)
{
    if (pDest == nullptr || Num <= 0 || m_data == nullptr)
        return false;
    // A size of 0xFFFFFFFF turns off the bounds check. The comparison with m_size comes first
    // because the unsigned subtraction would wrap if more had been consumed than m_size.
    if (m_size != 0xFFFFFFFFu && (m_bytesread >= m_size || static_cast<unsigned long>(Num) > m_size - m_bytesread))
        return false;
    std::memcpy(pDest, m_data, static_cast<size_t>(Num));
    // Only 2, 4 and 8 byte items are reversed; other sizes are copied as they are, even with Swap
    // set.
    if (Swap && (Num == 2 || Num == 4 || Num == 8))
    {
        uint8_t* p = static_cast<uint8_t*>(pDest);
        for (long i = 0; i < Num / 2; ++i)
        {
            const uint8_t t = p[i];
            p[i] = p[Num - 1 - i];
            p[Num - 1 - i] = t;
        }
    }
    if (Advance)
        Skip(Num);
    return true;
}

bool tZQAssetMemFile::Skip(long Size)
{
    if (Size < 0)
        return false;
    if (m_size != 0xFFFFFFFFu && static_cast<unsigned long>(Size) > m_size - m_bytesread)
        return false;
    m_data += Size;
    m_bytesread += static_cast<uint32_t>(Size);
    return true;
}

// The description is a list of pairs, a count and a width in bits, ended by a count of zero. The
// list 2,16, 1,32, 4,8, 0 covers two 16-bit values, one 32-bit value and four single bytes, 12
// bytes per repeat. Padding has to be listed too, because p runs straight on from one repeat to
// the next.
void tZQAssetMemFile::SwapMix(void* pData, const signed char* pDesc, long NumRepeated)
{
    uint8_t* p = static_cast<uint8_t*>(pData);
    for (long r = 0; r < NumRepeated; ++r)
    {
        for (const signed char* d = pDesc; d[0] != 0; d += 2)
        {
            // Read as unsigned, so a count of 128 to 255 stays positive.
            const int count = static_cast<unsigned char>(d[0]);
            int width = 0;
            switch (d[1])
            {
            case 8:
                p += count;
                // Goes on to the next pair of the description, not just out of the switch; bytes
                // need no swapping, only stepping over.
                continue;
            case 16:
                width = 2;
                break;
            case 32:
                width = 4;
                break;
            case 64:
                width = 8;
                break;
            default:
                ZQASSERT(false, "Invalid swap format");
                continue;
            }
            for (int i = 0; i < count; ++i, p += width)
                for (int b = 0; b < width / 2; ++b)
                {
                    const uint8_t t = p[b];
                    p[b] = p[width - 1 - b];
                    p[width - 1 - b] = t;
                }
        }
    }
}
