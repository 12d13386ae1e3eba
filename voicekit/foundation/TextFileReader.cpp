/*
 * Steps through a text in memory, copying one line at a time into a buffer owned by the handle and
 * returning it as a string. Open must come first and Close last, since ReadLine and EndOfFile use
 * the handle without a null test.
 */
#include "voicekit/foundation/TextFileReader.h"

#include "voicekit/foundation/MemoryManager.h"

namespace Tivrel::Driver
{

using Foundation::MemoryManager;

void* TextFileReader::Open(const unsigned char* data, uint32_t length)
{
    FileReaderInfo* info = ZR_NEW(FileReaderInfo);
    if (info == nullptr)
        return nullptr;
    info->m_pLineBuffer = static_cast<char*>(MemoryManager::Alloc(kLineLimit + 1, 32));
    if (info->m_pLineBuffer == nullptr) {
        Foundation::ZR_DELETE(info);
        return nullptr;
    }
    info->m_iMode = 1;
    info->m_pData = data;
    info->m_iLength = length;
    info->m_iPosition = 0;
    return info;
}

Foundation::TivString TextFileReader::ReadLine(void* handle)
{
    auto* info = static_cast<FileReaderInfo*>(handle);
    uint32_t count = 0;
    // The previous byte is tested, so the line feed itself is stored before the loop stops. A
    // 1500-byte line comes back as 1024 bytes, then 476.
    while (count < kLineLimit && (count == 0 || info->m_pLineBuffer[count - 1] != '\n') &&
           info->m_iPosition < info->m_iLength) {
        info->m_pLineBuffer[count++] = static_cast<char>(info->m_pData[info->m_iPosition++]);
    }
    info->m_pLineBuffer[count] = '\0';
    return Foundation::TivString(info->m_pLineBuffer);
}

bool TextFileReader::EndOfFile(void* handle)
{
    const auto* info = static_cast<const FileReaderInfo*>(handle);
    return info->m_iPosition == info->m_iLength;
}

void TextFileReader::Close(void* handle)
{
    auto* info = static_cast<FileReaderInfo*>(handle);
    // The line buffer goes first, because its address is lost once the handle is deleted.
    MemoryManager::Free(info->m_pLineBuffer);
    Foundation::ZR_DELETE(info);
}

} // namespace Tivrel::Driver
