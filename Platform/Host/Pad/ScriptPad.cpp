/*
 * Parses a text script into command lists, one per channel, and plays them back as remote input
 * when the channels are read. Load checks each line with ParseCommand, then sorts the commands of
 * each channel by poll and hands them over. Read is what moves a script forward: it takes the
 * commands now due, updates the channel's lasting remote state through Apply, and builds samples
 * from copies of that state with ToSample. GetInfo and Disconnect work on the same lasting state,
 * so their results depend on how many reads came before. Channels advance independently, each by
 * its own poll count.
 */
#include "Platform/Host/Pad/ScriptPad.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace
{
struct tButtonName
{
    const char* pName;
    uint32_t Bit;
};

// Names match without regard to case ("plus" works as well as "PLUS"), unlike command names, which
// must match exactly.
const tButtonName s_Buttons[] = {
    {"LEFT", KPAD_BUTTON_LEFT}, {"RIGHT", KPAD_BUTTON_RIGHT}, {"UP", KPAD_BUTTON_UP},     {"DOWN", KPAD_BUTTON_DOWN},
    {"A", KPAD_BUTTON_A},       {"B", KPAD_BUTTON_B},         {"1", KPAD_BUTTON_1},       {"2", KPAD_BUTTON_2},
    {"PLUS", KPAD_BUTTON_PLUS}, {"MINUS", KPAD_BUTTON_MINUS}, {"HOME", KPAD_BUTTON_HOME}, {"C", KPAD_BUTTON_C},
    {"Z", KPAD_BUTTON_Z},
};

struct tOpName
{
    const char* pName;
    tScriptPad::tOp Op;
    int Floats;     // number arguments
    bool PerSample; // may follow "sample K"
};

// The number count matters only to commands that reach the check at the end of ParseCommand. Those
// that take words, buttons or whole numbers carry 0 here and check their arguments in their own
// case. "pointer off" has no row, since it is recognised while "pointer" is parsed.
const tOpName s_Ops[] = {
    {"connect", tScriptPad::OP_CONNECT, 0, false},    {"disconnect", tScriptPad::OP_DISCONNECT, 0, false},
    {"samples", tScriptPad::OP_SAMPLES, 0, false},    {"hold", tScriptPad::OP_HOLD, 0, true},
    {"press", tScriptPad::OP_PRESS, 0, true},         {"release", tScriptPad::OP_RELEASE, 0, true},
    {"pointer", tScriptPad::OP_POINTER, 2, true},     {"dist", tScriptPad::OP_DIST, 1, true},
    {"horizon", tScriptPad::OP_HORIZON, 2, true},     {"acc", tScriptPad::OP_ACC, 3, true},
    {"extension", tScriptPad::OP_EXTENSION, 0, true}, {"stick", tScriptPad::OP_STICK, 2, true},
    {"rstick", tScriptPad::OP_RSTICK, 2, true},       {"nunchukacc", tScriptPad::OP_NUNCHUKACC, 3, true},
    {"error", tScriptPad::OP_ERROR, 0, true},         {"battery", tScriptPad::OP_BATTERY, 0, false},
};

// Accepts a decimal token only if all of it is used and the result lies from min to max, both
// included. "12x", "" and an overflowing number are refused, and then value is left untouched.
bool ParseInt(const std::string& token, long min, long max, long* value)
{
    if (token.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *value = v;
    return true;
}

bool ParseFloat(const std::string& token, float* value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    const float v = std::strtof(token.c_str(), &end);
    // An overflowing number becomes infinity in strtof, so the finite check refuses it along with
    // a literal "inf" or "nan".
    if (*end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Parses one line's command words (after poll and channel) into cmd; an error text otherwise.
std::string ParseCommand(const std::vector<std::string>& words, size_t first, tScriptPad::tCommand* cmd)
{
    size_t at = first;
    // -1 marks a lasting command. Read uses the sign to tell these from commands for one sample.
    cmd->Sample = -1;
    if (at < words.size() && words[at] == "sample")
    {
        long sample = 0;
        if (at + 1 >= words.size() || !ParseInt(words[at + 1], 0, KPAD_MAX_SAMPLES - 1, &sample))
            return "\"sample\" needs a sample number from 0 to 15";
        cmd->Sample = static_cast<int32_t>(sample);
        at += 2;
    }
    if (at >= words.size())
        return "missing command";
    const std::string& name = words[at++];
    const tOpName* op = nullptr;
    for (const tOpName& candidate : s_Ops)
        if (name == candidate.pName)
            op = &candidate;
    if (!op)
        return "unknown command '" + name + "'";
    // Read takes the connection and the sample count from the lasting state before it copies it
    // for each sample, and GetInfo takes the battery from there too. Setting them in one sample's
    // copy would have no effect.
    if (cmd->Sample >= 0 && !op->PerSample)
        return "'" + name + "' cannot apply to one sample";
    cmd->Op = op->Op;
    cmd->Bits = 0;
    cmd->Value[0] = cmd->Value[1] = cmd->Value[2] = 0.0f;
    const size_t argCount = words.size() - at;

    switch (op->Op)
    {
    case tScriptPad::OP_HOLD:
    case tScriptPad::OP_PRESS:
    case tScriptPad::OP_RELEASE:
        for (; at < words.size(); ++at)
        {
            const tButtonName* button = nullptr;
            for (const tButtonName& candidate : s_Buttons)
                if (strcasecmp(words[at].c_str(), candidate.pName) == 0)
                    button = &candidate;
            if (!button)
                return "unknown button '" + words[at] + "'";
            cmd->Bits |= button->Bit;
        }
        // "hold" with no buttons is valid and lets go of everything, because it replaces the whole
        // set. An empty "press" or "release" would change nothing, so it is refused.
        if (op->Op != tScriptPad::OP_HOLD && cmd->Bits == 0)
            return "'" + name + "' needs at least one button";
        return "";
    case tScriptPad::OP_SAMPLES:
    {
        long count = 0;
        if (argCount != 1 || !ParseInt(words[at], 0, KPAD_MAX_SAMPLES, &count))
            return "\"samples\" needs a count from 0 to 16";
        cmd->Bits = static_cast<uint32_t>(count);
        return "";
    }
    case tScriptPad::OP_POINTER:
        if (argCount == 1 && words[at] == "off")
        {
            cmd->Op = tScriptPad::OP_POINTER_OFF;
            return "";
        }
        // Anything but "off" goes on to the number check below, so "pointer 0.5" is refused there
        // for having one number instead of two.
        break;
    case tScriptPad::OP_EXTENSION:
        if (argCount == 1 && words[at] == "none")
            cmd->Bits = KPAD_FORMAT_CORE;
        else if (argCount == 1 && words[at] == "nunchuk")
            cmd->Bits = KPAD_FORMAT_NUNCHUK;
        else if (argCount == 1 && words[at] == "classic")
            cmd->Bits = KPAD_FORMAT_CLASSIC;
        else
            return "\"extension\" takes none, nunchuk or classic";
        return "";
    case tScriptPad::OP_ERROR:
    {
        long code = 0;
        if (argCount != 1 || !ParseInt(words[at], -128, 127, &code))
            return "\"error\" needs a code from -128 to 127";
        // The code passes through int8_t so that its sign survives storage in the unsigned field:
        // -1 is stored as 0xFFFFFFFF, and Apply's cast back to int8_t gives -1 again.
        cmd->Bits = static_cast<uint32_t>(static_cast<int8_t>(code));
        return "";
    }
    case tScriptPad::OP_BATTERY:
        if (argCount == 1 && (words[at] == "low" || words[at] == "ok"))
        {
            cmd->Bits = words[at] == "low" ? 1 : 0;
            return "";
        }
        return "\"battery\" takes low or ok";
    default:
        break;
    }

    // The count must match exactly, so extra words are refused as well: "connect now" fails
    // because "connect" takes 0 numbers.
    if (argCount != static_cast<size_t>(op->Floats))
        return "'" + name + "' takes " + std::to_string(op->Floats) + " number(s)" +
               (op->Op == tScriptPad::OP_POINTER ? " or off" : "");
    for (int i = 0; i < op->Floats; ++i)
        if (!ParseFloat(words[at + i], &cmd->Value[i]))
            return "bad number '" + words[at + i] + "'";
    return "";
}

// Changes only the remote it is given. Read passes the channel's lasting state for ordinary
// commands and a throwaway copy for "sample K" commands, which is what limits the latter to one
// sample.
void Apply(const tScriptPad::tCommand& cmd, tScriptPad::tRemote& r)
{
    switch (cmd.Op)
    {
    case tScriptPad::OP_CONNECT:
        r.Connected = true;
        break;
    case tScriptPad::OP_DISCONNECT:
        r.Connected = false;
        break;
    case tScriptPad::OP_SAMPLES:
        r.Samples = static_cast<int32_t>(cmd.Bits);
        break;
    case tScriptPad::OP_HOLD:
        r.Hold = cmd.Bits;
        break;
    case tScriptPad::OP_PRESS:
        r.Hold |= cmd.Bits;
        break;
    case tScriptPad::OP_RELEASE:
        r.Hold &= ~cmd.Bits;
        break;
    case tScriptPad::OP_POINTER:
        r.PointerValid = true;
        r.Pos = {cmd.Value[0], cmd.Value[1]};
        break;
    case tScriptPad::OP_POINTER_OFF:
        r.PointerValid = false;
        break;
    case tScriptPad::OP_DIST:
        r.Dist = cmd.Value[0];
        break;
    case tScriptPad::OP_HORIZON:
        r.Horizon = {cmd.Value[0], cmd.Value[1]};
        break;
    case tScriptPad::OP_ACC:
        r.Acc = {cmd.Value[0], cmd.Value[1], cmd.Value[2]};
        break;
    case tScriptPad::OP_EXTENSION:
        r.Format = static_cast<uint8_t>(cmd.Bits);
        break;
    case tScriptPad::OP_STICK:
        r.Stick = {cmd.Value[0], cmd.Value[1]};
        break;
    case tScriptPad::OP_RSTICK:
        r.RStick = {cmd.Value[0], cmd.Value[1]};
        break;
    case tScriptPad::OP_NUNCHUKACC:
        r.NunchukAcc = {cmd.Value[0], cmd.Value[1], cmd.Value[2]};
        break;
    case tScriptPad::OP_ERROR:
        r.Error = static_cast<int8_t>(cmd.Bits);
        break;
    case tScriptPad::OP_BATTERY:
        r.LowBattery = cmd.Bits != 0;
        break;
    }
}

// The stick and Nunchuk values are written only for the matching format; with any other they stay
// zero in the sample. The remote keeps them, so a "stick" given before "extension nunchuk" shows
// up once the format changes.
KPADStatus ToSample(const tScriptPad::tRemote& r)
{
    KPADStatus s = {};
    s.hold = r.Hold;
    s.acc = r.Acc;
    s.pos = r.Pos;
    s.horizon = r.Horizon;
    s.dist = r.Dist;
    s.dpd_valid_fg = r.PointerValid ? 2 : 0;
    s.data_format = r.Format;
    s.wpad_err = r.Error;
    if (r.Format == KPAD_FORMAT_NUNCHUK)
    {
        s.ex_status.fs.stick = r.Stick;
        s.ex_status.fs.acc = r.NunchukAcc;
    }
    else if (r.Format == KPAD_FORMAT_CLASSIC)
    {
        s.ex_status.cl.lstick = r.Stick;
        s.ex_status.cl.rstick = r.RStick;
    }
    return s;
}
} // namespace

bool tScriptPad::Load(const char* text, size_t size, std::string* error)
{
    // The old script and its state go first, and the new commands are stored only after every line
    // has parsed. An early return therefore leaves all channels empty rather than half loaded.
    for (tChannel& channel : m_Channels)
        channel = tChannel{};
    m_MotorChanges.clear();

    std::vector<tCommand> parsed[WPAD_CHANNELS];
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < size)
    {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        std::string line(text + at, end - at);
        // Steps over the newline. On a last line without one, this ends one past size, which also
        // ends the loop.
        at = end + 1;
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the text.
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::vector<std::string> words;
        std::istringstream stream(line);
        for (std::string word; stream >> word;)
            words.push_back(word);
        if (words.empty())
            continue;

        std::string reason;
        long poll = 0, chan = 0;
        tCommand cmd = {};
        if (words.size() < 3)
            reason = "expected <poll> <channel> <command>";
        else if (!ParseInt(words[0], 0, 0x7FFFFFFF, &poll))
            reason = "bad poll number '" + words[0] + "'";
        else if (!ParseInt(words[1], 0, WPAD_CHANNELS - 1, &chan))
            reason = "bad channel '" + words[1] + "' (0 to 3)";
        else
            reason = ParseCommand(words, 2, &cmd);
        if (!reason.empty())
        {
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        cmd.Poll = static_cast<int32_t>(poll);
        parsed[chan].push_back(cmd);
    }

    for (int32_t c = 0; c < WPAD_CHANNELS; ++c)
    {
        // The sort must be stable, because commands of the same poll take effect in script order.
        // "5 0 hold A" followed by "5 0 press B" holds both buttons; the other way round, the hold
        // replaces B and leaves only A.
        std::stable_sort(parsed[c].begin(), parsed[c].end(),
                         [](const tCommand& a, const tCommand& b) { return a.Poll < b.Poll; });
        m_Channels[c].Commands = std::move(parsed[c]);
    }
    return true;
}

bool tScriptPad::LoadFile(const char* path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        // Loading an empty text drops the previous script, so an unopened file leaves the device
        // as empty as a refused one.
        Load("", 0, nullptr);
        if (error)
            *error = std::string(path) + ": cannot be opened";
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    std::string reason;
    if (!Load(text.data(), text.size(), &reason))
    {
        if (error)
            *error = std::string(path) + ": " + reason;
        return false;
    }
    return true;
}

int32_t tScriptPad::Read(int32_t chan, KPADStatus* samples, int32_t max)
{
    if (chan < 0 || chan >= WPAD_CHANNELS)
        return 0;
    tChannel& channel = m_Channels[chan];
    // Counts the read even when the remote is not connected, so a script can time a later
    // "connect" by poll number.
    const int32_t poll = channel.Polls++;

    // Commands of this poll that change the remote from now on; the ones for single samples are kept aside.
    std::vector<const tCommand*> perSample;
    for (; channel.Next < channel.Commands.size() && channel.Commands[channel.Next].Poll <= poll; ++channel.Next)
    {
        const tCommand& cmd = channel.Commands[channel.Next];
        if (cmd.Sample < 0)
            Apply(cmd, channel.Remote);
        else if (cmd.Poll == poll)
            perSample.push_back(&cmd);
    }

    if (!channel.Remote.Connected)
        return 0;
    const int32_t count = std::min(channel.Remote.Samples, max);
    for (int32_t i = 0; i < count; ++i)
    {
        // Each sample starts from a fresh copy, taken after all lasting commands of this poll.
        // With "0 0 sample 1 press A" and then "0 0 hold B", sample 1 has A and B and the others
        // only B. A command for a sample at or beyond count has no effect.
        tRemote remote = channel.Remote;
        for (const tCommand* cmd : perSample)
            if (cmd->Sample == i)
                Apply(*cmd, remote);
        samples[i] = ToSample(remote);
    }
    return count;
}

// Reports the state as of the last read: a remote with "connect" at poll 0 is still absent here
// until the channel is read once. info is written only when the result is true.
bool tScriptPad::GetInfo(int32_t chan, WPADInfo* info)
{
    if (chan < 0 || chan >= WPAD_CHANNELS || !m_Channels[chan].Remote.Connected)
        return false;
    info->lowBat = m_Channels[chan].Remote.LowBattery ? 1 : 0;
    info->battery = m_Channels[chan].Remote.LowBattery ? 1 : 4;
    return true;
}

void tScriptPad::SetMotor(int32_t chan, bool on)
{
    // Each call is recorded, even when it repeats the current state. The poll stored is the number
    // of reads done, so a change made between the reads of polls 0 and 1 is logged as 1.
    if (chan >= 0 && chan < WPAD_CHANNELS)
        m_MotorChanges.push_back({m_Channels[chan].Polls, chan, on});
}

void tScriptPad::Disconnect(int32_t chan)
{
    if (chan < 0 || chan >= WPAD_CHANNELS)
        return;
    // Only the connection is dropped. Held buttons, pointer and the rest stay, the script keeps
    // advancing with each read, and a later "connect" command brings the remote back with that
    // state.
    m_Channels[chan].Remote.Connected = false;
    ++m_Channels[chan].Disconnects;
}

int32_t tScriptPad::GetPollCount(int32_t chan) const
{
    return chan >= 0 && chan < WPAD_CHANNELS ? m_Channels[chan].Polls : 0;
}

int32_t tScriptPad::GetDisconnectCount(int32_t chan) const
{
    return chan >= 0 && chan < WPAD_CHANNELS ? m_Channels[chan].Disconnects : 0;
}
