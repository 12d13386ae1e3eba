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

class tSaveFolder
{
  public:
    // The folder is made in `parent`, the system's temporary folder by default.
    explicit tSaveFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "zqsave-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
        NANDHost_Reset();
        NANDHost_SetSaveRoot(m_Path.c_str());
        ZQSavedG_Reset();
        ZQSavedG_Initialise(nullptr);
    }
    ~tSaveFolder()
    {
        ZQSavedG_Reset();
        NANDHost_Reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tSaveFolder(const tSaveFolder&) = delete;
    tSaveFolder& operator=(const tSaveFolder&) = delete;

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

// A throw-away internal storage for tests of the game's own save system, which lives as long as the program and
// keeps what it learnt of the engine's save layer (the banner it had built, the device it found): a fresh temporary
// folder becomes the storage's save folder with no fault injected, while the layer is started once, on the first
// folder, and then stays as the program's start leaves it. Afterwards the storage has no folder again.
class tGameSaveFolder
{
  public:
    explicit tGameSaveFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "zqsave-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
        NANDHost_Reset();
        NANDHost_SetSaveRoot(m_Path.c_str());
        if (!ZQSavedG_IsInitialised())
            ZQSavedG_Initialise(nullptr);
    }
    ~tGameSaveFolder()
    {
        NANDHost_Reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tGameSaveFolder(const tGameSaveFolder&) = delete;
    tGameSaveFolder& operator=(const tGameSaveFolder&) = delete;

    std::string Get(const std::string& name) const
    {
        std::ifstream in(std::filesystem::path(m_Path) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(std::filesystem::path(m_Path) / name); }

  private:
    std::string m_Path;
};
