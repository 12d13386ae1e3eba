// The disc's files: a case-blind index of the data root folder, built once on first use, and reads straight from
// the host files it lists.
#include "Platform/DVD/DVD.h"

#include "Platform/DVD/DVDNames.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One node of the indexed tree. Its position in s_Entries is the entry number callers hold, so
// entries are only appended while an index is being built.
struct tEntry
{
    std::string HostPath; // where the host keeps it (a link inside the root is followed to its target)
    std::string DiscPath; // the name as the host spells it, from the root
    std::string Name;     // the last component, as the host spells it
    bool bDir = false;
    const char* pRefusal = nullptr; // why the name is refused, or null
    // Entry numbers in byte order of the names, because IndexFolder adds them sorted.
    std::vector<int32_t> Children;
};

// Guards the root, the index and the turn counter. It is not recursive: functions ending in Locked
// expect it to be held, and the public calls that take it must not call each other while holding
// it.
std::mutex s_DataMutex;
std::string s_DataRoot;
bool s_DataRootSet = false;
bool s_Built = false;
uint32_t s_IndexTurn = 0; // counts index builds, so a folder listing notices a rebuilt index
std::vector<tEntry> s_Entries;
std::unordered_map<std::string, int32_t> s_ByKey; // case-blind disc path ("songs/list.csv"; "" is the root)
std::atomic<bool> s_bInitialised{false};
std::atomic<void (*)(int32_t, int32_t)> s_pReadObserver{nullptr};

// The environment is consulted only when no root is set, and the answer is then kept until
// DVDHost_SetDataRoot clears the flag.
const std::string& RootLocked()
{
    if (!s_DataRootSet)
    {
        const char* env = std::getenv("ZQ_DATA_ROOT");
        s_DataRoot = (env && *env) ? env : "data/";
        s_DataRootSet = true;
    }
    return s_DataRoot;
}

bool Inside(const fs::path& path, const fs::path& root)
{
    const std::string p = path.string(), r = root.string();
    // Comparing the prefix alone would let "/data2/x" pass for the root "/data"; the character
    // after the prefix must be a separator, unless the root itself ends in one. Both paths must be
    // canonical, since ".." is not resolved here.
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/'));
}

// Links a new entry to its parent and to the key map. The push can move the whole vector, so
// entries are addressed by number and no reference to one may be kept across this call. Refused
// entries are added too, so that a lookup can give the reason.
int32_t AddEntry(int32_t parent, const std::string& name, const std::string& hostPath, bool dir, const char* refusal)
{
    tEntry entry;
    entry.HostPath = hostPath;
    entry.DiscPath = s_Entries[static_cast<size_t>(parent)].DiscPath.empty()
                         ? name
                         : s_Entries[static_cast<size_t>(parent)].DiscPath + "/" + name;
    entry.Name = name;
    entry.bDir = dir;
    entry.pRefusal = refusal;
    s_Entries.push_back(std::move(entry));
    const int32_t index = static_cast<int32_t>(s_Entries.size() - 1);
    s_Entries[static_cast<size_t>(parent)].Children.push_back(index);
    s_ByKey.emplace(DVDNames::Fold(s_Entries[static_cast<size_t>(index)].DiscPath), index);
    return index;
}

// Adds the entries of one host folder, and of its folders below. `open` holds the real folders being walked, so a
// link back up the tree is not followed round and round.
void IndexFolder(int32_t folder, const fs::path& hostFolder, const fs::path& root, std::vector<fs::path>& open)
{
    std::error_code error;
    std::vector<std::string> names;
    // A folder that fails part way through listing still contributes the names read so far.
    for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // The host lists names in no fixed order. Sorting makes entry numbers repeatable and decides
    // which of two clashing names wins: "LIST.csv" comes before "list.csv" and is kept.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names)
    {
        const fs::path hostPath = hostFolder / name;
        const std::string discPath = s_Entries[static_cast<size_t>(folder)].DiscPath.empty()
                                         ? name
                                         : s_Entries[static_cast<size_t>(folder)].DiscPath + "/" + name;
        // A refused entry holds its key as well, so a later name differing only by case is skipped
        // even if it is an ordinary file.
        const auto clash = s_ByKey.find(DVDNames::Fold(discPath));
        if (clash != s_ByKey.end())
        {
            OSReport("Data root: '%s' and '%s' differ only by case; '%s' is used\n",
                     s_Entries[static_cast<size_t>(clash->second)].DiscPath.c_str(), discPath.c_str(),
                     s_Entries[static_cast<size_t>(clash->second)].DiscPath.c_str());
            continue;
        }

        fs::path target = hostPath;
        const fs::file_status own = fs::symlink_status(hostPath, error);
        if (error)
            continue;
        // A link is resolved fully before the check, so a chain of links is judged by where it
        // finally ends.
        if (fs::is_symlink(own))
        {
            target = fs::canonical(hostPath, error);
            if (error)
                continue; // a link to nothing names nothing
            if (!Inside(target, root))
            {
                AddEntry(folder, name, std::string(), false, "it is a symbolic link that leads outside the data root");
                continue;
            }
        }
        const fs::file_status status = fs::status(target, error);
        if (error)
            continue;
        if (fs::is_regular_file(status))
            AddEntry(folder, name, target.string(), false, nullptr);
        else if (fs::is_directory(status))
        {
            const fs::path real = fs::canonical(target, error);
            if (error)
                continue;
            // Only ancestors count. A link in "a" that points to "a" itself is refused, while a
            // link to a sibling folder is indexed again under its second name.
            if (std::find(open.begin(), open.end(), real) != open.end())
            {
                AddEntry(folder, name, std::string(), false, "it is a symbolic link to a folder that holds it");
                continue;
            }
            const int32_t child = AddEntry(folder, name, real.string(), true, nullptr);
            open.push_back(real);
            IndexFolder(child, real, root, open);
            // Taken off again so that the list holds just the path from the root to the current
            // folder; leaving it would refuse later links to a finished folder.
            open.pop_back();
        }
        // Pipes, sockets and devices are not disc files.
    }
}

void BuildLocked()
{
    if (s_Built)
        return;
    // Set before the root is checked, so an unusable root is reported once per build and then
    // behaves as an empty disc, instead of being retried on every lookup.
    s_Built = true;
    // Entry numbers from the previous index mean nothing after this. Files already open are
    // unaffected, as they hold their own descriptors.
    ++s_IndexTurn;
    s_Entries.clear();
    s_ByKey.clear();
    // The root must be entry 0 with an empty disc path: AddEntry then leaves out the leading
    // separator, and a name without components finds it by the empty key.
    s_Entries.push_back(tEntry{});
    s_Entries[0].bDir = true;
    s_ByKey.emplace(std::string(), 0);

    std::error_code error;
    const fs::path root = fs::canonical(RootLocked(), error);
    if (error || !fs::is_directory(root, error))
    {
        OSReport("Data root '%s' is not a folder: the disc is empty\n", RootLocked().c_str());
        return;
    }
    s_Entries[0].HostPath = root.string();
    std::vector<fs::path> open{root};
    IndexFolder(0, root, root, open);
}

// The entry of a name, or -1; refusals are reported.
int32_t LookUpLocked(const char* path)
{
    BuildLocked();
    std::vector<std::string> parts;
    if (const char* why = DVDNames::Split(path, parts))
    {
        OSReport("Disc name '%s' refused: %s\n", path ? path : "", why);
        return -1;
    }
    // Joins the folded components the way AddEntry forms its keys, so "Songs\List.CSV" becomes
    // "songs/list.csv". Both sides must fold alike or nothing is found.
    std::string key;
    for (const std::string& part : parts)
        key += (key.empty() ? "" : "/") + DVDNames::Fold(part);
    const auto found = s_ByKey.find(key);
    if (found == s_ByKey.end())
        return -1;
    const tEntry& entry = s_Entries[static_cast<size_t>(found->second)];
    // Only the refused name itself is reported. Names below a refused link were never indexed and
    // give a plain -1.
    if (entry.pRefusal)
    {
        OSReport("Disc name '%s' refused: %s\n", path, entry.pRefusal);
        return -1;
    }
    return found->second;
}

// Size and state are stored before the callback, which therefore sees a finished command. Nothing
// touches fileInfo afterwards, so the callback may close the file or start another read on it.
void Complete(DVDFileInfo* fileInfo, uint32_t transferred, DVDCallback callback)
{
    fileInfo->cb.transferredSize = transferred;
    fileInfo->cb.state = DVD_STATE_END;
    if (callback)
        callback(static_cast<int32_t>(transferred), fileInfo);
}
} // namespace

void DVDInit()
{
    s_bInitialised = true;
}

void DVDSetAutoFatalMessaging(bool enable)
{
    (void)enable; // the host drive has no fatal errors to show
}

int32_t DVDConvertPathToEntrynum(const char* path)
{
    std::lock_guard<std::mutex> lock(s_DataMutex);
    return LookUpLocked(path);
}

bool DVDFastOpen(int32_t entryNum, DVDFileInfo* fileInfo)
{
    if (!fileInfo)
        return false;
    // Marks the file closed first, so every failure below leaves a state that DVDClose and the
    // reads reject. A file still open in fileInfo must be closed beforehand, as its descriptor is
    // overwritten here.
    fileInfo->hostFile = -1;
    std::string hostPath, discPath;
    {
        // The paths are copied under the lock and the host file is opened without it, because
        // another thread may rebuild the index meanwhile.
        std::lock_guard<std::mutex> lock(s_DataMutex);
        BuildLocked();
        if (entryNum < 0 || static_cast<size_t>(entryNum) >= s_Entries.size())
            return false;
        const tEntry& entry = s_Entries[static_cast<size_t>(entryNum)];
        if (entry.bDir || entry.pRefusal)
            return false;
        hostPath = entry.HostPath;
        discPath = entry.DiscPath;
    }
    const int file = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        OSReport("Disc file '%s' cannot be opened: %s\n", discPath.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info;
    // The file may have changed since it was indexed, so the opened descriptor is checked, not the
    // name. Sizes above 2147483647 would not fit the signed 32-bit offsets of the read calls.
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX)
    {
        OSReport("Disc file '%s' refused: not a file of at most 2 GiB\n", discPath.c_str());
        close(file);
        return false;
    }
    fileInfo->hostFile = file;
    fileInfo->length = static_cast<uint32_t>(info.st_size);
    fileInfo->cb.state = DVD_STATE_END;
    fileInfo->cb.transferredSize = 0;
    return true;
}

bool DVDClose(DVDFileInfo* fileInfo)
{
    if (!fileInfo || fileInfo->hostFile < 0)
        return false;
    close(fileInfo->hostFile);
    // A second close then returns false and cannot close a descriptor the host has since given to
    // another file.
    fileInfo->hostFile = -1;
    return true;
}

bool DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, DVDCallback callback,
                      int32_t priority)
{
    (void)priority;
    if (!fileInfo || fileInfo->hostFile < 0 || !address || length < 0 || offset < 0)
        return false;
    if (reinterpret_cast<uintptr_t>(address) % 32 != 0 || length % 32 != 0 || offset % 4 != 0)
    {
        OSReport("Disc read refused: address %p, length %d and offset %d break the drive's alignment\n", address,
                 static_cast<int>(length), static_cast<int>(offset));
        return false;
    }
    // Loaded once into a local, so the pointer tested is the one called even if another thread
    // clears it. The observer gets the requested length, not the delivered one, and does not hear
    // of refused requests.
    if (auto observer = s_pReadObserver.load())
        observer(offset, length);
    uint32_t done = 0;
    while (done < static_cast<uint32_t>(length))
    {
        // Each read names its position, so the descriptor's own file position plays no part. For a
        // 100-byte file, 128 bytes from offset 64 deliver 36, and the next pass gets 0 and stops.
        const ssize_t got = pread(fileInfo->hostFile, static_cast<char*>(address) + done, length - done,
                                  static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the end of the file, or a host read error: the short count tells
        done += static_cast<uint32_t>(got);
    }
    // A host error part way also ends here and returns true, so a caller has to compare the
    // transferred size with what it asked for.
    Complete(fileInfo, done, callback);
    return true;
}

int32_t DVDGetTransferredSize(DVDFileInfo* fileInfo)
{
    return fileInfo ? static_cast<int32_t>(fileInfo->cb.transferredSize) : 0;
}

bool DVDSeekAsyncPrio(DVDFileInfo* fileInfo, int32_t offset, DVDCallback callback, int32_t priority)
{
    (void)priority;
    if (!fileInfo || fileInfo->hostFile < 0 || offset < 0)
        return false;
    // Resets the transferred size to 0. The offset is not compared with the file's length.
    Complete(fileInfo, 0, callback);
    return true;
}

bool DVDOpen(const char* path, DVDFileInfo* fileInfo)
{
    if (!fileInfo)
        return false;
    // Needed here as well, since a name that is not found never reaches DVDFastOpen.
    fileInfo->hostFile = -1;
    if (!path)
        return false;
    const int32_t entry = DVDConvertPathToEntrynum(path);
    return entry >= 0 && DVDFastOpen(entry, fileInfo);
}

int32_t DVDReadPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, int32_t priority)
{
    (void)priority;
    if (!fileInfo || fileInfo->hostFile < 0 || !address || length < 0 || offset < 0)
        return -1;
    if (auto observer = s_pReadObserver.load())
        observer(offset, length);
    int32_t done = 0;
    while (done < length)
    {
        const ssize_t got = pread(fileInfo->hostFile, static_cast<char*>(address) + done,
                                  static_cast<size_t>(length - done), static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        // Unlike the asynchronous read, an error discards the partial count and leaves the
        // transferred size of the previous read in place.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<int32_t>(got);
    }
    fileInfo->cb.transferredSize = static_cast<uint32_t>(done);
    fileInfo->cb.state = DVD_STATE_END;
    return done;
}

int32_t DVDSeekPrio(DVDFileInfo* fileInfo, int32_t offset, int32_t priority)
{
    (void)priority;
    if (!fileInfo || fileInfo->hostFile < 0 || offset < 0)
        return -1;
    return 0;
}

bool DVDOpenDir(const char* path, DVDDir* dir)
{
    if (!dir)
        return false;
    std::lock_guard<std::mutex> lock(s_DataMutex);
    const int32_t entry = LookUpLocked(path);
    if (entry < 0 || !s_Entries[static_cast<size_t>(entry)].bDir)
        return false;
    // Written only on success, so a failed call leaves dir as it was.
    dir->entryNum = entry;
    dir->location = 0;
    dir->indexTurn = s_IndexTurn;
    return true;
}

bool DVDReadDir(DVDDir* dir, DVDDirEntry* entry)
{
    if (!dir || !entry)
        return false;
    std::lock_guard<std::mutex> lock(s_DataMutex);
    // A dropped index ends the listing at once, even before it is rebuilt; after a rebuild the
    // turn no longer matches. A closed listing fails on its entry number of -1.
    if (!s_Built || dir->indexTurn != s_IndexTurn || dir->entryNum < 0 ||
        static_cast<size_t>(dir->entryNum) >= s_Entries.size())
        return false;
    const std::vector<int32_t>& children = s_Entries[static_cast<size_t>(dir->entryNum)].Children;
    while (dir->location >= 0 && static_cast<size_t>(dir->location) < children.size())
    {
        // The position moves on before the refusal check, so a refused entry is passed over once
        // and cannot stall the listing.
        const int32_t child = children[static_cast<size_t>(dir->location++)];
        const tEntry& found = s_Entries[static_cast<size_t>(child)];
        if (found.pRefusal)
            continue;
        entry->entryNum = child;
        entry->isDir = found.bDir;
        // Names longer than 255 bytes are cut to fit, while the entry number still identifies the
        // full one.
        std::snprintf(entry->name, sizeof entry->name, "%s", found.Name.c_str());
        return true;
    }
    return false;
}

bool DVDCloseDir(DVDDir* dir)
{
    if (dir)
        dir->entryNum = -1;
    return true;
}

void DVDHost_SetDataRoot(const char* path)
{
    std::lock_guard<std::mutex> lock(s_DataMutex);
    // A null path only clears the flag, and the default is worked out again on next use.
    s_DataRootSet = path != nullptr;
    if (path)
        s_DataRoot = path;
    // The old entries stay in memory until the next lookup or open rebuilds the index.
    s_Built = false;
}

const char* DVDHost_GetDataRoot()
{
    // The copy belongs to the calling thread and outlives the lock; the pointer holds until that
    // thread calls this again.
    static thread_local std::string s_Copy;
    std::lock_guard<std::mutex> lock(s_DataMutex);
    s_Copy = RootLocked();
    return s_Copy.c_str();
}

void DVDHost_RescanDataRoot()
{
    std::lock_guard<std::mutex> lock(s_DataMutex);
    // Keeps the root but makes entry numbers obtained earlier stale, so names have to be looked up
    // again.
    s_Built = false;
}

bool DVDHost_IsInitialised()
{
    return s_bInitialised;
}

void DVDHost_SetReadObserver(void (*observer)(int32_t offset, int32_t length))
{
    s_pReadObserver = observer;
}
