// The development build's screenshot service: a tool on the development computer asks over the host link for the
// display buffer or the embedded frame buffer, one chunk of 8192 bytes a mail, and each answer goes to the link's
// shared memory before the mail is echoed.
#include "ZQScreen/WII/MSScreenShot.h"

#include "Platform/GX/GX.h"
#include "Platform/HIO2/HIO2.h"
#include "Platform/OS/OSCache.h"
#include "Platform/VI/VI.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSys/ZQSys.h"

#include <chrono>
#include <thread>

namespace
{
// Serves one request per mail: the host link's callbacks only set flags, and the frame's step then
// reads the mailbox, decodes command and chunk, writes the data and echoes the mail. The handle,
// s_bConnected and s_bMailWaiting are shared between callbacks and the step. A first call
// connects, later calls answer. Once a picture is begun, CheckMail holds the frame until the last
// chunk, a timeout or a lost link.
HIO2Handle hiohandle = HIO2_INVALID_HANDLE_VALUE;
int32_t s_UsbType = -1;
bool s_bConnected = false;
bool s_bMailWaiting = false;
// Transfer buffer of one chunk, claimed by whichever command first needs it and released when
// CheckMail ends, so it never outlives one call.
unsigned char* s_pData = nullptr;
uint32_t (*s_fnShotClock)() = nullptr;

constexpr uint32_t s_ScreenEFBWidth = 640;
constexpr uint32_t s_ScreenEFBHeight = 480;
constexpr uint32_t s_ScreenEFBSize = s_ScreenEFBWidth * s_ScreenEFBHeight * 3;
constexpr uint32_t s_ScreenXFBWidth = 640;
constexpr uint32_t s_ScreenXFBHeight = 480;
constexpr uint32_t s_ScreenXFBSize = s_ScreenXFBWidth * s_ScreenXFBHeight * 2;
// Measured from the last mail answered, not from the start of the transfer, so a long picture may
// take longer in total.
constexpr uint32_t kTimeoutMs = 3000;

constexpr uint32_t CMD_ECHO = 1;
constexpr uint32_t CMD_XFB_CHUNK = 2;
constexpr uint32_t CMD_EFB_CHUNK = 3;
constexpr uint32_t CMD_SIZES = 4;

uint32_t ShotNow()
{
    return s_fnShotClock ? s_fnShotClock() : ZQSys_GetTime();
}

// Rounds up so that a partial last chunk counts: 921600 bytes give (921600 + 8191) / 8192 = 113,
// while 614400 divide exactly into 75.
uint32_t NumChunks(uint32_t Size)
{
    return (Size + MSSCREENSHOT_CHUNK_SIZE - 1) / MSSCREENSHOT_CHUNK_SIZE;
}

bool HostIOEnumCallback(HIO2DeviceType type)
{
    s_UsbType = type;
    return false; // the first device will do
}

void HostIOCallback(HIO2Handle)
{
    s_bMailWaiting = true;
}

void DisconnectIOCallback(HIO2Handle)
{
    s_bMailWaiting = true;
    // The handle is gone with the link: the service connects afresh when the tool comes back, and no write waits
    // on a link that cannot take it.
    hiohandle = HIO2_INVALID_HANDLE_VALUE;
    s_bConnected = false;
}

// A write to the link is repeated until the link takes it, for as long as the link is there.
bool WriteShared(const void* pData, uint32_t Size)
{
    // Ends only when the write succeeds or s_bConnected turns false, which DisconnectIOCallback
    // brings about.
    while (!HIO2Write(hiohandle, 0, pData, Size))
        if (!s_bConnected)
            return false;
    return true;
}

void Reply(uint32_t Mail)
{
    while (!HIO2WriteMailbox(hiohandle, Mail))
        if (!s_bConnected)
            return;
}

bool ConnectToUSB()
{
    static bool s_bHIOInitialised = false;
    // Initialisation is retried on later calls until it succeeds once, then not repeated.
    if (!s_bHIOInitialised)
        s_bHIOInitialised = HIO2Init();
    if (!s_bHIOInitialised)
        return false;
    // Reset first, so that a device found by an earlier search can't pass for one found now.
    s_UsbType = -1;
    if (!HIO2EnumDevices(HostIOEnumCallback) || s_UsbType < 0)
        return false;
    hiohandle = HIO2Open(static_cast<HIO2DeviceType>(s_UsbType), HostIOCallback, DisconnectIOCallback);
    if (hiohandle == HIO2_INVALID_HANDLE_VALUE)
        return false;
    uint32_t mail = 0;
    HIO2ReadMailbox(hiohandle, &mail); // whatever was left from before goes
    s_bMailWaiting = false;
    // Set last: every early return above leaves it false, and the next frame tries again.
    s_bConnected = true;
    ZQDebug_Printf("SCREENSHOT: USB connected\n");
    return true;
}

// Reads the pixel afresh for each byte, because a chunk can begin or end inside a pixel. Chunk 1
// starts at byte 8192: pixel 2730, remainder 2, so its first byte is the blue of column 170, row
// 4.
void CopyoutPortionEFB(unsigned char* image_buffer, unsigned long width, unsigned long startByte,
                       unsigned long totalBytes)
{
    for (unsigned long i = 0; i < totalBytes; ++i)
    {
        const unsigned long b = startByte + i;
        const unsigned long pixel = b / 3;
        uint32_t argb = 0;
        GXPeekARGB(static_cast<uint16_t>(pixel % width), static_cast<uint16_t>(pixel / width), &argb);
        // Shifts of 16, 8 and 0 pick red, green and blue; alpha is dropped.
        image_buffer[i] = static_cast<unsigned char>(argb >> (16 - 8 * (b % 3)));
    }
}

void WriteScreenshotPortionEFBtoUSB(unsigned long chunk, void* (*fnAlloc)(unsigned long))
{
    const unsigned long start = chunk * MSSCREENSHOT_CHUNK_SIZE;
    if (start >= s_ScreenEFBSize)
        return;
    // For chunk 112, start is 917504 and only 4096 bytes remain.
    const unsigned long bytes =
        s_ScreenEFBSize - start < MSSCREENSHOT_CHUNK_SIZE ? s_ScreenEFBSize - start : MSSCREENSHOT_CHUNK_SIZE;
    if (s_pData == nullptr)
        s_pData = static_cast<unsigned char*>(fnAlloc(MSSCREENSHOT_CHUNK_SIZE));
    if (s_pData == nullptr)
        return;
    CopyoutPortionEFB(s_pData, s_ScreenEFBWidth, start, bytes);
    DCFlushRange(s_pData, static_cast<uint32_t>(bytes));
    WriteShared(s_pData, static_cast<uint32_t>(bytes));
}

// Answers one mail and returns true only when the picture has further chunks, which tells
// CheckMail to keep waiting. Data is written before the echo, since the echo tells the tool that
// shared memory is ready.
bool GrabChunk(unsigned long mail, const void* pBufferXFB, void* (*fnAlloc)(unsigned long))
{
    // For example, 0x00030070 is command 3, chunk 112; the top eight bits are ignored.
    const uint32_t command = (mail >> 16) & 0xFF;
    const uint32_t chunk = mail & 0xFFFF;
    switch (command)
    {
    case CMD_ECHO:
        Reply(static_cast<uint32_t>(mail));
        return false;
    case CMD_XFB_CHUNK:
    case CMD_EFB_CHUNK:
    {
        // The chunk number comes from the tool: none past the picture is read.
        const uint32_t chunks = NumChunks(command == CMD_XFB_CHUNK ? s_ScreenXFBSize : s_ScreenEFBSize);
        if (chunk >= chunks)
        {
            ZQDebug_Printf("SCREENSHOT: chunk %u asked for, the picture has %u\n", static_cast<unsigned>(chunk),
                           static_cast<unsigned>(chunks));
            return false;
        }
        if (command == CMD_XFB_CHUNK)
        {
            if (pBufferXFB == nullptr)
                return false;
            // A full chunk is right even for the last one, as this picture is an exact multiple of
            // the chunk size.
            WriteShared(static_cast<const unsigned char*>(pBufferXFB) + chunk * MSSCREENSHOT_CHUNK_SIZE,
                        MSSCREENSHOT_CHUNK_SIZE);
        }
        else
        {
            WriteScreenshotPortionEFBtoUSB(chunk, fnAlloc);
            ZQDebug_Printf("SCREENSHOT: Shot taken\n");
        }
        Reply(static_cast<uint32_t>(mail));
        // Chunk 73 of 75 gives true, chunk 74 gives false and ends the wait.
        return chunk + 1 < chunks;
    }
    case CMD_SIZES:
    {
        // Four 16-bit values in the console's byte order, in a block of 32 bytes.
        if (s_pData == nullptr)
            s_pData = static_cast<unsigned char*>(fnAlloc(MSSCREENSHOT_CHUNK_SIZE));
        if (s_pData == nullptr)
            return false;
        const uint32_t values[4] = {s_ScreenEFBWidth, s_ScreenEFBHeight, s_ScreenXFBWidth, s_ScreenXFBHeight};
        for (int i = 0; i < 32; ++i)
            s_pData[i] = 0;
        for (int i = 0; i < 4; ++i)
        {
            // High byte first whatever the host's own order: 640 becomes 02 80, 480 becomes 01 E0.
            s_pData[2 * i] = static_cast<unsigned char>(values[i] >> 8);
            s_pData[2 * i + 1] = static_cast<unsigned char>(values[i]);
        }
        DCFlushRange(s_pData, 32);
        WriteShared(s_pData, 32);
        Reply(static_cast<uint32_t>(mail));
        return false;
    }
    default:
        return false;
    }
}

void CheckMail(const void* pBufferXFB, void* (*fnAlloc)(unsigned long), void (*fnFree)(void*))
{
    uint32_t lastMail = ShotNow();
    bool bXfbFilled = false;
    for (;;)
    {
        HIO2Host_Poll();
        if (!s_bConnected)
            break;
        uint32_t mail = 0;
        if (s_bMailWaiting && HIO2ReadMailbox(hiohandle, &mail))
        {
            // Cleared before the answer goes out, so a mail announced while answering sets it
            // again and isn't lost.
            s_bMailWaiting = false;
            // The display buffer's memory holds the picture from when it is asked for.
            if (((mail >> 16) & 0xFF) == CMD_XFB_CHUNK && !bXfbFilled)
            {
                // Done once per call, so all chunks fetched in this wait come from the same
                // picture.
                VIHost_FillFrameBuffer(const_cast<void*>(pBufferXFB));
                bXfbFilled = true;
            }
            const bool bMore = GrabChunk(mail, pBufferXFB, fnAlloc);
            // Taken after the answer, so time spent sending doesn't count against the tool.
            lastMail = ShotNow();
            ZQDebug_Printf("SCREENSHOT: Message received\n");
            if (!bMore)
                break;
            continue;
        }
        s_bMailWaiting = false;
        if (ZQSys_TimeDiff(lastMail, ShotNow()) >= kTimeoutMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (s_pData != nullptr)
        fnFree(s_pData);
    s_pData = nullptr;
}
} // namespace

void MSScreen_ScreenshotService(const void* pBufferXFB, void* (*fnAlloc)(unsigned long), void (*fnFree)(void*))
{
    if (!s_bConnected)
    {
        // Connecting uses up this frame's step; mails are answered from the next call on.
        ConnectToUSB();
        return;
    }
    HIO2Host_Poll();
    if (s_bConnected && s_bMailWaiting)
        CheckMail(pBufferXFB, fnAlloc, fnFree);
}

void MSScreen_HIOScreenshot()
{
    // The lambda only adapts the size type, unsigned long to uint32_t.
    MSScreen_ScreenshotService(
        g_WIIScreen.pCurrentXFB, [](unsigned long Size) { return MSScreen_Alloc(static_cast<uint32_t>(Size)); },
        MSScreen_Free);
}

void MSScreenHost_SetScreenshotClock(uint32_t (*fnClock)())
{
    s_fnShotClock = fnClock;
}

void MSScreenHost_ResetScreenshotService()
{
    if (hiohandle != HIO2_INVALID_HANDLE_VALUE)
        HIO2Close(hiohandle);
    hiohandle = HIO2_INVALID_HANDLE_VALUE;
    s_bConnected = false;
    s_bMailWaiting = false;
}
