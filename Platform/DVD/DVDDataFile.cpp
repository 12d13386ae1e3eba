/*
 * Maps a disc name to a path under a root folder and reads the host file there, opening and
 * closing it on every call. Both the size and the read call go through HostPath, whose empty
 * result means a refused name and makes them fail. The root is resolved on first need and kept
 * under a mutex until it is set again.
 */
#include "Platform/DVD/DVDDataFile.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace
{
std::mutex s_Mutex;
std::string s_Root;
bool s_RootSet = false;

std::string CurrentRoot()
{
    // Returns a copy, so the caller can use the root after the lock is released.
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_RootSet)
    {
        const char* env = std::getenv("ZQ_DATA_ROOT");
        s_Root = (env && *env) ? env : "data/";
        s_RootSet = true;
    }
    return s_Root;
}

// The host path of a disc name, or an empty string when the name is refused.
std::string HostPath(const char* name)
{
    if (!name)
        return {};
    while (*name == '*' || *name == '/')
        ++name;
    const std::string relative(name);
    if (relative.empty())
        return {};
    size_t start = 0;
    // The comparison includes the end position so that a trailing separator yields an empty last
    // component: "a/" splits into "a" and "" and is refused.
    while (start <= relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos)
            return {};
        start = end + 1;
    }
    std::string root = CurrentRoot();
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root + relative;
}
} // namespace

long DVDDataFile_GetSize(const char* name)
{
    const std::string path = HostPath(name);
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<long>(info.st_size);
}

bool DVDDataFile_Read(const char* name, void* buffer, long offset, long count)
{
    const std::string path = HostPath(name);
    if (path.empty() || offset < 0 || count < 0 || (count > 0 && !buffer))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // Seeking past the end can succeed; the short read then gives false. A count of 0 reads
    // nothing but still needs a file that opens.
    bool ok = std::fseek(file, offset, SEEK_SET) == 0;
    if (ok && count > 0)
        ok = std::fread(buffer, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    std::fclose(file);
    return ok;
}

void DVDDataFile_SetRoot(const char* path)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (path)
    {
        s_Root = path;
        s_RootSet = true;
    }
    else
        s_RootSet = false;
}

const char* DVDDataFile_GetRoot()
{
    // Each thread has its own copy, so the returned pointer holds until the same thread calls this
    // again.
    static thread_local std::string s_Copy;
    s_Copy = CurrentRoot();
    return s_Copy.c_str();
}
