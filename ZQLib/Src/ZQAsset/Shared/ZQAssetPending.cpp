/*
 * Serves registered memory blocks as readable files. RegisterFile stores pointer and size in a
 * mutex-guarded map under a normalised path, OpenRead hands out a new reader on that entry, and
 * Close deletes the reader, so each successful OpenRead needs one Close.
 */
#include "ZQAssetPending.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct tImage
{
    const uint8_t* pData;
    long Size;
};

std::mutex s_Mutex;
std::map<std::string, tImage>& Images()
{
    static std::map<std::string, tImage> s_Images;
    return s_Images;
}

// Lower-cases ASCII letters and turns '/' into '\', so "Data/Tex.AST" and "data\tex.ast" share one
// entry.
std::string Key(const char* pPath)
{
    std::string key;
    for (const char* p = pPath; *p != 0; ++p)
    {
        char c = *p == '/' ? '\\' : *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        key += c;
    }
    return key;
}

class tMemorySource final : public tZQAssetFileSource
{
  public:
    explicit tMemorySource(const tImage& rImage) : m_Image(rImage), m_Position(0) {}
    long Read(void* pDest, long Bytes) override
    {
        if (Bytes <= 0)
            return 0;
        // Clamped to what is left: at position 8 of 10, a request for 5 copies 2, and the next one
        // returns 0.
        const long n = Bytes < m_Image.Size - m_Position ? Bytes : m_Image.Size - m_Position;
        std::memcpy(pDest, m_Image.pData + m_Position, static_cast<size_t>(n));
        m_Position += n;
        return n;
    }
    long Position() override { return m_Position; }
    long Length() override { return m_Image.Size; }
    bool SeekForward(long Bytes) override
    {
        if (Bytes < 0 || Bytes > m_Image.Size - m_Position)
            return false;
        m_Position += Bytes;
        return true;
    }

  private:
    tImage m_Image;
    long m_Position;
};
} // namespace

namespace ZQAssetPending
{
tZQAssetFileSource* OpenRead(const char* pPath)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    auto it = Images().find(Key(pPath));
    if (it == Images().end())
        return nullptr;
    // The reader copies pointer and size, so a later ForgetFile leaves it working while the
    // caller's memory lives.
    return new tMemorySource(it->second);
}

void Close(tZQAssetFileSource* pFile)
{
    delete pFile;
}

void RegisterFile(const char* pPath, const void* pData, long Size)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Registering a path again replaces its entry.
    Images()[Key(pPath)] = tImage{static_cast<const uint8_t*>(pData), Size};
}

void ForgetFile(const char* pPath)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    Images().erase(Key(pPath));
}
} // namespace ZQAssetPending
