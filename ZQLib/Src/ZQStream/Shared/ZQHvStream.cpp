/*
 * Turns the raw Read of a derived stream into characters, strings and numbers, and keeps a
 * registry of live streams. Numbers pass through ReadNumber, which puts their bytes most
 * significant first, and are then built with shifts, so the result does not depend on the host's
 * byte order. The registry is shared between threads under one mutex. tHvSubStream forwards to a
 * parent stream and shifts positions by the start of its range.
 */
#include "ZQStream/ZQHvStream.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <mutex>

const tHvStream* tHvStream::s_pObj[MAX_STREAMS];
long tHvStream::s_NumObj = 0;

namespace
{
// Streams are made on the loading thread as well as the main thread.
std::mutex s_RegistryMutex;
} // namespace

// The pointer is stored before the derived part exists and removed after it is gone, so a registry
// entry may point to a stream whose virtual methods cannot be used.
tHvStream::tHvStream() : m_bSwapEndian(false)
{
    Register(this);
}

tHvStream::~tHvStream()
{
    UnRegister(this);
}

void tHvStream::Register(const tHvStream* pStream)
{
    [[maybe_unused]] long count;
    {
        std::lock_guard<std::mutex> lock(s_RegistryMutex);
        // Taken under the lock but reported after it: the mutex is not recursive, so a report that
        // itself made a stream would otherwise deadlock.
        count = s_NumObj;
        if (s_NumObj < MAX_STREAMS)
            s_pObj[s_NumObj++] = pStream;
    }
    ZQASSERT(count < MAX_STREAMS, "Over 1024 streams open: the stream is not registered");
    ZQASSERT(count + 1 < 100, "Over 100 streams open?");
}

// A stream that found the registry full is not in the table, and nothing happens for it.
void tHvStream::UnRegister(const tHvStream* pStream)
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    for (long i = 0; i < s_NumObj; ++i)
    {
        if (s_pObj[i] == pStream)
        {
            for (long j = i + 1; j < s_NumObj; ++j)
                s_pObj[j - 1] = s_pObj[j];
            --s_NumObj;
            return;
        }
    }
}

long tHvStream::GetNumRegistered()
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    return s_NumObj;
}

char tHvStream::ReadChar()
{
    // If the read delivers nothing this stays 0, which ends a string at the end of the data.
    char c = 0;
    Read(&c, 1);
    return c;
}

long tHvStream::ReadString(char* pBuffer, long MaxLen)
{
    if (pBuffer == nullptr || MaxLen < 1)
        return 0;
    for (long i = 0; i < MaxLen; ++i)
    {
        pBuffer[i] = ReadChar();
        if (pBuffer[i] == 0)
            return i;
    }
    // With MaxLen 4, "abcdef" becomes "abc" and 3 is returned; the d is already consumed, and the
    // loop below skips e, f and the zero.
    pBuffer[MaxLen - 1] = 0;
    ZQASSERT(false, "2^ZX;Provided buffer was insufficient for string");
    while (!Eof() && ReadChar() != 0)
    {
    }
    return MaxLen - 1;
}

char* tHvStream::ReadString()
{
    char buffer[STRING_BUFFER];
    const long length = ReadString(buffer, STRING_BUFFER);
    char* pClone = ZQNEW(tZODov::NORMAL) char[length + 1];
    ZQASSERT(pClone != nullptr, "pClone");
    if (pClone != nullptr)
        std::memcpy(pClone, buffer, static_cast<size_t>(length) + 1);
    return pClone;
}

void tHvStream::ReadNumber(unsigned char* pBytes, int Count)
{
    // Bytes that a short read leaves out stay zero: 01 02 alone gives 0x01020000, or 0x00000201
    // with the swap on.
    std::memset(pBytes, 0, static_cast<size_t>(Count));
    Read(pBytes, Count);
    if (m_bSwapEndian)
    {
        for (int i = 0; i < Count / 2; ++i)
        {
            const unsigned char t = pBytes[i];
            pBytes[i] = pBytes[Count - 1 - i];
            pBytes[Count - 1 - i] = t;
        }
    }
}

// A bool takes four bytes in the stream, not one.
bool tHvStream::ReadBool()
{
    return ReadUint32() != 0;
}

uint32_t tHvStream::ReadUint32()
{
    unsigned char b[4];
    ReadNumber(b, 4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int32_t tHvStream::ReadSint32()
{
    return static_cast<int32_t>(ReadUint32());
}

int64_t tHvStream::ReadSint64()
{
    unsigned char b[8];
    ReadNumber(b, 8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return static_cast<int64_t>(v);
}

void tHvStream::Swap32(uint32_t* pValue)
{
    const uint32_t v = *pValue;
    *pValue = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

void tHvStream::Swap32(int32_t* pValue)
{
    // Goes through the unsigned form so that the right shifts bring in zeros rather than copies of
    // the sign bit.
    uint32_t v = static_cast<uint32_t>(*pValue);
    Swap32(&v);
    *pValue = static_cast<int32_t>(v);
}

void tHvStream::Swap64(uint64_t* pValue)
{
    uint64_t v = *pValue;
    uint64_t out = 0;
    // The lowest byte enters out first and is pushed to the top by the seven that follow.
    for (int i = 0; i < 8; ++i, v >>= 8)
        out = (out << 8) | (v & 0xFF);
    *pValue = out;
}

void tHvStream::Swap64(int64_t* pValue)
{
    uint64_t v = static_cast<uint64_t>(*pValue);
    Swap64(&v);
    *pValue = static_cast<int64_t>(v);
}

// ---- tHvSubStream ----------------------------------------------------------------------------------------------

tHvSubStream::tHvSubStream(tHvStream* pParent, long ParentPosition, long Size)
    : m_pParent(pParent), m_ParentPosition(ParentPosition < 0 ? 0 : ParentPosition), m_Position(0),
      m_Size(Size < 0 ? 0 : Size)
{
}

// The parent is deleted here, so it must come from new and have no other owner.
tHvSubStream::~tHvSubStream()
{
    Close();
    delete m_pParent;
}

// Reads from wherever the parent stands. The constructor does not move the parent, so it must
// already be at the start of the range, or Seek(0) must come first.
long tHvSubStream::Read(void* pDest, long Bytes)
{
    if (!IsOpen() || Bytes <= 0)
        return 0;
    // Seek does not limit the position to the range: after Seek(60) in a range of 50, left is -10
    // and the parent is asked for 0 bytes.
    const long left = m_Size - m_Position;
    const long read = m_pParent->Read(pDest, Bytes < left ? Bytes : (left > 0 ? left : 0));
    m_Position += read;
    return read;
}

long tHvSubStream::Seek(long Position)
{
    if (!IsOpen())
        return 0;
    // For a range starting at 100, Seek(20) moves the parent to 120 and stores 20.
    m_Position = m_pParent->Seek(m_ParentPosition + Position) - m_ParentPosition;
    return m_Position;
}

void tHvSubStream::Close()
{
    if (m_pParent != nullptr)
        m_pParent->Close();
}
