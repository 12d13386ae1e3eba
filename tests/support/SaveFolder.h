// A throw-away internal storage for tests of the save code: a fresh temporary folder becomes the storage's save
// folder, the engine's save layer starts on it as at program start, and both are put back afterwards.
#pragma once

#include "Platform/NAND/NAND.h"
#include "ZQSavedG/ZQSavedG.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A fresh temporary folder as the storage's save folder (made in `parent`, the system's temporary folder by default);
// afterwards the folder is removed and the storage has none again.
class tSaveRootFolder
{
  public:
    explicit tSaveRootFolder(const std::filesystem::path& parent)
    {
        std::string pattern = (parent / "zqsave-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
        NANDHost_Reset();
        NANDHost_SetSaveRoot(m_Path.c_str());
    }
    ~tSaveRootFolder()
    {
        NANDHost_Reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tSaveRootFolder(const tSaveRootFolder&) = delete;
    tSaveRootFolder& operator=(const tSaveRootFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(std::filesystem::path(m_Path) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(std::filesystem::path(m_Path) / name, std::ios::binary) << bytes;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(std::filesystem::path(m_Path) / name); }
    void Remove(const std::string& name) const { std::filesystem::remove(std::filesystem::path(m_Path) / name); }

  private:
    std::string m_Path;
};

// The engine's save layer started on the folder as at program start, and reset afterwards.
class tSaveFolder : public tSaveRootFolder
{
  public:
    explicit tSaveFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : tSaveRootFolder(parent)
    {
        ZQSavedG_Reset();
        ZQSavedG_Initialise(nullptr);
    }
    ~tSaveFolder() { ZQSavedG_Reset(); }
};

// For tests of the game's own save system, which lives as long as the program and keeps what it learnt of the
// engine's save layer (the banner it had built, the device it found): the folder has no fault injected, while the
// layer is started once, on the first folder, and then stays as the program's start leaves it.
class tGameSaveFolder : public tSaveRootFolder
{
  public:
    explicit tGameSaveFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : tSaveRootFolder(parent)
    {
        if (!ZQSavedG_IsInitialised())
            ZQSavedG_Initialise(nullptr);
    }
};
