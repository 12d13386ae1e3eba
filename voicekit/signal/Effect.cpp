/*
 * Stores effects' settings as presets of parameters and gives effects what they share when
 * processing a block. An effect first makes room with CreatePresets, then fills it with AddPreset,
 * then selects a preset; its processing reads values by index through CurrentValue, sizes its loop
 * with BlockSamples and ends with Finish. Ownership runs downwards, from effect to presets to
 * parameters, while the current preset is only a pointer into the effect's own list.
 */
#include "voicekit/signal/Effect.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cstring>

namespace Tivrel::SignalProcessing
{

void CopyEffectName(char (&name)[kEffectNameLength], const char* text)
{
    // Clearing first ends shorter names with NUL and makes a null text an empty name.
    std::memset(name, 0, kEffectNameLength);
    if (text == nullptr)
        return;
    for (uint32_t i = 0; i < kEffectNameLength && text[i] != '\0'; ++i)
        name[i] = text[i];
}

namespace
{
bool NameIs(const char (&name)[kEffectNameLength], const char* text)
{
    // Only 32 characters count, so a stored name of 32 characters also matches a longer text that
    // begins with it; a null text matches nothing.
    return text != nullptr && std::strncmp(name, text, kEffectNameLength) == 0;
}
} // namespace

Parameter::Parameter(const char* name, float value, float minimum, float maximum, int32_t type)
    : m_fValue(value), m_fMinimum(minimum), m_fMaximum(maximum), m_iType(type)
{
    CopyEffectName(m_sName, name);
}

void* Parameter::CastOfValue()
{
    if (m_iType >= 0 && m_iType <= 2)
        return &m_fValue;
    // The storage behind the address above is a float for each of the three types.
    return nullptr;
}

Preset::Preset(const char* name)
{
    CopyEffectName(m_sName, name);
}

Preset::~Preset()
{
    DestroyParameters();
}

void Preset::CreateParamaters(uint32_t n)
{
    DestroyParameters();
    const uint32_t room = n < kMaxParameters ? n : kMaxParameters;
    if (room == 0)
        return;
    // The room is raised only once the array exists; otherwise it stays 0 and RegisterParameter
    // refuses everything.
    m_ppParameters = ZR_NEW_ARRAY(Parameter*, room);
    if (m_ppParameters != nullptr)
        m_iParameterRoom = room;
}

Preset* Preset::RegisterParameter(Parameter* parameter)
{
    if (m_iParameterCount >= m_iParameterRoom)
        return nullptr;
    m_ppParameters[m_iParameterCount++] = parameter;
    return this;
}

Parameter* Preset::GetParameter(uint32_t i) const
{
    if (m_ppParameters == nullptr || i >= m_iParameterCount)
        return nullptr;
    return m_ppParameters[i];
}

bool Preset::HasName(const char* text) const
{
    return NameIs(m_sName, text);
}

void Preset::DestroyParameters()
{
    // Stops at the count, not the room, because the entries beyond it were never filled.
    for (uint32_t i = 0; i < m_iParameterCount; ++i)
        Foundation::ZR_DELETE(m_ppParameters[i]);
    Foundation::ZR_DELETE_ARRAY(m_ppParameters);
    m_iParameterCount = 0;
    m_iParameterRoom = 0;
}

Effect::Effect(SignalBlockPusherIF& input) : PushFilter(input, input.OutputBlockLength())
{
    // The name array has no initialiser, so this clears it until SetName is called.
    CopyEffectName(m_sName, nullptr);
}

Effect::~Effect()
{
    DestroyPresets();
}

bool Effect::CreatePresets(uint32_t n)
{
    DestroyPresets();
    const uint32_t room = n < kMaxPresets ? n : kMaxPresets;
    if (room != 0) {
        m_ppPresets = ZR_NEW_ARRAY(Preset*, room);
        if (m_ppPresets != nullptr)
            m_iPresetRoom = room;
    }
    return true;
}

Effect* Effect::RegisterPreset(Preset* preset)
{
    if (m_iPresetCount >= m_iPresetRoom)
        return nullptr;
    // Registering does not select: the current preset stays as it is until SetPreset or
    // MakeFirstPresetCurrent.
    m_ppPresets[m_iPresetCount++] = preset;
    return this;
}

void Effect::SetPreset(const char* name)
{
    for (uint32_t i = 0; i < m_iPresetCount; ++i) {
        if (m_ppPresets[i]->HasName(name)) {
            m_pCurrentPreset = m_ppPresets[i];
            return;
        }
    }
}

void Effect::SetName(const char* name)
{
    CopyEffectName(m_sName, name);
}

bool Effect::DestroyPresets()
{
    for (uint32_t i = 0; i < m_iPresetCount; ++i)
        Foundation::ZR_DELETE(m_ppPresets[i]);
    Foundation::ZR_DELETE_ARRAY(m_ppPresets);
    m_iPresetCount = 0;
    m_iPresetRoom = 0;
    // The current preset was one of those just deleted, so the pointer must go with them.
    m_pCurrentPreset = nullptr;
    return true;
}

void Effect::AddPreset(const char* name, std::initializer_list<ParameterSpec> parameters)
{
    Preset* preset = ZR_NEW(Preset, name);
    if (preset == nullptr)
        return;
    // The order of the specs becomes the index CurrentValue takes. With 18 specs the first 16 are
    // kept and the last two are destroyed.
    preset->CreateParamaters(static_cast<uint32_t>(parameters.size()));
    for (const ParameterSpec& spec : parameters) {
        Parameter* parameter = ZR_NEW(Parameter, spec.name, spec.value, spec.minimum, spec.maximum);
        if (parameter != nullptr && preset->RegisterParameter(parameter) == nullptr)
            Foundation::ZR_DELETE(parameter);
    }
    // Without an earlier CreatePresets the room is 0, and the preset is destroyed here along with
    // its parameters.
    if (RegisterPreset(preset) == nullptr)
        Foundation::ZR_DELETE(preset);
}

float Effect::CurrentValue(uint32_t i, float fallback) const
{
    const Parameter* parameter = m_pCurrentPreset != nullptr ? m_pCurrentPreset->GetParameter(i) : nullptr;
    return parameter != nullptr ? parameter->GetValue<float>() : fallback;
}

void Effect::Finish()
{
    // The date is set before the receivers run, so those that read it get the date of this block.
    SetDate(m_rPusher.AcqDate());
    Notify();
}

uint32_t Effect::BlockSamples() const
{
    // The smallest of three lengths: a block length of 160 with an input block of 160 and an
    // output block of 128 gives 128, so a loop over it stays inside both arrays.
    uint32_t n = m_rPusher.OutputBlockLength();
    if (n > m_rPusher.AcqBlock().GetSize())
        n = m_rPusher.AcqBlock().GetSize();
    if (n > SignalBlockPusherIF::AcqBlock().GetSize())
        n = SignalBlockPusherIF::AcqBlock().GetSize();
    return n;
}

} // namespace Tivrel::SignalProcessing
