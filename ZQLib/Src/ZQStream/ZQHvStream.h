// Byte streams that read typed values in either byte order. Numbers are read big-endian (the console's order)
// unless SwapEndian(true) says the data is little-endian. The file stream reads through the ZQFile_ interface and
// can only move forwards; the cached stream holds a whole file in memory; the sub-stream reads a range of another
// stream.
//
// The readers do not check their reads: a value read past the end is made of zero bytes where nothing was read.
// Callers that read untrusted data check GetSize() - GetPosition() first.
#pragma once

#include <cstdint>

class tHvStream
{
  public:
    static constexpr long MAX_STREAMS = 1024;
    static constexpr long STRING_BUFFER = 1024;

    tHvStream();
    tHvStream(const tHvStream&) = delete;
    tHvStream& operator=(const tHvStream&) = delete;

    virtual ~tHvStream();
    virtual bool IsOpen() const = 0;
    virtual bool IsSeekableForwards() const = 0;
    virtual bool IsSeekableBackwards() const = 0;
    // The bytes read.
    virtual long Read(void* pDest, long Bytes) = 0;
    // The new position.
    virtual long Seek(long Position) = 0;
    virtual long GetPosition() const = 0;
    virtual long GetSize() const = 0;
    virtual void Close() = 0;

    char ReadChar();
    // Reads up to and including a zero byte and returns the string's length. A string of MaxLen characters or
    // more is cut to MaxLen - 1 with a report, and the rest of it up to its zero byte is skipped.
    long ReadString(char* pBuffer, long MaxLen);
    // A zero-terminated string of at most STRING_BUFFER - 1 characters in a new[] block of its own; null when
    // the block cannot be claimed.
    char* ReadString();
    bool ReadBool();
    int32_t ReadSint32();
    uint32_t ReadUint32();
    int64_t ReadSint64();

    static void Swap32(int32_t* pValue);
    static void Swap32(uint32_t* pValue);
    static void Swap64(int64_t* pValue);
    static void Swap64(uint64_t* pValue);
    // True: the numbers that follow are little-endian.
    void SwapEndian(bool bSwap) { m_bSwapEndian = bSwap; }
    bool GetSwapEndian() const { return m_bSwapEndian; }
    bool Eof() const { return GetPosition() >= GetSize(); }

    // The registry of live streams: every stream registers while it exists.
    static void Register(const tHvStream* pStream);
    static void UnRegister(const tHvStream* pStream);
    static long GetNumRegistered();

  protected:
    bool m_bSwapEndian;

  private:
    // The bytes of a number as stored, read into the big-endian order.
    void ReadNumber(unsigned char* pBytes, int Count);

    static const tHvStream* s_pObj[MAX_STREAMS];
    static long s_NumObj;
};

// A file opened through the file-system chain.
class tHvFileStream : public tHvStream
{
  public:
    tHvFileStream();
    explicit tHvFileStream(const char* pFilename);
    ~tHvFileStream() override;

    // Closes any open file and opens the name; false when no file system has it.
    bool Open(const char* pFilename);
    bool IsOpen() const override { return m_Handle != 0; }
    bool IsSeekableForwards() const override { return IsOpen(); }
    bool IsSeekableBackwards() const override { return false; }
    long Read(void* pDest, long Bytes) override;
    // Moves forward only: a position before the current one is reported and gives 0.
    long Seek(long Position) override;
    long GetPosition() const override;
    long GetSize() const override;
    void Close() override;

  private:
    unsigned long m_Handle;
    long m_Size;
};

// A whole file held in memory.
class tHvCachedStream : public tHvStream
{
  public:
    tHvCachedStream();
    explicit tHvCachedStream(const char* pFilename);
    ~tHvCachedStream() override;

    // Closes what is held and reads the whole file; false when it cannot be read.
    bool Open(const char* pFilename);
    bool IsOpen() const override { return m_pData != nullptr; }
    bool IsSeekableForwards() const override { return IsOpen(); }
    bool IsSeekableBackwards() const override { return IsOpen(); }
    long Read(void* pDest, long Bytes) override;
    // A position outside the contents is reported and clamped to 0 .. size - 1.
    long Seek(long Position) override;
    long GetPosition() const override { return m_Position; }
    long GetSize() const override { return m_Size; }
    void Close() override;

  private:
    unsigned long m_Handle;
    long m_FileSize;
    unsigned char* m_pCompData;
    unsigned char* m_pData;
    long m_Size;
    long m_Position;
};

// A range of another stream, which it owns. Positions are counted from the start of the range, and reads stop at
// its end.
class tHvSubStream : public tHvStream
{
  public:
    // Takes the parent; the range starts at ParentPosition and holds Size bytes.
    tHvSubStream(tHvStream* pParent, long ParentPosition, long Size);
    ~tHvSubStream() override;

    bool IsOpen() const override { return m_pParent != nullptr && m_pParent->IsOpen(); }
    bool IsSeekableForwards() const override { return IsOpen() && m_pParent->IsSeekableForwards(); }
    bool IsSeekableBackwards() const override { return IsOpen() && m_pParent->IsSeekableBackwards(); }
    long Read(void* pDest, long Bytes) override;
    long Seek(long Position) override;
    long GetPosition() const override { return m_Position; }
    long GetSize() const override { return m_Size; }
    void Close() override;

  private:
    tHvStream* m_pParent;
    long m_ParentPosition;
    long m_Position;
    long m_Size;
};
