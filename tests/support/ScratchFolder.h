#pragma once
// A folder of a test's own under the system's temporary folder, removed with all it holds afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class tScratchFolder
{
  public:
    // pPrefix starts the folder's name, which is the run's own: the temporary folder is shared by every suite running
    // on the machine.
    explicit tScratchFolder(const char* pPrefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(pPrefix) + "-XXXXXX")).string();
        m_Path = mkdtemp(pattern.data());
    }
    ~tScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tScratchFolder(const tScratchFolder&) = delete;
    tScratchFolder& operator=(const tScratchFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    // The path of a file or folder in it.
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    // Writes the file (the folders on its path made), returns its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = *this / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(*this / name); }

  private:
    std::string m_Path;
};
