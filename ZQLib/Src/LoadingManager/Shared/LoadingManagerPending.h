// PENDING: stand-ins for the services of other subsystems that the loading manager calls, until those exist. Each
// names the call it stands for; when the service lands, its call replaces the stand-in's body at this one place,
// and the stand-in goes.
#pragma once

namespace LoadingManagerPending
{
// ZQFile_ReadAll(pFilename, memory type, ppData, 0) (file-system chain): the length read into a claimed block, 0
// when the file cannot be read. No file-system chain exists yet, so no plain file is found.
inline long ReadAll(const char* pFilename, void** ppData)
{
    (void)pFilename;
    *ppData = nullptr;
    return 0;
}
} // namespace LoadingManagerPending
