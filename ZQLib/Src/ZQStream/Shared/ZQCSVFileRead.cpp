/*
 * Loads a whole file into the reader, which takes over the block from ZQFile_ReadAll and then
 * converts it like any other text.
 */
#include "ZQStream/ZQCSVFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

bool tCSVFile::ReadWholeFile(const char* pFilename)
{
    CloseFile();
    void* pData = nullptr;
    const long bytes = ZQFile_ReadAll(pFilename, static_cast<long>(tZODov::NORMAL), &pData, 0);
    // A file of zero bytes counts as a failure here.
    if (bytes <= 0 || pData == nullptr)
    {
        tZODov::Release(pData);
        ZQASSERTF(false, ("tCSVFile failed to read file: %s", pFilename ? pFilename : ""));
        return false;
    }
    m_pFileData = static_cast<unsigned char*>(pData);
    m_FileBytes = bytes;
    return SetAndConvertData(nullptr, bytes);
}
