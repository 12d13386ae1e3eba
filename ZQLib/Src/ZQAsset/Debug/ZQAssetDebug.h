// The asset browser, "Asset Viewer v1.1.9.1": an on-screen tool that takes over the screen and the first
// controller. Every page is a tZQAssetDebugList, a scrolling, sortable list of rows whose selection runs a
// function; the main list offers the asset tree (groups, assets with their own rows, chunks, reference counts), the
// heap's view and memory breakdowns, claim dumps and marks, and the sound system's test page.
//
// Both builds hold it; the development build opens it from the frame cycle when START and UP are pressed together
// on the first controller (tZQAssetDebug::Initialise installs that). It runs inside the frame that opened it and
// presents its own frames until it is left; it then restores the current group, heap, controller mapping, 2D origin and
// screen colour.
//
// A row text the font cannot draw is reported and shown as "<< string contained invalid characters >>".
//
// Controls: UP and DOWN move (repeating when held; a stick pushed part of the way repeats the faster the further it
// is pushed), the wing buttons move 28 rows, RIGHT switches between sorting by
// name and by size, button 3 held pans by the stick, button 4 resets the pan, SELECT runs the row, BACK leaves the
// list, START (or button 5) leaves the tool.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQInput/ZQInput.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>

class tZQAssetEx;
class tZQBitmap;

class tZQAssetDebugList
{
  public:
    enum RetType : int32_t
    {
        RETTYPE_BACK = 0,        // leave this list
        RETTYPE_QUIT = 1,        // leave the tool
        RETTYPE_NONE = 2,        // stay
        RETTYPE_UPDATE = 3,      // run the highlighted row's function again (it rebuilds its sub-list)
        RETTYPE_UPDATEBACK = 4,  // leave this list and have the list above rebuild
        RETTYPE_UPDATEBACK2 = 5, // the same two levels up
    };
    using tSelectFn = RetType (*)(void* pUserData);
    using tCurrentFn = void (*)(void* pUserData);
    static constexpr int32_t NUM_COLUMNS = 4;

    class tRow
    {
      public:
        tRow() = default;
        ~tRow();
        tRow(const tRow&) = delete;
        tRow& operator=(const tRow&) = delete;
        // Columns 0 to 3 (others are ignored); the text is copied.
        void SetString(int32_t Column, const char* pString);
        const char* GetString(int32_t Column) const;
        void SetBitmap(tZQBitmap* pBitmap) { m_pBitmap = pBitmap; }
        tZQBitmap* GetBitmap() const { return m_pBitmap; }

        void* m_pUserData = nullptr;
        tSelectFn m_pSelectFn = nullptr;
        tCurrentFn m_pCurrentFn = nullptr;
        tRow* m_pNext = nullptr;
        tRow* m_pPrev = nullptr;
        tZQBitmap* m_pBitmap = nullptr;
        char* m_pString[NUM_COLUMNS] = {};

        static float m_Widths[NUM_COLUMNS];
        static float m_ReqWidths[NUM_COLUMNS];
        static float m_MaxX;
    };

    tZQAssetDebugList() = default;
    ~tZQAssetDebugList();
    tZQAssetDebugList(const tZQAssetDebugList&) = delete;
    tZQAssetDebugList& operator=(const tZQAssetDebugList&) = delete;

    // A row with column 0's text; a text with a control character other than tab is reported.
    tRow* AddRow(tCurrentFn pCurrentFn, tSelectFn pSelectedFn, void* pUserData, tZQBitmap* pBitmap,
                 const char* pString);
    // Exchange passes until nothing swaps: by Column, then Column2 (-1: by icon); negated with ReverseSort.
    void Sort(int32_t Column, int32_t Column2, bool ReverseSort);
    // Runs the list until it is left; returns what the list above is to do.
    RetType Run();
    void Clear();

    // One frame's drawing and one frame's input (Run's steps, for tests).
    void Draw();
    RetType Process(const tZQInput::tReadData& rData);

    tRow* GetRows() const { return m_pRows; }
    tRow* GetCurrentRow() const { return m_pCurrentRow; }
    int32_t GetNumRows() const;

    // "1,234,567".
    static void FormatNumberWithCommas(char* pDest, long Value);
    // "%d B" below 3584 bytes, "%.2f KB" below 524288, else "%.2f MB".
    static void FormatSize(char* pDest, long Size);
    // The sort mode: 0 by name, 1 by size.
    static int32_t s_SortMode;
    // The key-repeat clock in milliseconds (null: ZQSys_GetTime), for tests.
    static uint32_t (*s_fnClock)();
    // What Run does instead of taking over the screen and the first controller, for tests: it is given the list
    // and returns what Run returns.
    using tRunFn = RetType (*)(tZQAssetDebugList& rList);
    static tRunFn s_fnRun;

  private:
    int32_t Compare(const tRow* pA, const tRow* pB, int32_t Column) const;
    // Key repeat in ticks of 25 ms: true at the press, then after FirstTicks and every NextTicks while held.
    bool Repeat(bool bHeld, bool bPressed, float FirstTicks, float NextTicks);

    tRow* m_pRows = nullptr;
    tRow* m_pLastRow = nullptr;
    tRow* m_pCurrentRow = nullptr;
    int32_t m_FirstSort = -1;
    int32_t m_SecondSort = 0;
    bool m_ReverseSort = false;
    uint32_t m_PrevPressed = 0;
    bool m_bFirstFrame = true;
    // Key repeat: the time the held direction next acts, in milliseconds.
    uint32_t m_DebounceTimer = 0;
};

class tZQAssetDebug
{
  public:
    tZQAssetDebug();
    // Leaving the tool tells every asset of the tree (tZQAsset::EndAssetBrowser), each group's subtrees before its
    // own assets, then makes the heap current when it opened current again.
    ~tZQAssetDebug();
    tZQAssetDebug(const tZQAssetDebug&) = delete;
    tZQAssetDebug& operator=(const tZQAssetDebug&) = delete;

    // Start-up: the kept group "//Corvane/DebugAsset" with the tool's own asset files (icons) when they exist, and
    // (development build) the START + UP test of the frame cycle.
    static void Initialise();
    // Runs the main list once; leaving any page leaves the tool. Does nothing while the tool is open.
    void Display();
    // The frame cycle's test: opens the tool when START and UP are held together on the first controller.
    static void CheckOpen();
    static bool IsRunning() { return m_Running; }

    // What the tool saves while it is open and restores when it is left: the current group, the first
    // controller's mapping, the 2D origin and the screen colour.
    class tSavedState
    {
      public:
        tSavedState();
        ~tSavedState();
        tSavedState(const tSavedState&) = delete;
        tSavedState& operator=(const tSavedState&) = delete;

      private:
        tZQAssetGroup* m_pGroup;
        tZQInput::tMappingArray m_Mapping;
        tZQ2DCoord m_Origin;
        uint32_t m_Colour;
    };

    // The standard display of an asset's rows (user data: the asset): its name, type, reference count, flags and
    // reference links, then the asset's own preview. Assets give it to the rows they add.
    static void DisplayAsset(void* pUserData);

    // Builds the main list (tests).
    void BuildMainList(tZQAssetDebugList& rList);
    // Builds a group's list: a row per child group, then a row per asset, sorted by icon then name (tests).
    static void BuildGroupList(tZQAssetDebugList& rList, tZQAssetGroup* pGroup);
    // Builds an asset's list: its own rows, "Browse Chunks" when it has chunks, "Browse Variables" for a variable
    // asset, "Release" (not for the engine's
    // assets under "//Corvane"), "Decrement Reference Count" and "Increment Reference Count" (tests).
    static void BuildAssetList(tZQAssetDebugList& rList, tZQAsset* pAsset);

    // An asset's chunks: unique ID, size and type name, sorted by type name; the preview shows the chunk's reference
    // links (tests).
    static void BuildChunkList(tZQAssetDebugList& rList, tZQAsset* pAsset);
    // A variable asset's variables: name and value, sorted by name; browsing remembers the asset (tests).
    static void BuildVariableList(tZQAssetDebugList& rList, tZQAssetEx* pAsset);
    // What a variable offers: its write breakpoint, and unless it is read-only, value changes for integers and
    // strings (tests).
    static void BuildVariableActions(tZQAssetDebugList& rList, tZQVars::tVar* pVar);
    // The gesture recorder's page and its options list (each option row toggles its setting; tests).
    static void BuildGestureList(tZQAssetDebugList& rList);
    static void BuildGestureOptionsList(tZQAssetDebugList& rList);

    static tZQAssetGroup* m_pDebugAssetGroup;
    static tZQAssetGroup* m_pCorvaneGroup;
    static tZQBitmap* m_pGroupGfx;
    static bool m_Running;
    static int32_t m_CurrentHeap;
    static float m_XOffset;
    static float m_YOffset;
    // The variable asset being browsed.
    static tZQAssetEx* s_pAssetEx;
    // Gesture options: averaging mode and the included X, Y and Z axes.
    static bool s_GestureAveraging;
    static bool s_GestureAxes[3];

  private:
    int32_t m_SavedHeap;
};
