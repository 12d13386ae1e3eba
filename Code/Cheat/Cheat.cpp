/*
 * Recognises button sequences and turns them into forced song results or display switches. Update
 * finds the newly pressed buttons and moves one counter per cheat along its sequence; a completed
 * sequence goes to ActivateCheat, which sets a switch or calls FinishSong. FinishSong reads each
 * singing slot through the hook, has WriteResult work out the statistics, writes them back and
 * then stops the song. The hook is shared by the whole program and starts out empty.
 */
#include "Code/Cheat/Cheat.h"

#include "Code/Audio/SoundManager.h"
#include "Code/Main/Main.h"
#include "Code/Sing/SingEd.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"

namespace
{
constexpr uint32_t U = tZQInput::ACTION_UP, D = tZQInput::ACTION_DOWN, L = tZQInput::ACTION_LEFT,
                   R = tZQInput::ACTION_RIGHT, A = tZQInput::ACTION_BUTTON1, END = tCheat::END;

const uint32_t kFinish5[] = {U, U, D, D, L, A, END};
const uint32_t kFinish50[] = {U, U, D, D, R, A, END};
const uint32_t kFinish80[] = {U, U, D, D, U, A, END};
const uint32_t kFinish100[] = {U, U, D, D, D, A, END};
const uint32_t kFinishAsIs[] = {L, R, L, R, U, A, END};
const uint32_t kChangeStars[] = {L, L, R, R, U, A, END};
const uint32_t kDisplayDebug[] = {L, L, R, R, D, A, END};
// This table and kNames are indexed by the Cheats value, so their order must follow the enum.
const uint32_t* const kSequences[tCheat::CHEAT_MAX] = {kFinish5,    kFinish50,    kFinish80,    kFinish100,
                                                       kFinishAsIs, kChangeStars, kDisplayDebug};

const char* const kNames[tCheat::CHEAT_MAX] = {"finish song 5%",   "finish song 50%", "finish song 80%",
                                               "finish song 100%", "finish song",     "change stars",
                                               "display debug"};

tCheatScoresHook s_Hook = {};

// A float cut toward zero.
long Whole(float f)
{
    return static_cast<long>(f);
}

// One slot's statistics as a song finished at Percent would leave them; below 0 only the best run is cleared.
void WriteResult(tCheatScores& rScores, float Percent)
{
    // The counts are chosen so that one OK is worth 1, a good 2 and a perfect 4 of this total.
    // With a total of 400 at 80 percent, good is 60 and perfect 50: 120 + 200 = 320, which is 80
    // percent of 400.
    const long total = rScores.m_MaxRating + rScores.m_TotalMaxRating;
    const long quarter = total / 4;
    const long half = total / 2;
    rScores.m_BestRun = 0;
    if (Percent > 90.0f)
    {
        rScores.m_NumOK = 0;
        rScores.m_NumGood = 0;
        rScores.m_NumPerfect = quarter;
    }
    else if (Percent > 50.0f)
    {
        rScores.m_NumOK = 0;
        // Adding 0.99 before the cut rounds up nearly every fraction: 60.0 stays 60, while 60.5
        // becomes 61.
        rScores.m_NumGood = Whole(0.99f + static_cast<float>(half) * 0.01f * (Percent - 50.0f));
        rScores.m_NumPerfect = Whole(0.99f + 0.5f * static_cast<float>(quarter));
    }
    else if (Percent > 25.0f)
    {
        // At 50 percent of a total of 400, half the share goes to each kind: 100 OK and 50 good,
        // worth 100 + 100 = 200.
        rScores.m_NumOK = Whole(0.99f + static_cast<float>(total) * 0.01f * (0.5f * Percent));
        rScores.m_NumGood = Whole(0.99f + static_cast<float>(half) * 0.01f * (0.5f * Percent));
        rScores.m_NumPerfect = 0;
    }
    else if (Percent >= 0.0f)
    {
        rScores.m_NumOK = Whole(0.99f + static_cast<float>(total) * 0.01f * Percent);
        rScores.m_NumGood = 0;
        rScores.m_NumPerfect = 0;
    }
    if (Percent >= 0.0f)
    {
        rScores.m_BestScore = 10000;
        // At 80 percent the score is 8000.99, shown as 8000, and the rating is 8. At 5 percent the
        // rating is 0.99 + 0.5, cut to 1.
        rScores.m_fScore = 0.99f + 10000.0f * 0.01f * Percent;
        rScores.m_DisplayScore = static_cast<float>(Whole(rScores.m_fScore));
        rScores.m_Rating = Whole(0.99f + 0.1f * Percent);
        rScores.m_DisplayRating = static_cast<float>(rScores.m_Rating);
    }
}
} // namespace

tCheat* tCheat::Get()
{
    static tCheat* s_pCheat = new tCheat;
    return s_pCheat;
}

void tCheat::Initialise()
{
    for (long& counter : m_counters)
        counter = 0;
    m_buttonsHeld = m_buttonsClicked = m_buttonsDebounce = 0;
    m_bChangeStarsActive = m_bDisplayDebugActive = false;
}

const uint32_t* tCheat::GetSequence(Cheats Cheat)
{
    return Cheat >= 0 && Cheat < CHEAT_MAX ? kSequences[Cheat] : nullptr;
}

void tCheat::SetScoresHook(const tCheatScoresHook& Hook)
{
    s_Hook = Hook;
}

const tCheatScoresHook& tCheat::GetScoresHook()
{
    return s_Hook;
}

void tCheat::Update()
{
#if ZQ_DEVTOOLS
    tZQInput* pInput = tZQInput::Get();
    if (pInput == nullptr || pInput->GetUser(0) == nullptr)
        return;
    const tZQInput::tReadData* pSample = pInput->GetUser(0)->ReadInput();
    m_buttonsHeld = pSample != nullptr ? pSample->m_Pressed : 0;
    // Only buttons that were up at the previous sample count, so holding one down advances a
    // sequence once and not at every frame.
    m_buttonsClicked = m_buttonsHeld & ~m_buttonsDebounce;
    m_buttonsDebounce = m_buttonsHeld;
    // A frame without a new press leaves the counters alone, so there is no time limit between two
    // steps.
    if (m_buttonsClicked == 0)
        return;
    for (long cheat = 0; cheat < CHEAT_MAX; ++cheat)
    {
        // Counters stay between 0 and STEPS - 1 from one frame to the next, because reaching END
        // sets them back to 0 below. The four percentage cheats share their first four steps and
        // advance together until the fifth.
        const uint32_t mask = kSequences[cheat][m_counters[cheat]];
        // Other buttons pressed in the same frame do not spoil a step. A press without the wanted
        // button returns the counter to 0 and is not tried as a first step: U, U, U leaves
        // kFinish5 at 0.
        if ((mask & m_buttonsClicked) == mask)
        {
            ++m_counters[cheat];
            if (kSequences[cheat][m_counters[cheat]] == END)
            {
                ActivateCheat(static_cast<Cheats>(cheat), true);
                m_counters[cheat] = 0;
            }
        }
        else
            m_counters[cheat] = 0;
    }
#endif
}

void tCheat::ActivateCheat(Cheats Cheat, bool On)
{
#if ZQ_DEVTOOLS
    if (Cheat < 0 || Cheat >= CHEAT_MAX)
        return;
    ZQDebug_Printf("cheat: %s%s\n", kNames[Cheat], On ? "" : " off");
    tSoundManager::PlaySound("winning", false, false, 1.0f);
    switch (Cheat)
    {
    case CHEAT_FINISH_SONG_5_PERCENT:
        if (On)
            FinishSong(5.0f, 2);
        break;
    case CHEAT_FINISH_SONG_50_PERCENT:
        if (On)
            FinishSong(50.0f, 3);
        break;
    case CHEAT_FINISH_SONG_80_PERCENT:
        if (On)
            FinishSong(80.0f, 4);
        break;
    case CHEAT_FINISH_SONG_100_PERCENT:
        if (On)
            FinishSong(100.0f, 5);
        break;
    case CHEAT_FINISH_SONG_AS_IS:
        if (On)
            FinishSong(-1.0f, -1);
        break;
    case CHEAT_CHANGE_STARS:
        // Update passes only true, so entering the sequence again leaves the switch on. It goes
        // off through a call with On false or through Initialise.
        m_bChangeStarsActive = On;
        break;
    case CHEAT_DISPLAY_DEBUG:
        m_bDisplayDebugActive = On;
        break;
    default:
        break;
    }
#else
    (void)Cheat;
    (void)On;
#endif
}

void tCheat::FinishSong(float Percent, long Stars)
{
    bool singing = false;
    for (long slot = 0; slot < SLOTS && s_Hook.pGetScores != nullptr && s_Hook.pSetScores != nullptr; ++slot)
    {
        // The slot's statistics are read, changed and written back whole, so fields that
        // WriteResult leaves alone keep the values the hook gave.
        tCheatScores scores{};
        if (!s_Hook.pGetScores(slot, scores))
            continue;
        WriteResult(scores, Percent);
        s_Hook.pSetScores(slot, scores);
        singing = true;
    }
    // The stars are forced only when at least one slot answered.
    if (singing && Stars >= 0 && s_Hook.pSetCheatRating != nullptr)
        s_Hook.pSetCheatRating(Stars);
    tSingEd* pSing = s_Hook.pGetSing != nullptr ? s_Hook.pGetSing() : tMain::Get().GetSing();
    if (pSing != nullptr)
        pSing->SetPlaying(false);
}
