// A scripted session of the development build's full-dance recorder: a performer at pad 1 who answers each prompt
// (after letting go of the buttons first), Wii Remotes 2 and 3 held at a fixed tilt, three seconds of music, and a
// clock that moves 17 ms a presented frame; what the recorder showed, played and saved is kept.
#pragma once

#include "Code/Dance/DanceTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dancesession
{
// Plays the performer and the machine for the recorder under test. StartSession points the tool
// hooks at one tSession: shown text becomes the prompt, Answer picks the buttons for it, and each
// presented frame moves the clock that also times the music. The test fills in the answer and the
// music result before the recorder runs and reads the kept lists and counts afterwards.
struct tSession
{
    unsigned long answerPlayOrRecord = 0x20; // BUTTON2: record motion
    int musicLoad = 0;
    unsigned long clock = 1000;
    unsigned long musicStart = 0;
    bool musicStarted = false;
    std::string musicPath, musicTrack;
    std::string lastPrompt;
    int callsSincePrompt = 0;
    std::vector<std::string> prompts;
    std::vector<std::string> sounds;
    int saves = 0;
    long frames = 0;
};
// The hooks capture nothing and reach the session through this pointer, so the caller's object
// must outlive their use.
inline tSession* s_pSession = nullptr;

inline unsigned long Answer(const std::string& prompt)
{
    if (prompt.find("to record motion") != std::string::npos)
        return s_pSession->answerPlayOrRecord;
    for (const char* pYes : {"to confirm", "Check camera", "Check green screen", "clapper board", "Failed to load music",
                             "Music does not contain"})
        if (prompt.find(pYes) != std::string::npos)
            return 0x10;
    // Text that asks for nothing gets no buttons.
    return 0;
}

inline void StartSession(tSession& session)
{
    s_pSession = &session;
    tDanceToolHooks hooks;
    // The first read after a new prompt finds the pad released; from the second on the answer
    // stays held until the text changes.
    hooks.pPadHeld = [](unsigned long* pHeld)
    {
        *pHeld = ++s_pSession->callsSincePrompt <= 1 ? 0 : Answer(s_pSession->lastPrompt);
        return true;
    };
    hooks.pRemoteAcc = [](long remote, float* pAcc)
    {
        const float right[3] = {0.5f, -1.0f, 0.25f}, left[3] = {-0.5f, -1.0f, 0.0f};
        std::memcpy(pAcc, remote == 2 ? right : left, sizeof right);
        return true;
    };
    hooks.pNow = [] { return s_pSession->clock; };
    // The same text shown frame after frame is kept once; a text that comes back after another is
    // kept again.
    hooks.pShowText = [](const char* pText, float, float, float)
    {
        if (s_pSession->lastPrompt != pText)
        {
            s_pSession->lastPrompt = pText;
            s_pSession->callsSincePrompt = 0;
            s_pSession->prompts.emplace_back(pText);
        }
    };
    hooks.pPresent = []
    {
        s_pSession->clock += 17;
        // ADD_FAILURE only records the failure and would leave the recorder looping, so the
        // process is ended.
        if (++s_pSession->frames > 100000)
        {
            ADD_FAILURE() << "the session never ends; last prompt: " << s_pSession->lastPrompt;
            std::abort();
        }
    };
    hooks.pLoadMusic = [](const char* pPath, const char* pTrack)
    {
        s_pSession->musicPath = pPath;
        s_pSession->musicTrack = pTrack;
        return s_pSession->musicLoad;
    };
    hooks.pMusicReady = [] { return true; };
    hooks.pStartMusic = []
    {
        s_pSession->musicStarted = true;
        s_pSession->musicStart = s_pSession->clock;
    };
    // Without the flag the music would seem to play before its start, as the clock's 1000 is below
    // 0 + 3000. Once started it stops at the 177th frame, 3009 ms on.
    hooks.pMusicPlaying = [] { return s_pSession->musicStarted && s_pSession->clock < s_pSession->musicStart + 3000; };
    hooks.pPlaySound = [](const char* pName) { s_pSession->sounds.emplace_back(pName); };
    hooks.pSaveProgress = [] { ++s_pSession->saves; };
    ::DanceTools::SetHooks(hooks);
}

inline bool Shown(const tSession& session, const std::string& text)
{
    for (const std::string& p : session.prompts)
        if (p.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace dancesession
