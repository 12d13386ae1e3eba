// Every name the link touches is fixed and opened relative to the link's folder without following links, so a link
// placed in the folder cannot lead a read or a write elsewhere.
#include "Platform/HIO2/HIO2.h"

#include "Platform/DVD/DVD.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr HIO2Handle kHandle = 0;
constexpr const char* kFolder = "hio2";
constexpr const char* kMailIn = "mail.in";
constexpr const char* kMailOut = "mail.out";
constexpr const char* kMailOutPart = "mail.out.part";
constexpr const char* kShared = "shared";

bool s_bInitialised = false;
int s_Folder = -1; // the open link's folder
bool s_bMailAnnounced = false;
HIO2ReceiveCallback s_fnReceive = nullptr;
HIO2DisconnectCallback s_fnDisconnect = nullptr;

// The link's folder under the output root, or -1 when there is none (or it is a link).
int OpenFolder()
{
    const int root = open(DVDHost_GetOutputRoot(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return -1;
    const int folder = openat(root, kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(root);
    return folder;
}

bool IsOpen(HIO2Handle handle)
{
    return handle == kHandle && s_Folder >= 0;
}

void CloseLink()
{
    if (s_Folder >= 0)
        close(s_Folder);
    s_Folder = -1;
    s_bMailAnnounced = false;
}

// The tool took the folder away (or a write to it failed, which only a vanished or broken folder makes happen):
// the handle closes and its owner hears of it.
void Lost()
{
    HIO2DisconnectCallback fnDisconnect = s_fnDisconnect;
    CloseLink();
    if (fnDisconnect)
        fnDisconnect(kHandle);
}

bool WriteAll(int fd, const void* data, size_t size, off_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = pwrite(fd, p, size, offset);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool ParseMail(const char* text, size_t length, uint32_t* mail)
{
    if (length < 8)
        return false;
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    const bool end =
        length == 8 || (length == 9 && text[8] == '\n') || (length == 10 && text[8] == '\r' && text[9] == '\n');
    if (!end)
        return false;
    *mail = value;
    return true;
}
} // namespace

bool HIO2Init()
{
    s_bInitialised = true;
    return true;
}

bool HIO2EnumDevices(HIO2EnumCallback callback)
{
    if (!s_bInitialised || callback == nullptr)
        return false;
    const int folder = OpenFolder();
    if (folder < 0)
        return true; // no device present
    close(folder);
    callback(HIO2_DEVICE_FOLDER);
    return true;
}

HIO2Handle HIO2Open(HIO2DeviceType type, HIO2ReceiveCallback receive, HIO2DisconnectCallback disconnect)
{
    if (!s_bInitialised || type != HIO2_DEVICE_FOLDER || s_Folder >= 0)
        return HIO2_INVALID_HANDLE_VALUE;
    s_Folder = OpenFolder();
    if (s_Folder < 0)
        return HIO2_INVALID_HANDLE_VALUE;
    s_fnReceive = receive;
    s_fnDisconnect = disconnect;
    s_bMailAnnounced = false;
    return kHandle;
}

bool HIO2Close(HIO2Handle handle)
{
    if (!IsOpen(handle))
        return false;
    CloseLink();
    return true;
}

bool HIO2ReadMailbox(HIO2Handle handle, uint32_t* mail)
{
    if (!IsOpen(handle))
        return false;
    const int fd = openat(s_Folder, kMailIn, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[16];
    const ssize_t length = read(fd, text, sizeof text);
    close(fd);
    // A mail that cannot be taken away (the tool made something else of that name) is not announced again.
    s_bMailAnnounced = unlinkat(s_Folder, kMailIn, 0) != 0;
    if (length < 0 || !ParseMail(text, static_cast<size_t>(length), mail))
    {
        OSReport("hio2: a mail that is not 8 hexadecimal digits was thrown away\n");
        return false;
    }
    return true;
}

bool HIO2WriteMailbox(HIO2Handle handle, uint32_t mail)
{
    if (!IsOpen(handle))
        return false;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%08X\n", static_cast<unsigned>(mail));
    const int fd = openat(s_Folder, kMailOutPart, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && WriteAll(fd, text, static_cast<size_t>(length), 0);
    if (fd >= 0)
        close(fd);
    // The tool sees the mail whole or not at all.
    if (!written || renameat(s_Folder, kMailOutPart, s_Folder, kMailOut) != 0)
    {
        Lost();
        return false;
    }
    return true;
}

bool HIO2Write(HIO2Handle handle, uint32_t offset, const void* data, uint32_t size)
{
    if (!IsOpen(handle) || data == nullptr || offset > HIO2_SHARED_MEMORY_SIZE ||
        size > HIO2_SHARED_MEMORY_SIZE - offset)
        return false;
    const int fd = openat(s_Folder, kShared, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && WriteAll(fd, data, size, static_cast<off_t>(offset));
    if (fd >= 0)
        close(fd);
    if (!written)
    {
        Lost();
        return false;
    }
    return true;
}

void HIO2Host_Poll()
{
    if (s_Folder < 0)
        return;
    struct stat st;
    if (fstat(s_Folder, &st) != 0 || st.st_nlink == 0)
    {
        Lost();
        return;
    }
    if (!s_bMailAnnounced && fstatat(s_Folder, kMailIn, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        s_bMailAnnounced = true;
        if (s_fnReceive)
            s_fnReceive(kHandle);
    }
}

void HIO2Host_Reset()
{
    CloseLink();
    s_fnReceive = nullptr;
    s_fnDisconnect = nullptr;
}
