/*
 * Keeps a content check as a set of flags plus one event. StartCheckDC records the request and
 * signals, CheckDC is then polled until m_bDone is set, and CloseContent frees the mounted file
 * systems.
 */
#include "Code/Main/DCManager.h"

#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQLive/ZQLive.h"
#include "ZQThread/ZQThread.h"

tDCManager::tDCManager()
    : m_pWorker(nullptr), m_pEvent(nullptr), m_bIssued(false), m_bBusy(false), m_bDone(false), m_bReady(false),
      m_bQuitRequested(false), m_bQuitComplete(false), m_bCorruptedDLC(false), m_pGamer(nullptr),
      m_bLive(tZQLive::Get() != nullptr), m_PackageStatus{}
{
}

// No worker was started, so there is no one to wait for (a worker's shut-down would be waited on here).
tDCManager::~tDCManager()
{
    CloseContent();
}

bool tDCManager::StartCheckDC()
{
    if (!m_bLive)
        return false;
    m_bCorruptedDLC = false;
    ZQASSERT(!m_bBusy, "7;DCManager's thread is already busy");
    if (!m_bReady || m_pEvent == nullptr)
        return false;
    ZQDebug_Printf("Begin checking DC\n");
    // The flags and the gamer are stored before Signal, so a thread woken by the event finds the
    // request complete.
    m_bIssued = true;
    m_bDone = false;
    m_pGamer = tZQLive::GetLocalGamer(tMenuLib::Get().GetCurrentUser(0));
    m_pEvent->Signal();
    return true;
}

bool tDCManager::CheckDC()
{
    if (!m_bLive || !m_bIssued)
        return true;
    if (!m_bDone)
        return false;
    ZQDebug_Printf("End checking DC\n");
    return true;
}

void tDCManager::CloseContent()
{
    for (tPackageStatus& package : m_PackageStatus)
    {
        // Deleting null does nothing, and clearing the entry lets the destructor repeat this after
        // an earlier call without freeing twice.
        delete package.m_pFileSystem;
        package = tPackageStatus{};
    }
}

tDCManager* GetDCManager()
{
    static tDCManager* s_pManager = new tDCManager;
    return s_pManager;
}
