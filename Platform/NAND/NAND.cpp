// The storage calls over the host save folder: names, files, the directory, free space and the injected faults.
// The asynchronous forms queue these same operations on the worker (NANDWorker.cpp).
#include "Platform/NAND/NAND.h"

#include "Platform/DVD/DVD.h"
#include "Platform/NAND/NANDInternal.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
// An injected result waiting for a matching call. TakeFault uses the entry up and leaves it in the
// list when its count reaches 0, so a spent entry is skipped, and only NANDHost_Reset removes it.
struct tFault
{
    tNANDHostCall Call;
    int32_t Result;
    int32_t Count;    // -1: until reset
    std::string Name; // empty: any file
};

// Mutex guards every other field here. It is not recursive, so code that holds it must not call
// Root, TakeFault or Limits, which lock it themselves.
struct tHostState
{
    std::mutex Mutex;
    std::string SaveRoot;
    // Kept apart from SaveRoot so that the choice of root never depends on what the string holds.
    bool bRootSet = false;
    std::vector<tFault> Faults;
    // A negative figure means no limit is set: GetAvailableArea then asks the file system, and
    // Create and WriteAll skip their own check.
    int64_t FreeBlocks = -1;
    int64_t FreeEntries = -1;
};

// Never destroyed, so that the worker may still use it while the program ends.
tHostState& State()
{
    // The language lets one thread alone run this initialisation, so the game threads and the
    // worker may both make the first call.
    static tHostState* s_pState = new tHostState;
    return *s_pState;
}

// Returns a copy made under the lock, so a later change of root cannot alter a path already in
// use. Without a set root, an output root of "out" or "out/" gives "out/save", and an empty one
// gives the relative path "save".
std::string Root()
{
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (state.bRootSet)
        return state.SaveRoot;
    std::string root = DVDHost_GetOutputRoot();
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root + "save";
}

// The injected result of the next request of this kind on the named file (null: no file), or NAND_RESULT_OK.
int32_t TakeFault(tNANDHostCall call, const char* name)
{
    // The lock covers the search and the countdown together, so two threads cannot both use up a
    // fault that has one hit left.
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // The earliest injected match wins. With a read fault of count 1 followed by another of count
    // 2, the first read gets the first result, the next two get the second, and the fourth runs
    // normally. A call without a name matches only faults that name no file.
    for (tFault& fault : state.Faults)
        if ((fault.Call == NANDHOST_ANY || fault.Call == call) && fault.Count != 0 &&
            (fault.Name.empty() || (name && fault.Name == name)))
        {
            if (fault.Count > 0)
                --fault.Count;
            return fault.Result;
        }
    return NAND_RESULT_OK;
}

// Both figures are read under one lock, so a caller never mixes values from two
// NANDHost_SetFreeSpace calls.
void Limits(int64_t& rBlocks, int64_t& rEntries)
{
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    rBlocks = state.FreeBlocks;
    rEntries = state.FreeEntries;
}

// Takes the error as a value because errno may change with the next library call; callers that
// clean up first convert it before doing so.
int32_t FromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return NAND_RESULT_NOEXISTS;
    case EEXIST:
        return NAND_RESULT_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return NAND_RESULT_ACCESS;
    // No space, a spent quota and a file grown too large all reach the game as storage without
    // enough blocks.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return NAND_RESULT_MAXBLOCKS;
    case EIO:
        return NAND_RESULT_ECC_CRIT;
    case EMFILE:
    case ENFILE:
        return NAND_RESULT_MAXFD;
    case ENOMEM:
        return NAND_RESULT_ALLOC_FAILED;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return NAND_RESULT_INVALID;
    default:
        return NAND_RESULT_UNKNOWN;
    }
}

// Keeps each name inside the save folder: '/' is not accepted, so a name cannot lead into another
// folder. Refusing '~' also keeps the private copies out of reach of Open, Create, Delete and
// ReadDir.
bool ValidName(const char* name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    // "." and ".." consist of accepted characters, so the loop below would let them through.
    if (length == 0 || length > static_cast<size_t>(NAND_MAX_NAME) || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
    {
        const char c = *p;
        // The ranges are spelled out so that the outcome does not depend on the locale.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The private copy a file is written to: '~' is never part of a game name, so no game file can be called this.
std::string CopyName(const char* name)
{
    // "data.bin" becomes "~data.bin.new". The name is the same each time, so a copy left by an
    // interrupted run is truncated by the next open for writing instead of piling up.
    return std::string("~") + name + ".new";
}

// The save folder, opened for the calls relative to it; a negative NAND result when it cannot be opened.
class tFolder
{
  public:
    // errno has to be read straight after open. That works because m_Fd is declared before
    // m_Error, and members are initialised in the order of declaration.
    tFolder() : m_Fd(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_Error(m_Fd < 0 ? errno : 0) {}
    ~tFolder()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    // A copied object would close the same descriptor a second time, perhaps after it had been
    // given to another file.
    tFolder(const tFolder&) = delete;
    tFolder& operator=(const tFolder&) = delete;

    // Negative when the folder could not be opened, so check Result() before passing it to a call.
    int Fd() const { return m_Fd; }
    // The folder missing altogether is a storage that does not work, not a missing file.
    int32_t Result() const
    {
        if (m_Fd >= 0)
            return NAND_RESULT_OK;
        return m_Error == ENOENT || m_Error == ENOTDIR ? NAND_RESULT_CORRUPT : FromErrno(m_Error);
    }
    // Puts the folder's entries (a new, renamed or removed name) on the disk.
    int32_t Flush() const { return fsync(m_Fd) == 0 ? NAND_RESULT_OK : FromErrno(errno); }

  private:
    int m_Fd;
    int m_Error;
};

// Links are not followed, so a link counts as no file even if it points to one. A name that cannot
// be examined counts as no file too.
bool IsFile(int folder, const char* name)
{
    struct stat info;
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Opens a plain file of the folder without following links, and without waiting on anything that is not a file.
int OpenFile(int folder, const char* name, int flags, int& rError)
{
    // O_NONBLOCK matters for a named pipe, where a plain open for reading would wait for a writer.
    // The mode argument counts only if the flags ask for creation.
    const int fd = openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        // With O_NOFOLLOW, ELOOP is how open reports that the name is a link.
        rError = errno == ELOOP ? EINVAL : errno;
        return -1;
    }
    struct stat info;
    // Examines the opened descriptor, not the name, so the answer is about the very object that
    // will be read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        rError = EINVAL;
        return -1;
    }
    // The flag was needed only while the kind of file was unknown; the caller gets an ordinary
    // blocking descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Rounds up: 0 bytes take 0 blocks, 1 byte takes 1, exactly NAND_BLOCK_SIZE takes 1, and one byte
// more takes 2.
int64_t BlocksFor(int64_t bytes)
{
    return (bytes + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE;
}

// Open sets fd to -1 before it can fail and Close sets it again, so a file that failed to open or
// was already closed is refused here.
bool ValidFile(const NANDFileInfo* info)
{
    return info && info->fd >= 0;
}

int32_t WriteAll(NANDFileInfo* info, const void* buffer, uint32_t length);
} // namespace

// ---- The operations --------------------------------------------------------------------------------------------

int32_t NANDImpl::Create(const char* path)
{
    // The fault comes before the name check, so an injected result is returned even for a name
    // that would be refused.
    if (const int32_t fault = TakeFault(NANDHOST_CREATE, path))
        return fault;
    if (!ValidName(path))
        return NAND_RESULT_INVALID;
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        return folder.Result();
    struct stat info;
    // Comes before the entry limit, so an existing name gives NAND_RESULT_EXISTS even when no
    // entries are free. A folder or a link of that name counts as well.
    if (fstatat(folder.Fd(), path, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return NAND_RESULT_EXISTS;
    int64_t blocks = 0, entries = 0;
    Limits(blocks, entries);
    // Only a limit of exactly 0 refuses. Creating a file does not lower the figure that was set.
    if (entries == 0)
        return NAND_RESULT_MAXFILES;
    // O_EXCL makes the call fail if the name has appeared since the check above.
    const int fd = openat(folder.Fd(), path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return FromErrno(errno);
    close(fd);
    return folder.Flush();
}

// Opens an existing file and never creates one. Reading uses the file itself; writing works on a
// private copy that Close renames over the original, so the original stays whole until then.
int32_t NANDImpl::Open(const char* path, NANDFileInfo* info, uint8_t accType)
{
    if (!info)
        return NAND_RESULT_INVALID;
    // Set before anything can fail, so that Close on a file that did not open returns
    // NAND_RESULT_INVALID and leaves other descriptors alone.
    info->fd = -1;
    info->replaceOnClose = false;
    info->writeError = NAND_RESULT_OK;
    info->openLength = 0;
    info->name[0] = '\0';
    if (const int32_t fault = TakeFault(NANDHOST_OPEN, path))
        return fault;
    if (!ValidName(path) || accType < NAND_ACCESS_READ || accType > NAND_ACCESS_RW)
        return NAND_RESULT_INVALID;
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        return folder.Result();
    int error = 0;
    // Read-only for every access type, since the original is only read here, even when the caller
    // is going to write.
    const int file = OpenFile(folder.Fd(), path, O_RDONLY, error);
    if (file < 0)
        return FromErrno(error);
    if (accType == NAND_ACCESS_READ)
    {
        info->fd = file;
    }
    else
    {
        // The copy starts as the file, so that writes land as they would in place.
        const std::string copyName = CopyName(path);
        // O_RDWR lets a read-write caller read back from the copy, and O_TRUNC clears a leftover
        // one.
        const int copy =
            openat(folder.Fd(), copyName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (copy < 0)
        {
            const int32_t result = FromErrno(errno);
            close(file);
            return result;
        }
        char buffer[65536];
        for (;;)
        {
            const ssize_t got = read(file, buffer, sizeof buffer);
            if (got == 0)
                break;
            // A failed read sets put to -1, which skips the writing loop and brings both kinds of
            // failure to the same clean-up with errno untouched.
            ssize_t put = got < 0 ? -1 : 0;
            // write may take less than it is given: of 65536 bytes it may accept 40000, and the
            // next pass then offers the remaining 25536.
            while (put >= 0 && put < got)
            {
                const ssize_t n = write(copy, buffer + put, static_cast<size_t>(got - put));
                put = n < 0 ? -1 : put + n;
            }
            if (got < 0 || put < 0)
            {
                // Converted first, because close and unlinkat may overwrite errno.
                const int32_t result = FromErrno(errno);
                close(file);
                close(copy);
                unlinkat(folder.Fd(), copyName.c_str(), 0);
                return result;
            }
        }
        struct stat stats;
        // The starting size, which WriteAll uses to charge only for growth.
        info->openLength = fstat(copy, &stats) == 0 ? static_cast<uint32_t>(stats.st_size) : 0;
        close(file);
        // Copying left the position at the end, while the caller expects to start at byte 0.
        lseek(copy, 0, SEEK_SET);
        info->fd = copy;
        info->replaceOnClose = true;
    }
    info->accType = accType;
    // Close needs the name to find the copy and rename it, and the later calls use it to match
    // injected faults.
    std::snprintf(info->name, sizeof info->name, "%s", path);
    return NAND_RESULT_OK;
}

// Ends the use of the file whatever the result. For a file opened for writing, this is where the
// changes take effect or are dropped as a whole.
int32_t NANDImpl::Close(NANDFileInfo* info)
{
    if (!ValidFile(info))
        return NAND_RESULT_INVALID;
    const int fd = info->fd;
    const bool replace = info->replaceOnClose;
    // Cleared before any step can fail, so a second Close is refused instead of closing a
    // descriptor that may by then belong to another file.
    info->fd = -1;
    info->replaceOnClose = false;
    if (!replace)
    {
        // The injected result is only reported; the descriptor is still closed.
        const int32_t fault = TakeFault(NANDHOST_CLOSE, info->name);
        close(fd);
        return fault;
    }
    // The folder is opened again through Root(), so the save root must not change between opening
    // a file for writing and closing it.
    tFolder folder;
    const std::string copyName = CopyName(info->name);
    // An earlier write failure comes first. It decides the result and leaves an injected close
    // fault unspent for a later call.
    int32_t result = info->writeError;
    if (result == NAND_RESULT_OK)
        result = TakeFault(NANDHOST_CLOSE, info->name);
    if (result == NAND_RESULT_OK)
        result = folder.Result();
    // The contents must reach the disk before the rename. Otherwise a power loss could leave the
    // game's name on a file whose data was never stored.
    if (result == NAND_RESULT_OK && fsync(fd) != 0)
        result = FromErrno(errno);
    // Closes in every case, but its error counts only if nothing failed earlier.
    if (close(fd) != 0 && result == NAND_RESULT_OK)
        result = FromErrno(errno);
    // The rename replaces the old file in one step, so anyone opening the name finds either the
    // complete old contents or the complete new ones.
    if (result == NAND_RESULT_OK && renameat(folder.Fd(), copyName.c_str(), folder.Fd(), info->name) != 0)
        result = FromErrno(errno);
    if (result != NAND_RESULT_OK)
    {
        // The file keeps what it held before it was opened.
        if (folder.Fd() >= 0)
            unlinkat(folder.Fd(), copyName.c_str(), 0);
        return result;
    }
    return folder.Flush();
}

int32_t NANDImpl::Read(NANDFileInfo* info, void* buffer, uint32_t length)
{
    if (const int32_t fault = TakeFault(NANDHOST_READ, info ? info->name : nullptr))
        return fault;
    // Lengths above INT32_MAX are refused because the count is returned as int32_t, where negative
    // values mean errors. A null buffer is accepted for a length of 0.
    if (!ValidFile(info) || (!buffer && length) || length > INT32_MAX)
        return NAND_RESULT_INVALID;
    if (!(info->accType & NAND_ACCESS_READ))
        return NAND_RESULT_ACCESS;
    uint32_t done = 0;
    // Repeats after short reads and stops at the end of the file: asking for 100 bytes with 30
    // left returns 30, and the next call returns 0.
    while (done < length)
    {
        const ssize_t got = read(info->fd, static_cast<char*>(buffer) + done, length - done);
        if (got < 0)
            return FromErrno(errno);
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

// Refused arguments or access return without touching writeError, so they do not spoil the file. A
// failure inside WriteAll does, and Close then discards the copy.
int32_t NANDImpl::Write(NANDFileInfo* info, const void* buffer, uint32_t length)
{
    if (!ValidFile(info) || (!buffer && length) || length > INT32_MAX)
        return NAND_RESULT_INVALID;
    if (!(info->accType & NAND_ACCESS_WRITE))
        return NAND_RESULT_ACCESS;
    // A file left part written is never put in place of the old one.
    const int32_t result = WriteAll(info, buffer, length);
    // Keeps the first failure. Later writes may succeed, but Close still reports this one.
    if (result < 0 && info->writeError == NAND_RESULT_OK)
        info->writeError = result;
    return result;
}

namespace
{
// Takes the injected fault here, not in Write, so that it passes through the same bookkeeping as a
// real failure and also stops Close from replacing the file.
int32_t WriteAll(NANDFileInfo* info, const void* buffer, uint32_t length)
{
    if (const int32_t fault = TakeFault(NANDHOST_WRITE, info->name))
        return fault;
    int64_t freeBlocks = 0, freeEntries = 0;
    Limits(freeBlocks, freeEntries);
    if (freeBlocks >= 0)
    {
        struct stat stats;
        // Moving by 0 from the current place only asks for the position.
        const off_t position = lseek(info->fd, 0, SEEK_CUR);
        if (position < 0 || fstat(info->fd, &stats) != 0)
            return FromErrno(errno);
        // The blocks the file will take beyond those it took when opened.
        const int64_t end = std::max<int64_t>(static_cast<int64_t>(position) + length, stats.st_size);
        // Suppose the file took 2 blocks when opened and 1 is free. A write that ends in the third
        // block passes (3 - 2 = 1), while one that ends in the fourth is refused (4 - 2 = 2).
        // Overwriting within the first two passes even with 0 free.
        if (BlocksFor(end) - BlocksFor(info->openLength) > freeBlocks)
            return NAND_RESULT_MAXBLOCKS;
    }
    uint32_t done = 0;
    while (done < length)
    {
        const ssize_t put = write(info->fd, static_cast<const char*>(buffer) + done, length - done);
        if (put < 0)
            return FromErrno(errno);
        done += static_cast<uint32_t>(put);
    }
    return static_cast<int32_t>(done);
}
} // namespace

// Returns the new position counted from the start of the file, whichever origin was given. A
// position past the end is allowed; a later write there leaves a gap that reads as zeros.
int32_t NANDImpl::Seek(NANDFileInfo* info, int32_t offset, int32_t whence)
{
    if (const int32_t fault = TakeFault(NANDHOST_SEEK, info ? info->name : nullptr))
        return fault;
    if (!ValidFile(info) || whence < NAND_SEEK_SET || whence > NAND_SEEK_END)
        return NAND_RESULT_INVALID;
    const int hostWhence = whence == NAND_SEEK_SET ? SEEK_SET : whence == NAND_SEEK_CUR ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(info->fd, offset, hostWhence);
    if (position < 0)
        return FromErrno(errno);
    return position > INT32_MAX ? NAND_RESULT_INVALID : static_cast<int32_t>(position);
}

int32_t NANDImpl::Tell(NANDFileInfo* info)
{
    // Shares its kind of fault with Seek, so a seek fault of count 1 may be used up by a Tell.
    if (const int32_t fault = TakeFault(NANDHOST_SEEK, info ? info->name : nullptr))
        return fault;
    if (!ValidFile(info))
        return NAND_RESULT_INVALID;
    const off_t position = lseek(info->fd, 0, SEEK_CUR);
    if (position < 0)
        return FromErrno(errno);
    return position > INT32_MAX ? NAND_RESULT_INVALID : static_cast<int32_t>(position);
}

// For a file opened for writing this measures the private copy, so it includes writes that Close
// has not yet put in place.
int32_t NANDImpl::GetLength(NANDFileInfo* info, uint32_t* length)
{
    if (const int32_t fault = TakeFault(NANDHOST_LENGTH, info ? info->name : nullptr))
        return fault;
    if (!ValidFile(info) || !length)
        return NAND_RESULT_INVALID;
    struct stat stats;
    if (fstat(info->fd, &stats) != 0)
        return FromErrno(errno);
    if (stats.st_size > UINT32_MAX)
        return NAND_RESULT_INVALID;
    *length = static_cast<uint32_t>(stats.st_size);
    return NAND_RESULT_OK;
}

int32_t NANDImpl::Delete(const char* path)
{
    if (const int32_t fault = TakeFault(NANDHOST_DELETE, path))
        return fault;
    if (!ValidName(path))
        return NAND_RESULT_INVALID;
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        return folder.Result();
    // Folders and links are reported as missing, in line with ReadDir, which does not list them.
    if (!IsFile(folder.Fd(), path))
        return NAND_RESULT_NOEXISTS;
    if (unlinkat(folder.Fd(), path, 0) != 0)
        return FromErrno(errno);
    return folder.Flush();
}

// With a null nameList it only stores the number of files. Otherwise *num goes in as the most
// names wanted and comes out as the number written, so the buffer must have room for that many
// names with their terminators.
int32_t NANDImpl::ReadDir(const char* path, char* nameList, uint32_t* num)
{
    if (const int32_t fault = TakeFault(NANDHOST_READDIR, nullptr))
        return fault;
    // Storage is one flat folder, so only its two spellings are accepted.
    if (!path || !num || (std::strcmp(path, ".") != 0 && std::strcmp(path, NAND_GAME_DIR) != 0))
        return NAND_RESULT_INVALID;
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        return folder.Result();
    // closedir closes the descriptor it was given, and folder closes its own later, so the listing
    // needs a duplicate.
    const int listing = dup(folder.Fd());
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir)
    {
        const int32_t result = FromErrno(errno);
        if (listing >= 0)
            close(listing);
        return result;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (ValidName(entry->d_name) && IsFile(folder.Fd(), entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir promises no order; sorting keeps the list the same from call to call.
    std::sort(names.begin(), names.end());
    if (!nameList)
    {
        *num = static_cast<uint32_t>(std::min<size_t>(names.size(), UINT32_MAX));
        return NAND_RESULT_OK;
    }
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(names.size(), *num));
    char* out = nameList;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Names are packed one after another, each with its terminator: "a.bin" and "b" fill 6 + 2
        // = 8 bytes.
        std::memcpy(out, names[i].c_str(), names[i].size() + 1);
        out += names[i].size() + 1;
    }
    *num = count;
    return NAND_RESULT_OK;
}

// Figures set by NANDHost_SetFreeSpace take precedence one by one, so one may be set while the
// other comes from the file system. Results too large for uint32_t are capped at its maximum.
int32_t NANDImpl::GetAvailableArea(uint32_t* freeBlocks, uint32_t* freeEntries)
{
    if (const int32_t fault = TakeFault(NANDHOST_AREA, nullptr))
        return fault;
    if (!freeBlocks || !freeEntries)
        return NAND_RESULT_INVALID;
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        return folder.Result();
    int64_t blocks = 0, entries = 0;
    Limits(blocks, entries);
    if (blocks < 0 || entries < 0)
    {
        struct statvfs stats;
        if (fstatvfs(folder.Fd(), &stats) != 0)
            return FromErrno(errno);
        // f_bavail counts units of f_frsize bytes: 1000 units of 4096 are 4096000 bytes, which are
        // then divided by NAND_BLOCK_SIZE with any partial block dropped.
        if (blocks < 0)
            blocks = static_cast<int64_t>(static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize / NAND_BLOCK_SIZE);
        // A file system that keeps no count of its entries reports none free; it can still make files.
        if (entries < 0)
            entries = stats.f_files == 0 ? INT32_MAX : static_cast<int64_t>(stats.f_favail);
    }
    *freeBlocks = static_cast<uint32_t>(std::min<int64_t>(blocks, UINT32_MAX));
    *freeEntries = static_cast<uint32_t>(std::min<int64_t>(entries, UINT32_MAX));
    return NAND_RESULT_OK;
}

// ---- Set-up and the synchronous calls --------------------------------------------------------------------------

int32_t NANDInit()
{
    // Fetched once, so the folder that is created and the one named in the message are the same.
    const std::string root = Root();
    std::error_code error;
    std::filesystem::create_directories(root, error);
    tFolder folder;
    if (folder.Result() != NAND_RESULT_OK)
        OSReport("NAND: the save folder '%s' cannot be used: %s\n", root.c_str(),
                 std::strerror(error ? error.value() : EACCES));
    // Success depends on whether the folder opens, not on whether it had to be created.
    return folder.Result();
}

// The size in the parameter is not enforced by the language; the caller must supply 64 characters.
int32_t NANDGetCurrentDir(char path[64])
{
    if (!path)
        return NAND_RESULT_INVALID;
    std::snprintf(path, 64, "%s", NAND_GAME_DIR);
    return NAND_RESULT_OK;
}

void NANDInitBanner(NANDBanner* banner, uint32_t flag, const uint16_t* title, const uint16_t* comment)
{
    if (!banner)
        return;
    // Clearing first means that short or null texts end in zeros without further work.
    std::memset(banner, 0, sizeof *banner);
    const uint32_t words[2] = {NAND_BANNER_SIGNATURE, flag};
    // Stores each word with its highest byte first, whatever the host's byte order: 0x12345678
    // becomes 12 34 56 78 through shifts of 24, 16, 8 and 0.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            (w == 0 ? banner->signature : banner->flag)[i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
    const uint16_t* lines[2] = {title, comment};
    // Copies up to 32 units a line, high byte first, so 0x3042 is stored as 30 42. A text of 32
    // units or more fills its line and leaves no terminator.
    for (int line = 0; line < 2; ++line)
        for (int i = 0; lines[line] && i < 32 && lines[line][i] != 0; ++i)
        {
            banner->comment[line][2 * i] = static_cast<uint8_t>(lines[line][i] >> 8);
            banner->comment[line][2 * i + 1] = static_cast<uint8_t>(lines[line][i]);
        }
}

// The last two arguments are accepted but have no effect on the host file.
int32_t NANDCreate(const char* path, uint8_t, uint8_t)
{
    return NANDImpl::Create(path);
}

int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t accType)
{
    return NANDImpl::Open(path, info, accType);
}

// Its result must be checked after writing, since the new contents replace the old file only here.
int32_t NANDClose(NANDFileInfo* info)
{
    return NANDImpl::Close(info);
}

int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length)
{
    return NANDImpl::Read(info, buffer, length);
}

int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length)
{
    return NANDImpl::Write(info, buffer, length);
}

int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length)
{
    return NANDImpl::GetLength(info, length);
}

int32_t NANDDelete(const char* path)
{
    return NANDImpl::Delete(path);
}

// ---- Host only -------------------------------------------------------------------------------------------------

void NANDHost_SetSaveRoot(const char* path)
{
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // A null path goes back to the folder under the output root. The folder is not created here;
    // NANDInit does that.
    state.bRootSet = path != nullptr;
    state.SaveRoot = path ? path : "";
}

const char* NANDHost_GetSaveRoot()
{
    // Each thread has its own copy, so the returned pointer stays good until the same thread calls
    // again.
    static thread_local std::string s_Copy;
    s_Copy = Root();
    return s_Copy.c_str();
}

void NANDHost_InjectFault(tNANDHostCall call, int32_t result, int32_t count, const char* name)
{
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // Added at the end, so faults injected earlier are used first. A null name matches any file,
    // and a count of 0 never takes effect.
    state.Faults.push_back({call, result, count, name ? name : ""});
}

// Fixed figures: writing, creating and deleting do not change them, so a test that wants them to
// shrink must set them again.
void NANDHost_SetFreeSpace(int64_t freeBlocks, int64_t freeEntries)
{
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.FreeBlocks = freeBlocks;
    state.FreeEntries = freeEntries;
}

void NANDHost_Reset()
{
    // Must come before the lock. Queued operations take the same mutex, so waiting while holding
    // it could block for ever; waiting first also lets them finish under the settings they were
    // queued with.
    NANDHost_WaitIdle();
    tHostState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Faults.clear();
    state.FreeBlocks = -1;
    state.FreeEntries = -1;
    state.bRootSet = false;
    state.SaveRoot.clear();
}
