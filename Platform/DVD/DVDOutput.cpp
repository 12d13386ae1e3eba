// The output root: every file the program writes goes below this one folder. Each folder on the way is opened
// relative to the one before without following links, so no name and no link placed in the tree can lead a write
// elsewhere.
#include "Platform/DVD/DVD.h"

#include "Platform/DVD/DVDNames.h"
#include "Platform/OS/OS.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex s_OutputMutex;
std::string s_OutputRoot;
bool s_OutputRootSet = false;

std::string Root()
{
    std::lock_guard<std::mutex> lock(s_OutputMutex);
    if (!s_OutputRootSet)
    {
        const char* env = std::getenv("ZQ_OUTPUT_ROOT");
        s_OutputRoot = (env && *env) ? env : "out/";
        s_OutputRootSet = true;
    }
    return s_OutputRoot;
}

// The open() flags of a C stream mode, or -1 for a mode this layer does not write with.
int OpenFlags(const char* mode)
{
    if (!mode)
        return -1;
    const bool plus = std::strchr(mode, '+') != nullptr;
    const int access = plus ? O_RDWR : O_WRONLY;
    switch (mode[0])
    {
    case 'w':
        return access | O_CREAT | O_TRUNC;
    case 'a':
        return access | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

std::FILE* Refuse(const char* name, const char* why)
{
    OSReport("Output file '%s' refused: %s\n", name ? name : "", why);
    return nullptr;
}
} // namespace

void DVDHost_SetOutputRoot(const char* path)
{
    std::lock_guard<std::mutex> lock(s_OutputMutex);
    s_OutputRootSet = path != nullptr;
    if (path)
        s_OutputRoot = path;
}

const char* DVDHost_GetOutputRoot()
{
    static thread_local std::string s_Copy;
    s_Copy = Root();
    return s_Copy.c_str();
}

std::FILE* DVDHost_OpenOutputFile(const char* name, const char* mode)
{
    const int flags = OpenFlags(mode);
    if (flags < 0)
        return Refuse(name, "not a mode for writing");
    std::vector<std::string> parts;
    if (const char* why = DVDNames::Split(name, parts))
        return Refuse(name, why);
    if (parts.empty())
        return Refuse(name, "it names no file");

    const std::string root = Root();
    std::error_code error;
    std::filesystem::create_directories(root, error);
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Refuse(name, ("the output root '" + root + "' cannot be made: " + std::strerror(errno)).c_str());

    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        if (mkdirat(folder, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
        {
            const int cause = errno;
            close(folder);
            return Refuse(name, (std::string("a folder cannot be made: ") + std::strerror(cause)).c_str());
        }
        const int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        if (next < 0)
            return Refuse(name, ("'" + parts[i] + "' is a symbolic link or not a folder").c_str());
        folder = next;
    }
    // Non-blocking only while it is opened, so a pipe placed under the name cannot hold the program up.
    const int file = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int cause = errno;
    close(folder);
    if (file < 0)
        return Refuse(name, cause == ELOOP ? "it is a symbolic link" : std::strerror(cause));
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(file);
        return Refuse(name, "it is not a plain file");
    }
    fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(file, mode);
    if (!stream)
        close(file);
    return stream;
}

bool DVDHost_OutputFileExists(const char* name)
{
    std::vector<std::string> parts;
    if (DVDNames::Split(name, parts) || parts.empty())
        return false;
    int folder = open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i)
    {
        const int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0)
        return false;
    struct stat info;
    const bool bExists = fstatat(folder, parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    close(folder);
    return bExists;
}
