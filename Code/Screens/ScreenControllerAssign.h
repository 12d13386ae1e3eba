// The player setup "Main/ControllerAssign": up to 4 slots (one per microphone and singing line), each with up to 4
// members (the profiles who take turns on that line), at most 8 members in all (4 in the group modes). For each slot
// it keeps whether it takes part, its members, its controller numbers and colours, whether it sings the lead or the
// backing part, and which voice-kit player (and so which microphone) it uses. The model lives in the data store and
// outlasts the screen: the HUD, the results and the singing layer read it through the accessors.
//
// While the screen is shown it runs the voice kit through a kit driver, to see which microphones are plugged in:
// ScreenControllerAssignMics.cpp holds that part (the engine's set-up, plug events, the slots a lost microphone
// switches off, and the microphone drawings).
#pragma once

#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLDS.h"

#include <atomic>
#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tMLTableR;
class tTivrelBase;
enum tAction : int32_t;

class tScreenControllerAssign
{
  public:
    static constexpr long MAX_SLOTS = 4;
    static constexpr long MAX_MEMBERS = 4;
    static constexpr long NUM_PROFILES = 10;
    static constexpr long MAX_MIC_EVENTS = 8;
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/ControllerAssign";

    class tScreenControllerAssignDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_NAME = MLDS_ID("Name"), VAR_PNUM = MLDS_ID("PNum"), VAR_MEM1 = MLDS_ID("Mem1"),
                                 VAR_ROLE = MLDS_ID("Role"), VAR_CONT = MLDS_ID("Cont"), VAR_CORO = MLDS_ID("CoRo"),
                                 VAR_CONC = MLDS_ID("ConC"), VAR_CONL = MLDS_ID("ConL"), VAR_COCL = MLDS_ID("CoCL"),
                                 VAR_COLO = MLDS_ID("Colo"), VAR_MODE = MLDS_ID("Mode"), VAR_ACON = MLDS_ID("ACon"),
                                 VAR_AREM = MLDS_ID("ARem"), VAR_DEBUG = MLDS_ID("Debu"), VAR_HINT = MLDS_ID("Hint");
        // "Mem1" to "Mem4".
        static int32_t MemberVar(long Member) { return VAR_MEM1 + static_cast<int32_t>(Member); }

        explicit tScreenControllerAssignDS(const char* pName);
        ~tScreenControllerAssignDS() override;
        void SetIndex(long Slot, tMLTableR* pRow) override;
        long GetNumIndices(long) override { return m_NumSlots; }

        void InitAssignments(bool Remember);
        void ClearProfileSlotLinks();
        void UseSlot(long User, long Slot);
        void AddMember(long Slot);
        void RemoveMember(long Slot, long Member);
        bool IsProfileInUse(long Profile, long IgnoreSlot) const;
        long GetUnusedActiveProfile(long IgnoreSlot) const;
        long GetFreeTivrelPlayer() const;
        void UpdateAvailableSlots();
        void UpdateAllowContinue();
        void SetPlayerNumbers();
        long GetTotalMembers() const;
#if ZQ_LATER
        // "Loading": 1 while the screen's kit driver is being built in the background.
        static constexpr int32_t VAR_LOADING = MLDS_ID("Load");
        // Keeps the slots' microphone numbers rising in slot order (a slot without one, -1, is passed over): with
        // RemovedSlot not -1, the numbers of the slots after it first close up by one.
        void SortMicSlots(long RemovedSlot);
#endif

        bool m_SlotActive[MAX_SLOTS];
        bool m_SlotAvailable[MAX_SLOTS];
        long m_TivrelPlayerNumber[MAX_SLOTS];
        long m_ProfileIndex[MAX_SLOTS][MAX_MEMBERS];
        long m_PlayerNumber[MAX_SLOTS][MAX_MEMBERS];
        long m_ControllerNumber[MAX_SLOTS][2];
        long m_numMembers[MAX_SLOTS];
        long m_NumSlots;
        long m_EditingSlot, m_editingMember;
    };

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // "Mode" for the party, the slots cleared unless RememberPreviousAssignment, then the screen is entered.
    static void Open(bool RememberPreviousAssignment);

    // ---- the model for the rest of the game ----
    static bool IsActive(long Slot);
    static long GetNumActivePlayers();
    static bool IsBacking(long Slot);
    static long GetNumMembers(long Slot);
    static long GetNextMember(long Slot, long Member);
    static long GetProfileIndex(long Slot, long Member);
    static const char* GetProfileName(long Slot, long Member);
    // The name of the group career's group profile ("" when there is none or it is not active).
    static const char* GetGroupName();
    static long GetControllerNumber(long Slot, long Hand);
    static long GetSlotColourID(long Slot);
    static long GetControllerColourID(long Slot, long Hand);
    static unsigned long GetSlotColour(long Slot);
    static unsigned long GetControllerColour(long Slot, long Hand);
    static long GetSlotSensitivity(long Slot);
    static void SetSlotSensitivity(long Slot, long Value);
    static long GetTivrelPlayerNumber(long Slot);
    static long GetPlayerNumber(long Slot, long Member);
    static bool IsAvailable(long Slot);
    static void SetProfileVar(long Index, long Profile, bool bIsGroup);
    static void SetRoleVar(long Slot);
    static void SetPlayerNumbers();

    // Select functions.
    static void SelectSlotFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ChangeProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void RemoveProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ContinueFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // The profile screen's answer for the member being edited; -1 is back.
    static void SelectedProfile(long Index);
#if ZQ_LATER
    static void BackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // The load step "Load Controller Sing", run on the loading manager's thread: builds the kit driver, starts the
    // engine and counts and opens the microphones.
    static tLMFileResult LMSing(tLMCustomLoadParams& rParams);
    // The load step has finished (loaded or failed); until then the main thread leaves the driver alone.
    static bool IsLoaded() { return m_bLoaded.load(std::memory_order_acquire); }
    // The load step could not set the kit up: the screen shows the microphone error and lets the players go back.
    static bool HasLoadFailed() { return m_bLoadFailed.load(std::memory_order_acquire); }
    static bool IsProfileScreenOpen() { return m_bProfileScreen; }
    // Waits for a queued load step to finish: the step builds what Leave takes down.
    static void WaitForLoad();
    // The time of the last handled microphone change while a re-check of the count is due, else 0.
    static unsigned long GetMicCheckTimer();
#endif

    // ---- microphones and the voice kit (ScreenControllerAssignMics.cpp) ----
    static void* ScreenControllerAssignEnter(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenControllerAssignUpdate(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenControllerAssignLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenControllerAssignPostRender(tMLScreen* pScreen, long Param, void*, void*);
    static void MicrophoneConnectedCallBack(unsigned char nPlayerNumber);
    static void MicrophoneDisconnectedCallBack(unsigned char nPlayerNumber);
    static void CheckMicrophonesAttached(bool bFirstTime);
    static void NumberOfMicsChanged(tTivrelBase* pDriver);
    static void RenderDebugInfo(tTivrelBase* pDriver);
    // What the build's flavour changes of the player setup (ScreenControllerAssignKit.cpp, and its release version):
    // the store's extra variables (a list ended by an invalid one, or null) and functions; the slots' microphone numbers after a slot took one (-1) or emptied;
    // the profile screen about to open from here; whether the slots' members and the microphone displays show yet.
    static const tZQVars::tVarCreationItemVariableSize* FlavourVars();
    static void FlavourSetUp(tScreenControllerAssignDS& rDS);
    static void MicSlotsChanged(long RemovedSlot);
    static void ProfileScreenOpening();
    static bool KitReady();
    static bool RenderMicPresence(tMLBaseControl* pControl, unsigned long, float);
    static bool RenderEqualizer(tMLBaseControl* pControl, unsigned long, float);
    // Reads the fixed annotation file the kit runs on while the screen is shown.
    static void ReadAnnotationFile();

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenControllerAssignDS* GetDataStore() { return s_pScreenControllerAssignDS; }
    static tTivrelBase* GetDriver() { return m_pTivrelMgr; }
    static long GetNumMicsAttached() { return s_numMicsAttached; }
    static long GetMaxTotalPlayers() { return s_maxTotalPlayers; }
    static long GetMaxMembersPerSlot() { return s_maxMembersPerSlot; }
    // The equaliser's band levels and peaks (kept between frames).
    static const float* GetEqualizerLevels();
    static const float* GetEqualizerPeaks();

  private:
    friend class tScreenControllerAssignDS;
    static void Relayout();

    static tScreenControllerAssignDS* s_pScreenControllerAssignDS;
    static long s_maxMembersPerSlot;
    static long s_maxTotalPlayers;
    static long s_nSlotSensitivity[MAX_SLOTS];
    static long s_numMicsAttached;
    static long s_MicCallbackStack[MAX_MIC_EVENTS];
    static long s_MicCallbackIndex;
    static tTivrelBase* m_pTivrelMgr;
    static unsigned char* s_pFileBuffer;
    static long s_iBufferSize;
    static tMLScreen* m_pScreen;
#if ZQ_LATER
    static std::atomic<bool> m_bLoaded;
    static std::atomic<bool> m_bLoadFailed;
    static bool m_bLoadQueued;
    static bool m_bProfileScreen;
    static bool m_bRemPreProfiles;
#endif
};
