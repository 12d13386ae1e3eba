// The game's side of downloadable content: the start-of-game flow asks it to check for content packages before the
// save file is loaded and to close them when the title is set up again. No worker that would look for packages is
// started here (the online service offers none), so a check is never issued, counts as complete at once, and finds
// no damaged content; closing finds no package open.
#pragma once

class tZQThread;
class tZQEvent;
class tZQGamer;
class tFileSystem;

class tDCManager
{
  public:
    static constexpr long MAX_PACKAGES = 4;

    struct tPackageStatus
    {
        bool m_bLocated;
        bool m_bPackageOpen;
        tFileSystem* m_pFileSystem; // the mounted package
    };

    tDCManager();
    virtual ~tDCManager();
    tDCManager(const tDCManager&) = delete;
    tDCManager& operator=(const tDCManager&) = delete;

    // Whether the online service exists.
    bool IsDCSupported() const { return m_bLive; }
    // Asks the worker for a check; false when there is no service or the worker is not ready for one.
    bool StartCheckDC();
    // Whether the check asked for is complete (true when none was asked for).
    bool CheckDC();
    bool IsCorruptedDLC() const { return m_bCorruptedDLC; }
    // Unmounts every package.
    void CloseContent();

    bool IsIssued() const { return m_bIssued; }

  private:
    tZQThread* m_pWorker;
    tZQEvent* m_pEvent;
    bool m_bIssued;
    bool m_bBusy;
    bool m_bDone;
    bool m_bReady;
    bool m_bQuitRequested;
    bool m_bQuitComplete;
    bool m_bCorruptedDLC;
    tZQGamer* m_pGamer;
    bool m_bLive;
    tPackageStatus m_PackageStatus[MAX_PACKAGES];
};

// Made on first use and kept for the whole run.
tDCManager* GetDCManager();
