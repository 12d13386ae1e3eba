// The profile chooser "//MenuLib/Main/profile": every place that asks for a profile (a singer's, the group of the
// group career, the fitness programme's) and the high-score tables of a song. It lists the ten player or the ten
// group profiles of the save, with a row to make a new one, sorted and ranked by the best score of the current song
// and laid out down two columns; the player renames, creates and deletes profiles through the name-entry keyboard
// and a yes/no question, and each of those asks for a forced save. The chosen profile's index goes to the caller's
// callback (-1 for back).
#pragma once

#include "Code/SaveGame/SaveSystem.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;

enum tAction : int32_t;

class tScreenProfile
{
  public:
    static constexpr long NUM_AVOID = 8;
    static constexpr long NUM_COLUMNS = 2;
    // Fewer rows than this (the new-profile row included) disable renaming and deleting.
    static constexpr long MIN_ROWS_TO_EDIT = 6;
    enum tEditingMode : long
    {
        EDIT_SELECT = 0,
        EDIT_RENAME = 1,
        EDIT_DELETE = 2,
    };

    class tScreenProfileSelectDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_SCREENTITLE = MLDS_ID("Titl");
        static constexpr int32_t VAR_NAME = MLDS_ID("Name");
        static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
        static constexpr int32_t VAR_EDITMESSAGE = MLDS_ID("EMes");
        static constexpr int32_t VAR_SONGINFO = MLDS_ID("Song");
        static constexpr int32_t VAR_PROFILENUM = MLDS_ID("PNum");
        static constexpr int32_t VAR_SCORE = MLDS_ID("Scor");
        static constexpr int32_t VAR_PERCENT = MLDS_ID("Perc");
        static constexpr int32_t VAR_POSITIONSTRING = MLDS_ID("PosS");
        static constexpr int32_t VAR_CURRENT = MLDS_ID("Curr");
        static constexpr int32_t VAR_DISABLED = MLDS_ID("Diss");
        static constexpr int32_t VAR_TYPE = MLDS_ID("Type");
        static constexpr int32_t VAR_EDITINGMODE = MLDS_ID("EMod");
        static constexpr int32_t VAR_DELETEDISABLED = MLDS_ID("DDis");
        static constexpr int32_t VAR_RENAMEDISABLED = MLDS_ID("RDis");
        static constexpr int32_t VAR_HISCOREFILTER = MLDS_ID("HiFi");
        static constexpr int32_t VAR_HISCORETABLE = MLDS_ID("HiTa");
        static constexpr int32_t VAR_KEYBOARDOPEN = MLDS_ID("KOpe");

        // Also makes the screen's select functions, with the store as their data.
        explicit tScreenProfileSelectDS(const char* pName);
        ~tScreenProfileSelectDS() override;
        // Fills the variables for table row Index.
        void SetIndex(long Index, tMLTableR* pRow) override;
        long GetNumIndices(long) override { return m_NumProfiles > 0 ? m_NumProfiles : 0; }

        static void SelectProfileFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
        static void BackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
        static void UpdateFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
        static void DeleteQuestionAnsweredCallBackFunc(tMLBaseControl* pControl, tMLBaseControl*, tAction Action,
                                                       long User, void*);

        // The rows in display order: profile index, rank (1-based, -1 none) and whether the row is disabled.
        long m_NumProfiles = -1;
        long m_ProfileIndex[tSaveSystem::NUM_PROFILES] = {};
        long m_ProfileRank[tSaveSystem::NUM_PROFILES] = {};
        bool m_Dissabled[tSaveSystem::NUM_PROFILES] = {};
        long m_EditingProfile = -1;
        long m_DeletingProfile = -1;
        bool m_bDeleteProfile = false;
        tMLSelectFn* m_pFns[4] = {};
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/profile";
    static constexpr const char* DS_NAME = "//Menulib/Main/profile/ProfileSelectDS";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // Opens the chooser: profiles of Type, Existing shown as current, the 8 indices of pAvoid (-1 where none)
    // disabled; SelectedFn gets the chosen index or -1 (null: a high-score table to look at only).
    static void Open(tSaveSystem::tProfileType Type, long Existing, const long* pAvoid, void (*SelectedFn)(long),
                     bool Backing, bool HighScoreFilter);
    static void SetEditingMode(long Mode);
    static void SetSelectedProfile(long Index) { m_SelectedProfileIndex = Index; }
    static long GetSelectedProfile() { return m_SelectedProfileIndex; }
    static void ResetScreen() {}
    static void UpdateFilterMessage(long Row);

    // The list of rows: built, sorted and ranked, then laid out down the columns.
    static void SetUpListOfProfiles();
    static void SortProfiles();
    static void InterleaveProfiles(long Columns);
    // Opens the name-entry keyboard for a row, driven by menu user User (ignored while its files load).
    static void EditProfile(long Row, long User);

    static void ChangeEditModeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void* ProfileScreenEnter(tMLScreen* pScreen, long Param, void*, void*);
    static void* ProfileScreenUpdate(tMLScreen* pScreen, long Param, void*, void*);
    // Returns -1: the history drops the chooser at the next change of screen.
    static void* ProfileScreenLeave(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenProfileSelectDS* GetDataStore() { return m_pProfileScreenDS; }
    static tSaveSystem::tProfileType GetProfileType() { return m_ProfileType; }
    static long GetLastProfileIndex() { return m_sLastProfileIndex; }
    static long GetCurrentProfile() { return m_CurrentProfile; }
    static bool GetBacking() { return m_Backing; }

  private:
    // The best score and percentage of a profile for the current song (-1 without a song).
    static long ScoreOf(long ProfileIndex);
    static long PercentOf(long ProfileIndex);
    static int CompareProfiles(const void* p1, const void* p2);
    static tProfile* ProfileOfRow(long Row);
    static bool IsNewProfileRow(long Row);

    static tMLScreen* m_pScreen;
    static tScreenProfileSelectDS* m_pProfileScreenDS;
    static tSaveSystem::tProfileType m_ProfileType;
    static long m_CurrentProfile;
    static void (*m_pProfileSelectedFn)(long);
    static bool m_Backing;
    static bool m_HiScoreFilter;
    static long m_Avoid[NUM_AVOID];
    static long m_sLastProfileIndex;
    static long m_SelectedProfileIndex;
    static const char* m_pFilterMessage;
    static char m_acFilterMessage[128];
};
