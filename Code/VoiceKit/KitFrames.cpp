#include "Code/VoiceKit/KitFrames.h"

#include "Platform/OS/OS.h"
#include "voicekit/scoring/KaraokePlayer.h"
#include "voicekit/scoring/MelodyScorer.h"
#include "voicekit/signal/DrvMicrophone.h"

#include <cmath>
#include <cstdio>
#include <string>

using Tivrel::VoiceMelodyScoring::KaraokeEngine;
using Tivrel::VoiceMelodyScoring::MelodyScorer;

namespace
{
constexpr int kPlayers = 4;
constexpr int kFramesPerLine = 60;
// The kit reads its microphones at a third of their rate: each sample it takes stands for three of the device's.
constexpr uint32_t kDeviceSamplesPerRead = 3;

struct tMicrophone
{
    const Tivrel::SignalProcessing::DrvMicrophone* pSource = nullptr;
    bool Sampling = false;
    uint32_t Captured = 0;
};

tMicrophone g_Microphones[kPlayers];
int g_nPlayers = 0;
long g_nFirst = 1;   // the number of the first frame not reported yet
long g_nPending = 0; // frames recorded and not reported yet
std::string g_Microphone; // the slots' numbers of the pending frames, in the players' order
std::string g_Frames;
bool g_bPaused = false; // a pause was reported and the kit has not gone on yet

const Tivrel::SignalProcessing::DrvMicrophone* SourceOf(const KaraokeEngine& rKit, uint8_t Player)
{
    const auto* pPlayer = rKit.GetPlayer(Player);
    auto* pCalculator = pPlayer != nullptr ? pPlayer->GetFeatureCalculator() : nullptr;
    auto* pSource = pCalculator != nullptr ? pCalculator->GetSignalSource() : nullptr;
    return dynamic_cast<const Tivrel::SignalProcessing::DrvMicrophone*>(pSource);
}
} // namespace

void KitFrames_Begin(const KaraokeEngine& rKit)
{
    g_nPlayers = rKit.GetNumberOfPlayers() < kPlayers ? rKit.GetNumberOfPlayers() : kPlayers;
    for (int p = 0; p < g_nPlayers; ++p)
    {
        tMicrophone& m = g_Microphones[p];
        m.pSource = SourceOf(rKit, static_cast<uint8_t>(p + 1));
        m.Sampling = m.pSource != nullptr && m.pSource->IsSampling();
        m.Captured = m.pSource != nullptr ? m.pSource->GetTotalCapturedSamples() : 0;
    }
}

void KitFrames_End(const KaraokeEngine& rKit)
{
    std::string Slots;
    char Text[32];
    // The scorer's measure in whole microseconds, which gives it back exactly.
    std::snprintf(Text, sizeof Text, " %ld",
                  long(std::lround(double(MelodyScorer::s_fFrameDuration) * 1000.0)));
    std::string Frame = Text;
    for (int p = 0; p < g_nPlayers; ++p)
    {
        const tMicrophone& m = g_Microphones[p];
        const auto* pSource = SourceOf(rKit, static_cast<uint8_t>(p + 1));
        // A source that starts sampling in the frame counts its samples from nothing.
        uint32_t Read = 0;
        if (pSource != nullptr && pSource == m.pSource)
            Read = pSource->GetTotalCapturedSamples() - (m.Sampling ? m.Captured : 0);
        std::snprintf(Text, sizeof Text, ":%lu", static_cast<unsigned long>(Read * kDeviceSamplesPerRead));
        Frame += Text;
        std::snprintf(Text, sizeof Text, " %d", pSource != nullptr ? pSource->GetDeviceIndex() + 1 : 0);
        Slots += Text;
    }
    if (g_nPending != 0 && Slots != g_Microphone)
        KitFrames_Report(false);
    g_Microphone = Slots;
    g_Frames += Frame;
    if (++g_nPending == kFramesPerLine)
        KitFrames_Report(false);
}

void KitFrames_Report(bool Restart)
{
    if (g_nPending != 0)
        OSReport("sing: the kit's frames %ld to %ld (microseconds:samples read of microphones%s):%s\n", g_nFirst,
                 g_nFirst + g_nPending - 1, g_Microphone.c_str(), g_Frames.c_str());
    if (Restart)
        g_bPaused = false;
    g_nFirst = Restart ? 1 : g_nFirst + g_nPending;
    g_nPending = 0;
    g_Frames.clear();
}

void KitFrames_Stopped(unsigned long Time)
{
    KitFrames_Report(true);
    if (!ZQ_DEVTOOLS)
        return;
    OSReport("sing: the kit stopped at %.3f s of the song\n", Time / 1000.0);
}

void KitFrames_Paused(unsigned long Time)
{
    // No line of frames straddles the pause.
    KitFrames_Report(false);
    if (!ZQ_DEVTOOLS)
        return;
    g_bPaused = true;
    OSReport("sing: the kit paused after its frame %ld at %.3f s of the song\n", g_nFirst - 1, Time / 1000.0);
}

void KitFrames_Resumed(unsigned long Time)
{
    if (!g_bPaused)
        return;
    g_bPaused = false;
    OSReport("sing: the kit went on at %.3f s of the song\n", Time / 1000.0);
}
