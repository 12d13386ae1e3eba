// The development computer's host link: a 32-bit mail word each way and a block of memory shared with a tool on
// the host, through which the development build serves screenshots.
//
// Here the link is the folder "hio2" under the output root, which the tool makes (and removes when it is done):
//   hio2/mail.in    a mail for the program: 8 hexadecimal digits (a line end may follow); the tool writes it under
//                   another name and renames it, so that it appears whole. Reading the mailbox takes it away.
//   hio2/mail.out   the program's mail to the tool, in the same form, made whole the same way; the tool takes it
//                   away once read.
//   hio2/shared     the shared memory: what the program wrote with HIO2Write, at the offsets it wrote them.
// A mail that is not 8 hexadecimal digits is reported and thrown away. The link raises its callbacks from
// HIO2Host_Poll (the console's link raises them as mail arrives): the receive callback when a mail is waiting, the
// disconnect callback when the folder has gone, which also closes the handle. Main thread only.
#pragma once

#include <cstdint>

using HIO2Handle = int32_t;
constexpr HIO2Handle HIO2_INVALID_HANDLE_VALUE = -1;

// The kinds of link device. The folder is the only one here.
enum HIO2DeviceType : int32_t
{
    HIO2_DEVICE_INVALID = -1,
    HIO2_DEVICE_FOLDER = 0,
};

// Returns true to go on to the next device.
using HIO2EnumCallback = bool (*)(HIO2DeviceType type);
using HIO2ReceiveCallback = void (*)(HIO2Handle handle);
using HIO2DisconnectCallback = void (*)(HIO2Handle handle);

constexpr uint32_t HIO2_SHARED_MEMORY_SIZE = 0x10000;

bool HIO2Init();
// Calls the callback with each device present; false when the library is not initialised.
bool HIO2EnumDevices(HIO2EnumCallback callback);
// Opens the device (one handle at a time); the invalid value when it is not present or already open.
HIO2Handle HIO2Open(HIO2DeviceType type, HIO2ReceiveCallback receive, HIO2DisconnectCallback disconnect);
bool HIO2Close(HIO2Handle handle);
// Takes the waiting mail; false when there is none (or the handle is not open).
bool HIO2ReadMailbox(HIO2Handle handle, uint32_t* mail);
// Sends a mail; false when it could not be written.
bool HIO2WriteMailbox(HIO2Handle handle, uint32_t mail);
// Writes into the shared memory at the offset; false when the range lies outside it or it could not be written.
bool HIO2Write(HIO2Handle handle, uint32_t offset, const void* data, uint32_t size);

// ---- Host only -------------------------------------------------------------------------------------------------
// Raises the open handle's callbacks for what has happened since the last poll.
void HIO2Host_Poll();
// Closes the link without telling its owner (tests).
void HIO2Host_Reset();
