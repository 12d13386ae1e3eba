// The frame of the voice effects: named float parameters, named presets of them, and the effect, a push filter
// that owns its presets and applies the current one block by block.
#pragma once

#include "voicekit/signal/PushGraph.h"

#include <cstdint>
#include <initializer_list>

namespace Tivrel::SignalProcessing
{

// Names are 32 bytes, zero-filled; at most 32 characters are copied, so a name of 32 or more has no
// terminating NUL and every reader bounds it at 32.
constexpr uint32_t kEffectNameLength = 32;

class Parameter
{
  public:
    // Types 0 to 2 are known; every parameter of the kit is of type 1, a float.
    static constexpr int32_t kFloatType = 1;

    // The range is declared, never enforced.
    Parameter(const char* name, float value, float minimum, float maximum, int32_t type = kFloatType);
    virtual ~Parameter() = default;

    // The address of the value for the three known types, else null.
    void* CastOfValue();
    template <class T> T GetValue() const { return static_cast<T>(m_fValue); }
    void SetValue(float value) { m_fValue = value; }

    const char* GetName() const { return m_sName; }
    float GetMinimum() const { return m_fMinimum; }
    float GetMaximum() const { return m_fMaximum; }
    int32_t GetType() const { return m_iType; }

  private:
    float m_fValue;
    float m_fMinimum;
    float m_fMaximum;
    char m_sName[kEffectNameLength];
    int32_t m_iType;
};

class Preset
{
  public:
    static constexpr uint32_t kMaxParameters = 16;

    explicit Preset(const char* name);
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;
    ~Preset();

    // Destroys any parameters and makes room for min(n, 16). (The name is spelled as the kit has always had it.)
    void CreateParamaters(uint32_t n);
    // Appends the parameter, which the preset owns from then on, and returns the preset; null (the parameter
    // not taken) when the room made by CreateParamaters is full.
    Preset* RegisterParameter(Parameter* parameter);
    // Entry i, or null when i is not below the count.
    Parameter* GetParameter(uint32_t i) const;
    uint32_t GetParameterCount() const { return m_iParameterCount; }
    const char* GetName() const { return m_sName; }
    // True when the name is the text, compared bytewise within the 32 characters of the name.
    bool HasName(const char* text) const;
    void DestroyParameters();

  private:
    char m_sName[kEffectNameLength];
    Parameter** m_ppParameters = nullptr;
    uint32_t m_iParameterCount = 0;
    uint32_t m_iParameterRoom = 0;
};

// An effect reads the blocks of the pusher it is built on and pushes blocks of the same length.
class Effect : public PushFilter
{
  public:
    static constexpr uint32_t kMaxPresets = 8;

    explicit Effect(SignalBlockPusherIF& input);
    ~Effect() override;

    // Destroys any presets and makes room for min(n, 8). Returns true.
    bool CreatePresets(uint32_t n);
    // Appends the preset, which the effect owns from then on, and returns the effect; null (the preset not
    // taken) when the room made by CreatePresets is full.
    Effect* RegisterPreset(Preset* preset);
    // Makes the first preset of that name current; an unknown name leaves the current preset.
    void SetPreset(const char* name);
    void SetName(const char* name);
    // Returns true.
    bool DestroyPresets();

    Preset* GetCurrentPreset() const { return m_pCurrentPreset; }
    Preset* GetPreset(uint32_t i) const { return i < m_iPresetCount ? m_ppPresets[i] : nullptr; }
    uint32_t GetPresetCount() const { return m_iPresetCount; }
    const char* GetName() const { return m_sName; }

  protected:
    struct ParameterSpec
    {
        const char* name;
        float value;
        float minimum;
        float maximum;
    };
    // Builds a preset of float parameters in the order given and registers it; a preset or parameter that
    // finds no room is destroyed, not leaked.
    void AddPreset(const char* name, std::initializer_list<ParameterSpec> parameters);
    void MakeFirstPresetCurrent() { m_pCurrentPreset = GetPreset(0); }
    // Value of parameter i of the current preset, or the fallback when there is none.
    float CurrentValue(uint32_t i, float fallback) const;
    // Copies the input's date and notifies the receivers: the end of every effect's Process.
    void Finish();
    // Samples of this block: the input's block length, bounded by both blocks.
    uint32_t BlockSamples() const;

  private:
    Preset* m_pCurrentPreset = nullptr;
    Preset** m_ppPresets = nullptr;
    uint32_t m_iPresetCount = 0;
    uint32_t m_iPresetRoom = 0;
    char m_sName[kEffectNameLength];
};

// Copies at most 32 characters of text into a zero-filled name.
void CopyEffectName(char (&name)[kEffectNameLength], const char* text);

} // namespace Tivrel::SignalProcessing
