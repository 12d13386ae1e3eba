/*
 * Provides two sources of bytes for tHvStream. tHvFileStream passes its calls to an open ZQFile_
 * handle and lets that handle keep the position; tHvCachedStream loads the file into one block,
 * copies from it and keeps m_Position itself. In both, Open first closes what was held, so an
 * object can be reused, and a failed Open leaves it closed.
 */
#include "ZQStream/ZQHvStream.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstring>

// ---- tHvFileStream ---------------------------------------------------------------------------------------------

tHvFileStream::tHvFileStream() : m_Handle(0), m_Size(-1) {}

// The result of Open is dropped, so callers have to ask IsOpen.
tHvFileStream::tHvFileStream(const char* pFilename) : m_Handle(0), m_Size(-1)
{
    Open(pFilename);
}

tHvFileStream::~tHvFileStream()
{
    // Has to run here, as the base destructor can no longer reach this class's override.
    Close();
}

bool tHvFileStream::Open(const char* pFilename)
{
    Close();
    m_Handle = ZQFile_Open(pFilename);
    if (m_Handle == 0)
        return false;
    m_Size = ZQFile_GetSize(m_Handle);
    return true;
}

long tHvFileStream::Read(void* pDest, long Bytes)
{
    if (!IsOpen())
    {
        ZQASSERT(false, "7^ZX;Cannot read stream, stream not open");
        return 0;
    }
    return ZQFile_ReadBytes(m_Handle, pDest, Bytes);
}

long tHvFileStream::Seek(long Position)
{
    if (!IsOpen())
    {
        ZQASSERT(false, "7^ZX;Cannot seek, stream not open");
        return 0;
    }
    // From position 100, Seek(160) advances by 60 and Seek(100) returns at once. A result of 0
    // means failure, except at the very start of the file.
    const long current = ZQFile_GetCurrentPtr(m_Handle);
    if (Position < current)
    {
        ZQASSERT(false, "7^ZX;Cannot seek backwards");
        return 0;
    }
    if (Position == current)
        return current;
    return ZQFile_AdvancePtr(m_Handle, Position - current) ? ZQFile_GetCurrentPtr(m_Handle) : 0;
}

long tHvFileStream::GetPosition() const
{
    if (!IsOpen())
    {
        ZQASSERT(false, "7^ZX;Cannot get offset, stream not open");
        return 0;
    }
    return ZQFile_GetCurrentPtr(m_Handle);
}

// The size is the one taken when the file was opened; a closed stream gives -1.
long tHvFileStream::GetSize() const
{
    ZQASSERT(IsOpen(), "7^ZX;Cannot get size, stream not open");
    return m_Size;
}

void tHvFileStream::Close()
{
    // Lets the destructor follow an explicit Close.
    if (!IsOpen())
        return;
    ZQFile_Close(m_Handle);
    m_Handle = 0;
    m_Size = -1;
}

// ---- tHvCachedStream -------------------------------------------------------------------------------------------

tHvCachedStream::tHvCachedStream()
    : m_Handle(0), m_FileSize(-1), m_pCompData(nullptr), m_pData(nullptr), m_Size(-1), m_Position(0)
{
}

tHvCachedStream::tHvCachedStream(const char* pFilename) : tHvCachedStream()
{
    Open(pFilename);
}

tHvCachedStream::~tHvCachedStream()
{
    Close();
    tZODov::Release(m_pCompData);
    m_pCompData = nullptr;
}

bool tHvCachedStream::Open(const char* pFilename)
{
    Close();
    void* pData = nullptr;
    const long size = ZQFile_ReadAll(pFilename, static_cast<long>(tZODov::NORMAL), &pData, 0);
    if (pData == nullptr)
        return false;
    m_pData = static_cast<unsigned char*>(pData);
    m_FileSize = size;
    m_Size = size;
    m_Position = 0;
    return true;
}

// With 10 bytes held and the position at 8, a request for 5 copies 2. A closed stream gives 0
// without the report that tHvFileStream makes.
long tHvCachedStream::Read(void* pDest, long Bytes)
{
    if (!IsOpen() || Bytes <= 0)
        return 0;
    const long left = m_Size - m_Position;
    const long count = Bytes < left ? Bytes : (left > 0 ? left : 0);
    std::memcpy(pDest, m_pData + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

// The end itself counts as outside: with 10 bytes held, Seek(10) lands on 9, and only reading
// brings the position to 10.
long tHvCachedStream::Seek(long Position)
{
    if (!IsOpen())
        return 0;
    if (Position < 0)
    {
        ZQASSERT(false, "6^ZX;Trying to seek before the start");
        Position = 0;
    }
    else if (Position >= m_Size)
    {
        ZQASSERT(false, "6^ZX;Trying to seek past the end");
        Position = m_Size > 0 ? m_Size - 1 : 0;
    }
    m_Position = Position;
    return m_Position;
}

void tHvCachedStream::Close()
{
    if (m_Handle != 0)
        ZQFile_Close(m_Handle);
    m_Handle = 0;
    tZODov::Release(m_pData);
    // IsOpen tests this pointer, so clearing it is what marks the stream closed.
    m_pData = nullptr;
    m_Size = -1;
    m_Position = 0;
}
