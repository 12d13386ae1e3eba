// Files that tests, fuzz targets and benchmarks make in memory and the program opens by name through the chain of
// file systems: a file system of named blocks at the head of the chain, as an archive would be. Names compare as
// the chain's do (A to Z without regard to case, '/' and '\' alike). The caller keeps each block alive while it is
// registered.
#pragma once

#include "ZQFile/ZQFile.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

class tNamedMemoryFiles : public tFileSystem
{
  public:
    static void Register(const char* pName, const void* pData, long Size)
    {
        tNamedMemoryFiles& files = Get();
        std::lock_guard<std::mutex> lock(files.m_Mutex);
        files.m_Blocks[Key(pName)] = tBlock{static_cast<const unsigned char*>(pData), Size};
    }
    static void Forget(const char* pName)
    {
        tNamedMemoryFiles& files = Get();
        std::lock_guard<std::mutex> lock(files.m_Mutex);
        files.m_Blocks.erase(Key(pName));
    }

    uint32_t GetType() const override { return ZQFile_FourCC("tNmf"); }
    tFileHandle* CreateFileHandle() override { return new tHandle(this); }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

  private:
    struct tBlock
    {
        const unsigned char* pData;
        long Size;
    };

    class tHandle : public tFileHandle
    {
      public:
        explicit tHandle(tNamedMemoryFiles* pOwner) : tFileHandle(pOwner), m_pOwner(pOwner) {}
        void CloseFile() override { m_bOpen = false; }
        bool OpenRead(const char* pFilename, unsigned long) override
        {
            std::lock_guard<std::mutex> lock(m_pOwner->m_Mutex);
            const auto found = m_pOwner->m_Blocks.find(Key(pFilename));
            m_bOpen = found != m_pOwner->m_Blocks.end();
            if (m_bOpen)
                m_Block = found->second;
            m_Position = 0;
            return m_bOpen;
        }
        long Length() const override { return m_Block.Size; }
        long Position() const override { return m_Position; }
        bool SeekForward(long Bytes) override
        {
            if (Bytes < 0 || Bytes > m_Block.Size - m_Position)
                return false;
            m_Position += Bytes;
            return true;
        }
        bool IsOpen() const override { return m_bOpen; }
        long Read(void* pDest, long Bytes) override
        {
            if (Bytes <= 0)
                return 0;
            const long count = Bytes < m_Block.Size - m_Position ? Bytes : m_Block.Size - m_Position;
            std::memcpy(pDest, m_Block.pData + m_Position, static_cast<size_t>(count));
            m_Position += count;
            return count;
        }
        bool IsInMemory() override { return true; }

      private:
        tNamedMemoryFiles* m_pOwner;
        bool m_bOpen = false;
        tBlock m_Block{nullptr, 0};
        long m_Position = 0;
    };

    tNamedMemoryFiles() { CreateFileHandles(); }

    // Made on first use and kept for the run, at the head of the chain at that moment.
    static tNamedMemoryFiles& Get()
    {
        static tNamedMemoryFiles* s_pFiles = new tNamedMemoryFiles();
        return *s_pFiles;
    }

    static std::string Key(const char* pName)
    {
        std::string key;
        for (const char* p = pName; *p; ++p)
            key += *p == '\\' ? '/' : (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
        return key;
    }

    std::mutex m_Mutex;
    std::map<std::string, tBlock> m_Blocks;
};
