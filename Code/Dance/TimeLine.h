// The choreography of one song part: the moves of a gesture pool placed at their times, in start order. It answers
// which move is due at a time and judges each player's performance of each placement in a window of m_Margin ms
// around the placement's end, keeping per player the best error, then the rating and the score.
//
// Time line chunk "TLB " (in a dance file, or a ".tlb" file that holds the chunk's tag and version, then the
// payload): a count, then per placement the move's ID, the start in frames of 1/59.94 s (version 1 and later), the
// duration in frames, an unused string and (version 2 and later) a swap-hands byte. Version 0 places the moves back
// to back from 0.
#pragma once

#include "Code/Dance/Gesture.h"

#include <cstdint>
#include <vector>

class tRawData;
class tZQAssetFile;
union msmatrix;
struct tZQ2DBox;

// What the judge asks of the rest of the game about a player slot. Null members answer "no".
struct tDanceJudgeHooks
{
    // Whether the slot's player holds a second controller (both hands are then judged).
    bool (*pHasSecondController)(long Slot) = nullptr;
    // The buttons held on the slot's first controller when its profile is the special test profile, else 0.
    unsigned long (*pTestProfileButtons)(long Slot) = nullptr;
};

// What the move strips ask of the HUD and the game. Null members answer: pictograms on, every slot active, white
// glows, no layout control (reported; a 64 x 64 box at the origin), plain 2D space, no test profile, the fallback
// font.
struct tMoveStripHooks
{
    bool (*pPictograms)() = nullptr;
    bool (*pIsSlotActive)(long Slot) = nullptr;
    // The controller colour (0xRRGGBBAA) of the slot's first controller.
    uint32_t (*pSlotColour)(long Slot) = nullptr;
    // The screen box of the HUD's layout control of that name; false when the layout has none.
    bool (*pControlBox)(const char* pName, tZQ2DBox* pBox) = nullptr;
    // The HUD screen's matrix, in which the strips are drawn.
    const msmatrix* (*pHUDMatrix)() = nullptr;
    // Whether the slot's profile is the special test profile (the strips then show each move's statistics).
    bool (*pIsTestProfile)(long Slot) = nullptr;
    // Draws a text of the strips (a move's name in place of its missing icon, the tester's figures) with its top
    // left corner at (X, Y). Null: the fallback font.
    void (*pShowText)(const char* pText, float X, float Y, float Scale, uint32_t Colour) = nullptr;
};

class tTimeLine
{
  public:
    static constexpr uint32_t CHUNK_TLB = 0x544C4220; // "TLB "
    static constexpr long NEWEST_VERSION = 2;
    static constexpr long NUM_SLOTS = 4;
    // The half width of the judging window, ms.
    static long m_Margin;

    class tInstance
    {
      public:
        struct tSlot
        {
            float m_MatchError = 1.0f;
            long m_MatchTime = 0;
            tGestureSet::tRating m_Rating = tGestureSet::RATING_NONE;
            long m_PreBonusScore = 0;
            bool m_AddedToScore = false;
        };

        tGestureSet* m_pGestureSet = nullptr;
        long m_Duration = 1000;
        long m_StartTime = 0;
        bool m_SwapHands = false;
        tSlot m_Slots[NUM_SLOTS];

        long GetEnd() const { return m_StartTime + m_Duration; }
    };

    tTimeLine() = default;
    ~tTimeLine() { Reset(); }
    tTimeLine(const tTimeLine&) = delete;
    tTimeLine& operator=(const tTimeLine&) = delete;

    // The pool whose moves the placements name; set before loading.
    void SetGesturePool(tGesturePool* pPool) { m_pGesturePool = pPool; }
    tGesturePool* GetGesturePool() const { return m_pGesturePool; }

    // From the file's position (a "TLB " chunk is looked for); offset ms is added to every start read. A chunk
    // that is cut short, holds more placements than its bytes can, or times beyond the 32-bit ms range is
    // reported naming the file and leaves the time line empty (false).
    bool Load(tZQAssetFile& Handle, long offset);
    // "%s.tlb", offset 0; false when it does not open.
    bool Load(const char* Filename);
    // Writes "%s.tlb" in the layout Load reads (chunk version 2); the move IDs are those of the placements' sets.
    bool Save(const char* Filename) const;
    std::vector<unsigned char> SaveToBytes() const;
    void Reset();
    tInstance* CreateInstance(long Time);
    tInstance* GetInstance(long Time) const;
    tInstance* GetLastInstance() const { return m_Instances.empty() ? nullptr : m_Instances.back(); }
    tInstance* GetFirstInstance() const { return m_Instances.empty() ? nullptr : m_Instances.front(); }
    // The placement after or before the given one, or null.
    tInstance* GetNext(const tInstance* pInstance) const;
    tInstance* GetPrev(const tInstance* pInstance) const;
    tInstance* GetEditInstance() const { return m_pEditInstance; }
    long GetTime(const tInstance* pInstance) const { return pInstance->m_StartTime; }
    long GetNumInstances() const { return m_NumInstances; }
    bool IsEmpty(long Time);
    bool IsEndOfMove(long Time);
    long GetNumOccurances(long Time, const tGestureSet* pSet) const;
    // Judges player Slot at Time against its recorder; returns the error of the last placement whose window has
    // passed (that placement in *ppInstance), or 1.0 with null.
    float Match(long Time, tRawData* pRaw, tInstance** ppInstance, long Slot);
    static long GetMargin() { return m_Margin; }
    // One strip of move icons for the player slots SlotLeft and SlotRight at CurrentTime: upcoming moves rise
    // towards the current box (Scale px a ms), the move being danced sits in it under a glow fading over the
    // move; moves ending at or before IgnoreUpTo are left out; Alpha (0 .. 255) scales every colour's alpha.
    void PlotGameTimeLine(long CurrentTime, long IgnoreUpTo, bool Right, int SlotLeft, int SlotRight, long Alpha);
    static void SetStripHooks(const tMoveStripHooks& Hooks);
    // The right strip of a song with a backing part shows the backing part's icons ("backing/").
    void SetBackingIcons(bool bBacking) { m_bBackingIcons = bBacking; }
    static void SetJudgeHooks(const tDanceJudgeHooks& Hooks);

  private:
    long m_NumInstances = 0;
    tGesturePool* m_pGesturePool = nullptr;
    std::vector<tInstance*> m_Instances;
    tInstance* m_pEditInstance = nullptr;
    bool m_bBackingIcons = false;
};
