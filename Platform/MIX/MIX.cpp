/*
 * Keeps one channel of levels per voice and turns it into linear gains for the voice library. The
 * setters store values and set Dirty; MIXUpdateSettings then runs Apply for the marked channels
 * whose voice still has the same holder, while MIXInitChannel runs it at once. Apply gets its
 * gains from two tables, one from pan position to level and one from level to gain. The channels
 * and the sound mode are shared state, and the public functions touch them with interrupts off.
 */
#include "Platform/MIX/MIX.h"

#include "Platform/AX/AXHost.h"
#include "Platform/OS/OSThread.h"

#include <cmath>

namespace
{
struct tChannel
{
    bool InUse;
    // Set when a stored value or the sound mode has changed but the voice's gains have not been
    // computed again yet.
    bool Dirty;
    uint32_t Generation; // of the voice when the channel was initialised
    uint32_t Mode;
    int32_t Input, Fader, Pan, Span;
    int32_t Aux[3];
    int32_t RemoteMain[AX_MAX_REMOTES];
    int32_t RemoteAux[AX_MAX_REMOTES];
};

tChannel s_Channels[AX_MAX_VOICES];
uint32_t s_SoundMode = MIX_SOUND_MODE_STEREO;

// Holds interrupts off for its scope. It hands back the state it was given instead of switching
// them on, so one such scope may lie inside another.
class tInterruptsOff
{
  public:
    tInterruptsOff() : m_bEnabled(OSDisableInterrupts()) {}
    ~tInterruptsOff() { OSRestoreInterrupts(m_bEnabled); }
    tInterruptsOff(const tInterruptsOff&) = delete;
    tInterruptsOff& operator=(const tInterruptsOff&) = delete;

  private:
    bool m_bEnabled;
};

// Levels of one side of a constant-power pan (or span) in tenths of a decibel. 0 to 64 spans the first quarter
// turn's first half, 64 to 127 its second, so 64 is the exact centre and both ends are hard.
struct tPanLevels
{
    int32_t Level[128][2]; // [position][0: the side at 0 (left, rear), 1: the side at 127 (right, front)]
    tPanLevels()
    {
        const double quarter = std::acos(-1.0) / 4;
        for (int p = 0; p < 128; ++p)
        {
            // Position 64 gives pi/4, where both sides get 200 * log10(0.7071), rounded to -30.
            // The upper half has 63 steps, so 127 lands on pi/2.
            const double angle = p <= 64 ? quarter * p / 64 : quarter + quarter * (p - 64) / 63;
            Level[p][0] = ToLevel(std::cos(angle));
            Level[p][1] = ToLevel(std::sin(angle));
        }
        Level[0][1] = Level[127][0] = MIX_LEVEL_OFF;
    }
    static int32_t ToLevel(double gain)
    {
        if (gain <= 0.0)
            return MIX_LEVEL_OFF;
        const double level = std::round(200.0 * std::log10(gain));
        return level < MIX_LEVEL_OFF ? MIX_LEVEL_OFF : static_cast<int32_t>(level);
    }
};

struct tGainTable
{
    int32_t Gain[MIX_LEVEL_MAX - MIX_LEVEL_SILENT + 1];
    tGainTable()
    {
        // Set by hand, as the formula would round to 1 at MIX_LEVEL_SILENT. Level 0 gives 32768
        // and level 60 gives 65381.
        Gain[0] = 0;
        for (int32_t level = MIX_LEVEL_SILENT + 1; level <= MIX_LEVEL_MAX; ++level)
            Gain[level - MIX_LEVEL_SILENT] = static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, level / 200.0)));
    }
};

const tPanLevels& PanLevels()
{
    static const tPanLevels s_Levels;
    return s_Levels;
}

int32_t Clamp127(int32_t value)
{
    return value < 0 ? 0 : (value > 127 ? 127 : value);
}

// The rear, folded into the front of its side.
constexpr int32_t kRearFold = -30;

void ComputeMainGains(uint32_t mode, int32_t level, int32_t pan, int32_t span, int32_t gains[2])
{
    const tPanLevels& table = PanLevels();
    pan = Clamp127(pan);
    span = Clamp127(span);
    if (mode == MIX_SOUND_MODE_MONO)
    {
        gains[0] = gains[1] = MIXHost_LevelToGain(level);
        return;
    }
    // Surround adds front and rear as gains, not as levels. At level 0, pan 0 and span 0 the front
    // is off and the left output gets the rear at -30, a gain of 23198.
    for (int side = 0; side < 2; ++side)
    {
        const int32_t panned = level + table.Level[pan][side];
        if (mode == MIX_SOUND_MODE_STEREO)
            gains[side] = MIXHost_LevelToGain(panned);
        else
            gains[side] = MIXHost_LevelToGain(panned + table.Level[span][1]) +
                          MIXHost_LevelToGain(panned + table.Level[span][0] + kRearFold);
    }
}

// InUse alone is not enough: it stays set when the voice changes hands, and only the generation
// shows that the channel is stale.
bool Owns(const tChannel& channel, const AXVPB* voice)
{
    return channel.InUse && channel.Generation == AXHost_GetVoiceGeneration(voice);
}

tChannel* ChannelOf(const AXVPB* voice)
{
    return AXHost_IsVoice(voice) ? &s_Channels[voice->index] : nullptr;
}

// The remotes take the input level without the fader, pan or sound mode. Mode, Aux and RemoteAux
// play no part.
void Apply(AXVPB* voice, const tChannel& channel)
{
    AXHostVoiceGains gains = {};
    const int32_t level = channel.Input + channel.Fader;
    ComputeMainGains(s_SoundMode, level, channel.Pan, channel.Span, gains.main);
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
        gains.remote[r] = MIXHost_LevelToGain(channel.Input + channel.RemoteMain[r]);
    AXHost_SetVoiceGains(voice, gains);
}
} // namespace

int32_t MIXHost_LevelToGain(int32_t level)
{
    static const tGainTable s_Table;
    // Has to come before the lookup, whose index would be negative for levels under
    // MIX_LEVEL_SILENT.
    if (level <= MIX_LEVEL_SILENT)
        return 0;
    if (level > MIX_LEVEL_MAX)
        level = MIX_LEVEL_MAX;
    return s_Table.Gain[level - MIX_LEVEL_SILENT];
}

void MIXHost_MainGains(int32_t level, int32_t pan, int32_t span, int32_t gains[2])
{
    tInterruptsOff off;
    ComputeMainGains(s_SoundMode, level, pan, span, gains);
}

void MIXInitSpecifyMem(void* memory)
{
    (void)memory;
    // Builds both tables now; without this call they are built at their first use.
    PanLevels();
    MIXHost_LevelToGain(0);
}

// Takes the channel over without asking Owns, so whatever an earlier holder left in it is wiped.
void MIXInitChannel(AXVPB* voice, uint32_t mode, int32_t input, int32_t auxA, int32_t auxB, int32_t auxC, int32_t pan,
                    int32_t span, int32_t fader)
{
    tInterruptsOff off;
    tChannel* channel = ChannelOf(voice);
    if (!channel)
        return;
    *channel = tChannel{};
    channel->InUse = true;
    channel->Generation = AXHost_GetVoiceGeneration(voice);
    channel->Mode = mode;
    channel->Input = input;
    channel->Aux[0] = auxA;
    channel->Aux[1] = auxB;
    channel->Aux[2] = auxC;
    channel->Pan = Clamp127(pan);
    channel->Span = Clamp127(span);
    channel->Fader = fader;
    // The cleared value 0 would mean full level, so the remotes have to be turned off explicitly.
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
        channel->RemoteMain[r] = channel->RemoteAux[r] = MIX_LEVEL_OFF;
    Apply(voice, *channel);
}

// Dirty may stay set here. The next update then clears it without applying anything, since Owns
// fails once InUse is false.
void MIXReleaseChannel(AXVPB* voice)
{
    tInterruptsOff off;
    tChannel* channel = ChannelOf(voice);
    if (!channel || !Owns(*channel, voice))
        return;
    channel->InUse = false;
    AXHost_SetVoiceGains(voice, AXHostVoiceGains{});
}

void MIXSetInput(AXVPB* voice, int32_t input)
{
    tInterruptsOff off;
    tChannel* channel = ChannelOf(voice);
    if (!channel || !Owns(*channel, voice))
        return;
    channel->Input = input;
    channel->Dirty = true;
}

void MIXRmtSetVolumes(AXVPB* voice, uint32_t mode, int32_t main0, int32_t main1, int32_t main2, int32_t main3,
                      int32_t aux0, int32_t aux1, int32_t aux2, int32_t aux3)
{
    (void)mode;
    tInterruptsOff off;
    tChannel* channel = ChannelOf(voice);
    if (!channel || !Owns(*channel, voice))
        return;
    const int32_t mains[AX_MAX_REMOTES] = {main0, main1, main2, main3};
    const int32_t auxes[AX_MAX_REMOTES] = {aux0, aux1, aux2, aux3};
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
    {
        channel->RemoteMain[r] = mains[r];
        channel->RemoteAux[r] = auxes[r];
    }
    channel->Dirty = true;
}

// Gains of channels in use follow at the next update, but a channel initialised before then gets
// the new mode at once.
void MIXSetSoundMode(uint32_t mode)
{
    tInterruptsOff off;
    s_SoundMode = mode > MIX_SOUND_MODE_SURROUND ? MIX_SOUND_MODE_SURROUND : mode;
    for (tChannel& channel : s_Channels)
        channel.Dirty = channel.InUse;
}

uint32_t MIXGetSoundMode()
{
    tInterruptsOff off;
    return s_SoundMode;
}

void MIXUpdateSettings()
{
    tInterruptsOff off;
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
    {
        tChannel& channel = s_Channels[i];
        if (!channel.Dirty)
            continue;
        channel.Dirty = false;
        AXVPB* voice = AXHost_GetVoice(i);
        if (Owns(channel, voice))
            Apply(voice, channel);
        else
            channel.InUse = false; // the voice has moved on to another holder
    }
}

// Only the records are reset: gains already handed to the voices are not changed here.
void MIXHost_Quit()
{
    tInterruptsOff off;
    for (tChannel& channel : s_Channels)
        channel = tChannel{};
    s_SoundMode = MIX_SOUND_MODE_STEREO;
}
