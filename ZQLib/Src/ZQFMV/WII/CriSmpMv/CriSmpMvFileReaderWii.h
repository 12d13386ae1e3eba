// The movie file reader: reads the disc on an I/O thread of its own. Every call the kit makes only posts a command
// and returns; the kit polls the statuses.
#pragma once

#include "Platform/DVD/DVD.h"
#include "Platform/Movie/CriMv.h"
#include "Platform/OS/OSThread.h"

#include <atomic>
#include <cstdint>

class CriSmpMvFileReaderWii : public CriMvFileReaderInterface, public CriAllocator
{
  public:
    enum SmpMvIoCommand : int32_t
    {
        SMPMV_IO_OPEN = 0,
        SMPMV_IO_READ = 1,
        SMPMV_IO_CLOSE = 2,
        SMPMV_IO_FINISH = 3,
    };
    static constexpr uint32_t STACK_SIZE = 4096;
    static constexpr int32_t THREAD_PRIORITY = 10;

    // A reader with its I/O thread running; null when it cannot be claimed or the thread cannot be created.
    static CriSmpMvFileReaderWii* Create(CriHeap heap);

    // The name is read by the I/O thread: it must stay valid until the open has completed.
    void Open(char* fname) override;
    void Close() override;
    void Read(unsigned char* buffer, long long size) override;
    AsyncStatus GetOpenStatus() override { return open_status.load(); }
    AsyncStatus GetCloseStatus() override { return close_status.load(); }
    AsyncStatus GetReadStatus() override { return read_status.load(); }
    long long GetReadSize() override { return last_read_size.load(); }
    long long Seek(long long offset, SeekOrigin origin) override;
    long long GetFileSize() override { return fsize_byte.load(); }
    // Ends the I/O thread and frees the reader. The file is closed only by Close.
    void Destroy();

    CriHeap heap = nullptr;
    DVDFileInfo fileinfo{};
    std::atomic<long long> fsize_byte{-1};
    long long read_position = 0;
    std::atomic<long long> last_read_size{0};
    long long next_seek_pos = 0;
    std::atomic<AsyncStatus> open_status{ASYNC_STATUS_STOP};
    std::atomic<AsyncStatus> close_status{ASYNC_STATUS_STOP};
    std::atomic<AsyncStatus> read_status{ASYNC_STATUS_STOP};
    OSThread thread_hn{};
    int32_t thread_flag = 0;
    unsigned char stack_buffer[STACK_SIZE];
    uint32_t thread_cnt = 0;
    std::atomic<uint32_t> thread_exec_flag{0};
    uint32_t thread_loop_flag = 0;
    SmpMvIoCommand io_command = SMPMV_IO_FINISH;
    bool io_pending = false; // a command waits for the I/O thread
    char* fname = nullptr;
    unsigned char* readbuf = nullptr;
    long long req_size = 0;
    OSMutex io_mutex{};
    OSCond io_cond{};

  private:
    ~CriSmpMvFileReaderWii() override = default;
    static void* FileIoThreadFunction(void* param);
    void Post(SmpMvIoCommand command);
    void ExecuteOpen();
    void ExecuteRead();
    void ExecuteClose();
};
