/*
 * Hands file commands from the caller to one I/O thread through a single slot: io_command, its
 * arguments and io_pending, guarded by io_mutex. A caller waits until the slot is free, fills in
 * the arguments and posts; the thread carries the command out, stores the result in atomic fields
 * and frees the slot. Seek posts nothing and only moves the position that the next executed read
 * starts from. Destroy sends the command that ends the thread, then frees the reader.
 */
#include "ZQFMV/WII/CriSmpMv/CriSmpMvFileReaderWii.h"

#include "Platform/OS/OS.h"

#include <climits>

CriSmpMvFileReaderWii* CriSmpMvFileReaderWii::Create(CriHeap heap)
{
    auto* reader = new (heap, "CriSmpMvFileReaderWii", 4) CriSmpMvFileReaderWii;
    if (!reader)
        return nullptr;
    reader->heap = heap;
    reader->fileinfo.hostFile = -1;
    OSInitMutex(&reader->io_mutex);
    OSInitCond(&reader->io_cond);
    // The stack grows downwards, so its upper end is passed. The thread is created suspended and
    // runs only from OSResumeThread, after thread_flag has been stored.
    reader->thread_flag = OSCreateThread(&reader->thread_hn, FileIoThreadFunction, reader,
                                         reader->stack_buffer + STACK_SIZE, STACK_SIZE, THREAD_PRIORITY, 0)
                              ? 1
                              : 0;
    if (!reader->thread_flag)
    {
        delete reader;
        return nullptr;
    }
    OSResumeThread(&reader->thread_hn);
    return reader;
}

void* CriSmpMvFileReaderWii::FileIoThreadFunction(void* param)
{
    auto* self = static_cast<CriSmpMvFileReaderWii*>(param);
    self->thread_exec_flag = 1;
    self->thread_loop_flag = 1;
    // The mutex is released only while waiting on the condition, so a command runs with it held:
    // its arguments cannot change meanwhile, and a caller that needs the lock waits for the disc
    // operation.
    OSLockMutex(&self->io_mutex);
    while (self->thread_loop_flag)
    {
        ++self->thread_cnt;
        // The flag, not the wake-up, says a command is there: a command posted before this thread first waits is
        // not lost.
        while (!self->io_pending)
            OSWaitCond(&self->io_cond, &self->io_mutex);
        switch (self->io_command)
        {
        case SMPMV_IO_OPEN:
            self->ExecuteOpen();
            break;
        case SMPMV_IO_READ:
            self->ExecuteRead();
            break;
        case SMPMV_IO_CLOSE:
            self->ExecuteClose();
            break;
        default:
            // SMPMV_IO_FINISH comes here. The slot is still freed below before the loop ends.
            self->thread_loop_flag = 0;
            break;
        }
        self->io_pending = false;
        OSSignalCond(&self->io_cond); // a poster waiting for its turn goes on
    }
    OSUnlockMutex(&self->io_mutex);
    self->thread_exec_flag = 0;
    return nullptr;
}

// Called with io_mutex held. A command still waiting for the thread is carried out before the next is posted.
void CriSmpMvFileReaderWii::Post(SmpMvIoCommand command)
{
    while (io_pending)
        OSWaitCond(&io_cond, &io_mutex);
    io_command = command;
    io_pending = true;
    OSSignalCond(&io_cond);
}

void CriSmpMvFileReaderWii::Open(char* name)
{
    OSLockMutex(&io_mutex);
    // The wait comes before the fields are reset: a command still pending would otherwise run with
    // the new name or positions, or overwrite the statuses set here.
    while (io_pending)
        OSWaitCond(&io_cond, &io_mutex);
    fsize_byte = -1;
    read_position = 0;
    next_seek_pos = 0;
    open_status = ASYNC_STATUS_BUSY;
    read_status = ASYNC_STATUS_STOP;
    close_status = ASYNC_STATUS_STOP;
    fname = name;
    Post(SMPMV_IO_OPEN);
    OSUnlockMutex(&io_mutex);
}

void CriSmpMvFileReaderWii::ExecuteOpen()
{
    if (fname && DVDOpen(fname, &fileinfo))
    {
        // The size is stored before the status, so a caller that sees COMPLETE can rely on it.
        fsize_byte = static_cast<long long>(fileinfo.length);
        open_status = ASYNC_STATUS_COMPLETE;
    }
    else
        open_status = ASYNC_STATUS_ERROR;
}

void CriSmpMvFileReaderWii::Read(unsigned char* buffer, long long size)
{
    read_status = ASYNC_STATUS_BUSY;
    OSLockMutex(&io_mutex);
    while (io_pending)
        OSWaitCond(&io_cond, &io_mutex);
    // Buffer and size belong to a pending read until it is done, so they are replaced only after
    // the wait.
    readbuf = buffer;
    req_size = size;
    Post(SMPMV_IO_READ);
    OSUnlockMutex(&io_mutex);
}

void CriSmpMvFileReaderWii::ExecuteRead()
{
    const long long size = fsize_byte.load();
    // The disc library takes 32-bit positions and lengths: anything that does not fit is refused, not cut.
    if (!readbuf || req_size < 0 || size < 0 || next_seek_pos < 0 || next_seek_pos > INT32_MAX)
    {
        read_status = ASYNC_STATUS_ERROR;
        return;
    }
    if (next_seek_pos != read_position)
    {
        // When the seek fails read_position stays as it was, so the next read tries the seek
        // again.
        if (DVDSeekPrio(&fileinfo, static_cast<int32_t>(next_seek_pos), 2) < 0)
        {
            read_status = ASYNC_STATUS_ERROR;
            return;
        }
        read_position = next_seek_pos;
    }
    long long length = req_size;
    // A read is cut at the end of the file: with 1000 bytes, position 900 and a request for 200,
    // length becomes 100. At or past the end it becomes 0.
    if (read_position + length > size)
        length = size > read_position ? size - read_position : 0;
    if (length > INT32_MAX)
        length = INT32_MAX;
    const int32_t got =
        DVDReadPrio(&fileinfo, readbuf, static_cast<int32_t>(length), static_cast<int32_t>(read_position), 2);
    if (got < 0)
    {
        read_status = ASYNC_STATUS_ERROR;
        return;
    }
    // Both positions advance by the bytes actually read, not by those asked for. The status comes
    // last, so that COMPLETE is not seen before the new size.
    last_read_size = got;
    read_position += got;
    next_seek_pos += got;
    read_status = ASYNC_STATUS_COMPLETE;
}

void CriSmpMvFileReaderWii::Close()
{
    close_status = ASYNC_STATUS_BUSY;
    OSLockMutex(&io_mutex);
    while (io_pending)
        OSWaitCond(&io_cond, &io_mutex);
    Post(SMPMV_IO_CLOSE);
    OSUnlockMutex(&io_mutex);
}

void CriSmpMvFileReaderWii::ExecuteClose()
{
    close_status = DVDClose(&fileinfo) ? ASYNC_STATUS_COMPLETE : ASYNC_STATUS_ERROR;
}

long long CriSmpMvFileReaderWii::Seek(long long offset, SeekOrigin origin)
{
    OSLockMutex(&io_mutex);
    switch (origin)
    {
    case SEEK_FROM_BEGIN:
        next_seek_pos = offset;
        break;
    case SEEK_FROM_CURRENT:
        // Counts from the end of the last read, not from a seek still unused. With read_position
        // 100 and next_seek_pos 500, an offset of 10 gives 110 here and 510 in the default case.
        next_seek_pos = offset + read_position;
        break;
    case SEEK_FROM_END:
        // Needs a completed open: until then the size is -1, and offset 0 gives position -1, which
        // ExecuteRead refuses.
        next_seek_pos = offset + fsize_byte.load();
        break;
    default:
        next_seek_pos = offset + next_seek_pos;
        break;
    }
    const long long position = next_seek_pos;
    OSUnlockMutex(&io_mutex);
    return position;
}

void CriSmpMvFileReaderWii::Destroy()
{
    OSLockMutex(&io_mutex);
    Post(SMPMV_IO_FINISH);
    OSUnlockMutex(&io_mutex);
    // The thread object and its stack lie inside the reader, so the memory may be freed only once
    // the thread has ended.
    while (!OSIsThreadTerminated(&thread_hn))
        OSSleepTicks(OSMicrosecondsToTicks(500));
    OSJoinThread(&thread_hn, nullptr);
    heap = nullptr;
    delete this;
}
