// The development build's screenshot service over the host link (Platform/HIO2/HIO2.h), run once a frame by the
// frame cycle after the frame is shown. A tool on the development computer sends mails of a command (bits 16 to 23)
// and a chunk number (bits 0 to 15); each is answered by writing to the link's shared memory from offset 0 and then
// echoing the mail:
//   1  nothing is written
//   2  chunk n of the display buffer the next frame goes to (it holds the frame before the one just shown):
//      8192 bytes from byte n x 8192 of its 640 x 480 YUV 4:2:2 picture (75 chunks)
//   3  chunk n of the embedded frame buffer as 640 x 480 RGB bytes, as it is after the frame's display copy: the
//      bytes from n x 8192, 8192 of them or the rest for the last (113 chunks; the last holds 4096)
//   4  the embedded buffer's width and height and the display buffer's width and height, big-endian 16-bit values
//      in a block of 32 bytes
// Other commands, and chunks past the picture (reported), get no answer. While a picture is being fetched the frame
// waits for the tool's next mail, and gives up after 3 seconds without one. The link is looked for every frame
// until it is found; when it goes away it is looked for again.
#pragma once

#include <cstdint>

constexpr uint32_t MSSCREENSHOT_CHUNK_SIZE = 8192;

// One step of the service: connects when not connected, else answers the waiting mails. pBufferXFB is the display
// buffer the next frame is copied into; the transfer buffer is claimed with fnAlloc and given back with fnFree.
void MSScreen_ScreenshotService(const void* pBufferXFB, void* (*fnAlloc)(unsigned long), void (*fnFree)(void*));
// The frame cycle's step: the service on the next display buffer, with MSScreen_Alloc and MSScreen_Free.
void MSScreen_HIOScreenshot();

// ---- Host only -------------------------------------------------------------------------------------------------
// The milliseconds the service's wait for the tool reads (null: ZQSys_GetTime), for tests.
void MSScreenHost_SetScreenshotClock(uint32_t (*fnClock)());
// Closes the service's link and forgets the connection (tests).
void MSScreenHost_ResetScreenshotService();
