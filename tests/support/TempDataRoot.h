// A throw-away disc data root for tests: files are written into a fresh temporary folder, which becomes the
// root that Platform/DVD reads from (indexed again after each write), and the folder is removed afterwards.
#pragma once

#include "Platform/DVD/DVD.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class tTempDataRoot
{
  public:
    tTempDataRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zqdata-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
        DVDHost_SetDataRoot(m_Path.c_str());
    }
    ~tTempDataRoot()
    {
        DVDHost_SetDataRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tTempDataRoot(const tTempDataRoot&) = delete;
    tTempDataRoot& operator=(const tTempDataRoot&) = delete;

    void Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = std::filesystem::path(m_Path) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        DVDHost_RescanDataRoot();
    }
    // The game's screen set and its first screen, the title, at their smallest, layouts whose roots draw nothing:
    // the programs do not start without them.
    void WriteFirstScreen() const
    {
        Write("Screens/main.xml", "<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/>"
                                  "<loadscreen Screen='startmenu'/></MenuLib>\n");
        Write("Screens/startmenu.xml", "<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/></MenuLib>\n");
    }
    const std::string& Path() const { return m_Path; }

  private:
    std::string m_Path;
};
