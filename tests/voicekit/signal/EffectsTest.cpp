// The voice effects: parameters and presets, the factory, the holder that swaps effects in a graph's switcher,
// the gain, and the five effect filters.
#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/ChorusFilter.h"
#include "voicekit/signal/CompressorFilter.h"
#include "voicekit/signal/DelayFilter.h"
#include "voicekit/signal/EffectFactory.h"
#include "voicekit/signal/EffectHolder.h"
#include "voicekit/signal/FilterSwitcher.h"
#include "voicekit/signal/GainFilter.h"
#include "voicekit/signal/PitchShiftFilter.h"
#include "voicekit/signal/RevFilter.h"
#include "voicekit/signal/stk/JCRev.h"

#include "tests/voicekit/foundation/KitTestHooks.h"
#include "tests/voicekit/signal/SignalTestGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Tivrel::SignalProcessing;
using Tivrel::Foundation::TivString;
using Tivrel::Foundation::ZR_DELETE;
using SignalTest::BlockRecorder;
using SignalTest::VectorSource;

namespace EffectsTests
{

class Effects : public KitTest::KitFixture
{
  protected:
    // The factory and the holder manager are shared instances that outlive a test. Without their
    // destruction here, names that one test adds to the factory table would still be there for the
    // next.
    void TearDown() override
    {
        EffectFactory::DestroyInstance();
        EffectHolderManager::DestroyInstance();
        // Effects running at 16000 Hz change the units' shared rate, so it goes back to the
        // default as well.
        stk::Stk::setSampleRate(44100.0f);
        KitFixture::TearDown();
    }
};

// A graph in the shape of a player's voice path: source -> gain -> switcher -> sink, as an effect holder.
class VoicePath : public EffectHolder
{
  public:
    // Each member takes the one before it as its input, so the order in which the members are
    // declared below is also the order in which the graph is linked. Moving one would hand a
    // constructor an object that does not exist yet.
    explicit VoicePath(uint32_t block = 160)
        : source(block, 16000), gain(source, 1.0f), switcher(gain), sink(switcher, 8000, TivString("MicBufferSink"))
    {
        // The EffectHolder base is built before the members, so it can only be told about the
        // switcher here. SetEffect puts its effects into this slot.
        SetFilterSwitcher(&switcher);
        source.StartAutoSampling();
    }
    // The holder deletes an effect when it replaces it, but the last one is deleted here. The
    // destructor body runs before the members are destroyed, so the switcher and the source are
    // still alive when the effect goes.
    ~VoicePath() override { ZR_DELETE(m_pEffect); }

    // Plays the samples through, block by block, and returns what the sink collected.
    std::vector<float> Play(const std::vector<float>& samples)
    {
        source.SetSignal(samples);
        while (!source.Finished())
            source.DoOnFrame();
        std::vector<float> out;
        // The length is read first because it is both the amount asked for and the number of
        // samples copied. If the sink hands out no array, the result is an empty vector.
        const uint32_t n = sink.GetAvailableDataLength();
        if (TivArray<float>* data = sink.GetAvailableData(n))
            out.assign(data->GetData(), data->GetData() + n);
        return out;
    }

    VectorSource source;
    GainFilter gain;
    FilterSwitcher switcher;
    BufferSink sink;
};

// A name that fills its whole room need not end in a zero, so the length is bounded by strnlen and
// the result compared as a std::string.
std::string Name(const char* bounded)
{
    return std::string(bounded, strnlen(bounded, kEffectNameLength));
}

TEST_F(Effects, NamesKeepAtMost32Characters)
{
    const std::string forty(40, 'x');
    Parameter parameter(forty.c_str(), 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(Name(parameter.GetName()), std::string(32, 'x'));
    Preset preset("Hall");
    EXPECT_EQ(Name(preset.GetName()), "Hall");
    EXPECT_TRUE(preset.HasName("Hall"));
    // Names must match over their full length: neither a shorter prefix nor a longer name with the
    // same start is accepted.
    EXPECT_FALSE(preset.HasName("Hal"));
    EXPECT_FALSE(preset.HasName("Halls"));
    EXPECT_NE(parameter.CastOfValue(), nullptr);
    // The last argument selects the value's type. For 3 there is no cast and the result is null,
    // so a caller has to check the pointer before using it.
    EXPECT_EQ(Parameter("odd", 1.0f, 0.0f, 1.0f, 3).CastOfValue(), nullptr);
}

TEST_F(Effects, PresetTakesNoMoreParametersThanItMadeRoomFor)
{
    Preset preset("Test");
    // Room has to be made before parameters are registered, and it sets how many are taken.
    preset.CreateParamaters(2);
    auto* a = ZR_NEW(Parameter, "A", 1.0f, 0.0f, 1.0f);
    auto* b = ZR_NEW(Parameter, "B", 2.0f, 0.0f, 1.0f);
    auto* c = ZR_NEW(Parameter, "C", 3.0f, 0.0f, 1.0f);
    // RegisterParameter returns the preset on success and null when there is no room. The preset
    // then owns what it took, while a refused parameter stays with the caller, which is why only c
    // is deleted here.
    EXPECT_EQ(preset.RegisterParameter(a), &preset);
    EXPECT_EQ(preset.RegisterParameter(b), &preset);
    EXPECT_EQ(preset.RegisterParameter(c), nullptr) << "room for two only";
    ZR_DELETE(c);
    EXPECT_EQ(preset.GetParameter(1), b);
    EXPECT_EQ(preset.GetParameter(2), nullptr);

    // Making room again drops the registered parameters, so a and b must not be used after this
    // call.
    preset.CreateParamaters(40); // room for at most 16
    EXPECT_EQ(preset.GetParameterCount(), 0u) << "the old parameters are gone";
    int taken = 0;
    // The loop makes one parameter more than the limit of 16, so the last is refused and has to be
    // deleted here.
    for (int i = 0; i < 17; ++i) {
        auto* p = ZR_NEW(Parameter, "P", 0.0f, 0.0f, 1.0f);
        if (preset.RegisterParameter(p) != nullptr)
            ++taken;
        else
            ZR_DELETE(p);
    }
    EXPECT_EQ(taken, 16);

    // An effect likewise: the compressor made room for its one preset.
    VectorSource source(4, 16000);
    CompressorFilter compressor(source);
    auto* extra = ZR_NEW(Preset, "Extra");
    EXPECT_EQ(compressor.RegisterPreset(extra), nullptr);
    ZR_DELETE(extra);
    EXPECT_EQ(compressor.GetPresetCount(), 1u);
    // The refused preset never joined the list, so its name is as unknown to the compressor as any
    // other, and the current preset stays.
    compressor.SetPreset("Extra");
    EXPECT_EQ(Name(compressor.GetCurrentPreset()->GetName()), "Compressor Test") << "an unknown preset changes nothing";
}

TEST_F(Effects, FactoryKnowsTheFourEffectsByName)
{
    EffectFactory* factory = EffectFactory::GetInstance();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->GetEffectCount(), 4u);
    const char* names[] = {"Reverb", "Chorus", "Delay", "PitchShift"};
    // The index follows the order of registration, so the position of a name in this list matters
    // as well as its spelling.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(factory->GetEffectName(i), names[i]);

    struct Case
    {
        const char* effect;
        std::vector<std::string> presets;
        // The values are compared exactly, which works because both sides hold the same float
        // literal with no arithmetic in between.
        float firstValue; // parameter 0 of the first preset
    };
    const Case cases[] = {
        {"Reverb", {"Bathroom", "Room", "Hall"}, 0.2f},
        {"Chorus", {"Alien", "Default2"}, 0.9f},
        {"Delay", {"150ms", "450ms", "1000ms"}, 150.0f},
        {"PitchShift", {"-1 Octave", "-1/2 Octave", "-1/4 Octave", "+1/4 Octave", "+1/2 Octave", "+1 Octave"}, 0.5f},
    };
    VectorSource source(160, 16000);
    for (const Case& c : cases) {
        Effect* effect = factory->CreateEffect(c.effect, source);
        ASSERT_NE(effect, nullptr) << c.effect;
        EXPECT_EQ(Name(effect->GetName()), c.effect);
        ASSERT_EQ(effect->GetPresetCount(), c.presets.size()) << c.effect;
        for (uint32_t i = 0; i < c.presets.size(); ++i)
            EXPECT_EQ(Name(effect->GetPreset(i)->GetName()), c.presets[i]) << c.effect;
        // A new effect already has a current preset, so it can process a block without a call to
        // SetPreset.
        ASSERT_EQ(effect->GetCurrentPreset(), effect->GetPreset(0)) << "the first preset is current";
        EXPECT_EQ(effect->GetCurrentPreset()->GetParameter(0)->GetValue<float>(), c.firstValue) << c.effect;
        EXPECT_EQ(effect->OutputBlockLength(), 160u);
        // The caller owns what CreateEffect returns and deletes it while the source it is linked
        // to still exists.
        ZR_DELETE(effect);
    }
    EXPECT_EQ(factory->CreateEffect("Flanger", source), nullptr);
    EXPECT_EQ(factory->CreateEffect("Compressor", source), nullptr) << "the compressor is not offered";
}

TEST_F(Effects, FactoryTableHoldsSixteenNamesOf31Characters)
{
    EffectFactory* factory = EffectFactory::GetInstance();
    const std::string forty(40, 'n');
    // Registration returns 0 when the entry is taken and 1 when the table is full. A longer name
    // is cut to 31 characters and not refused.
    EXPECT_EQ(factory->RegisterEffect(forty.c_str(), &ChorusFilter::CreateInstance), 0u);
    EXPECT_EQ(std::string(factory->GetEffectName(4)), std::string(31, 'n'));
    VectorSource source(16, 16000);
    // The lookup goes by the stored name, so the effect is found under its 31-character form.
    Effect* cut = factory->CreateEffect(std::string(31, 'n').c_str(), source);
    ASSERT_NE(cut, nullptr);
    ZR_DELETE(cut);
    // Names need not be unique: with five entries present, \"More\" goes in eleven times until the
    // table holds 16.
    while (factory->GetEffectCount() < EffectFactory::kMaxEffects)
        ASSERT_EQ(factory->RegisterEffect("More", &DelayFilter::CreateInstance), 0u);
    EXPECT_EQ(factory->RegisterEffect("One too many", &DelayFilter::CreateInstance), 1u);
    EXPECT_EQ(factory->GetEffectCount(), 16u);
}

TEST_F(Effects, HolderSwapsEffectsInItsSlot)
{
    VoicePath path;
    path.SetEffectHolderName("Player1");
    path.SetVisibility(1);

    path.SetEffect("Chorus");
    Effect* first = path.GetEffect();
    ASSERT_NE(first, nullptr);
    // Both counts are taken while one effect is in place. After the swap the number of held
    // buffers must be the same again, while the number of releases must have grown.
    const uint64_t heldWithOne = KitTest::Outstanding();
    const uint64_t releasedBefore = KitTest::Hooks().releases;

    path.SetEffect("Chorus");
    // The allocator may give the second chorus the address of the first, so comparing the two
    // pointers would not show whether a swap took place; the release count does.
    Effect* second = path.GetEffect();
    ASSERT_NE(second, nullptr);
    EXPECT_GT(KitTest::Hooks().releases, releasedBefore) << "the first chorus was deleted";
    EXPECT_EQ(KitTest::Outstanding(), heldWithOne) << "and only the second is held";
    EXPECT_EQ(path.switcher.GetFilter(), second);
    // A first chorus that was still linked would show up here as a third receiver, and below as a
    // second one on the fake pusher.
    EXPECT_EQ(path.switcher.GetReceivers().GetSize(), 2u) << "the sink and the one effect";
    EXPECT_EQ(path.switcher.GetFakePusher().GetReceivers().GetSize(), 1u);
    EXPECT_EQ(std::string(path.GetEffectName().GetString()), "Chorus");

    // A preset name that the current effect does not have is ignored, so the chorus stays on its
    // first preset.
    path.SetEffectPreset("Hall"); // a reverb preset
    EXPECT_EQ(Name(path.GetEffect()->GetCurrentPreset()->GetName()), "Alien");
    path.SetEffectPreset("Default2");
    EXPECT_EQ(Name(path.GetEffect()->GetCurrentPreset()->GetName()), "Default2");

    // Null empties the slot: the effect is removed from the switcher and the holder's effect name
    // becomes empty.
    path.SetEffect(nullptr);
    EXPECT_EQ(path.GetEffect(), nullptr);
    EXPECT_EQ(path.switcher.GetFilter(), nullptr);
    EXPECT_EQ(std::string(path.GetEffectName().GetString()), "");
    const std::vector<float> out = path.Play({0.25f, -0.5f});
    // The two samples fill only the start of a 160-sample block, so the size is checked as a
    // minimum and not as an exact count.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], 0.25f) << "an empty slot passes the voice through";
}

TEST_F(Effects, UnknownEffectLeavesTheSlotEmpty)
{
    // With blocks of 4 the signal is exactly one block long, so the whole output can be compared.
    VoicePath path(4);
    path.SetEffect("Flanger");
    EXPECT_EQ(path.GetEffect(), nullptr);
    // The requested name is kept even though no effect was made, so a name alone does not show
    // that an effect is running; GetEffect does.
    EXPECT_EQ(std::string(path.GetEffectName().GetString()), "Flanger");
    EXPECT_EQ(path.Play({0.1f, 0.2f, 0.3f, 0.4f}), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    VoicePath untouched(4);
    // Clearing a slot that never held an effect is allowed and leaves the sink as the switcher's
    // only receiver.
    untouched.SetEffect(nullptr);
    EXPECT_EQ(untouched.GetEffect(), nullptr);
    EXPECT_EQ(std::string(untouched.GetEffectName().GetString()), "");
    EXPECT_EQ(untouched.switcher.GetReceivers().GetSize(), 1u);
}

TEST_F(Effects, HolderNamesAreTakenLiterallyAndHoldersAreListed)
{
    {
        VoicePath player;
        VoicePath master;
        player.SetEffectHolderName("Player%d %s");
        EXPECT_STREQ(player.GetEffectHolderName().GetString(), "Player%d %s") << "a % is a character, not a format";
        master.SetEffectHolderName("Microphone Master");

        const auto& holders = EffectHolderManager::GetInstance()->GetEffectHolders();
        ASSERT_EQ(holders.GetSize(), 2u);
        EXPECT_EQ(*holders.At(0), &player) << "in creation order";
        EXPECT_EQ(*holders.At(1), &master);
        // Both calls report 1 for null, and the list is left as it was.
        EXPECT_EQ(EffectHolderManager::GetInstance()->RegisterEffectHolder(nullptr), 1u);
        EXPECT_EQ(EffectHolderManager::GetInstance()->UnregisterEffectHolder(nullptr), 1u);
    }
    EXPECT_TRUE(EffectHolderManager::GetInstance()->GetEffectHolders().IsEmpty()) << "holders unregister themselves";
    VoicePath stranger;
    // The first call takes the holder off the list and returns 0; the second no longer finds it
    // and returns 1. The destructor of stranger then runs with the holder already off the list.
    EXPECT_EQ(EffectHolderManager::GetInstance()->UnregisterEffectHolder(&stranger), 0u);
    EXPECT_EQ(EffectHolderManager::GetInstance()->UnregisterEffectHolder(&stranger), 1u);
}

TEST_F(Effects, GainScalesTheBlockAndKeepsTheDate)
{
    VectorSource source(4, 16000);
    GainFilter gain(source, 0.5f);
    BlockRecorder out(gain);
    source.SetSignal({1.0f, 1.0f, 1.0f, 1.0f});
    source.StartAutoSampling();
    source.DoOnFrame();
    EXPECT_EQ(out.blocks[0], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    // The output block carries the date of the input block it was made from, so a receiver behind
    // the gain sees the same times as one in front of it.
    EXPECT_EQ(out.dates[0], source.AcqDate());
    gain.SetGain(2.0f);
    EXPECT_EQ(gain.GetGain(), 2.0f);
}

TEST_F(Effects, CompressorBoostsQuietAndLevelsLoudSignals)
{
    VectorSource source(4, 16000);
    CompressorFilter compressor(source);
    BlockRecorder out(compressor);
    // These are neutral values. The preset is read when a block is processed, so its settings show
    // only after the first DoOnFrame.
    EXPECT_EQ(compressor.GetThreshold(), 1.0f) << "before its first block";
    EXPECT_EQ(compressor.GetSlope(), 0.0f);
    EXPECT_EQ(compressor.GetOutput(), 1.0f);
    EXPECT_EQ(Name(compressor.GetCurrentPreset()->GetName()), "Compressor Test");

    source.SetSignal({0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f});
    source.StartAutoSampling();
    source.DoOnFrame();
    // The smoothed gain starts at 1.0 and moves to the target 4.0 with the release coefficient exp(-10).
    EXPECT_NEAR(out.blocks[0][0], 0.1 * (4.0 - 3.0 * std::exp(-10.0)), 1e-7);
    // Each sample brings the gain closer to its target, so by the fourth sample the difference
    // from 4.0 is too small to matter and 0.1 comes out as 0.4.
    EXPECT_NEAR(out.blocks[0][3], 0.4, 1e-6);
    EXPECT_NEAR(compressor.GetSlope(), -0.2f, 1e-6);

    source.DoOnFrame();
    // Above the threshold of 0.6 the gain falls with the level: 1.5 to the power -0.2 is about
    // 0.922, which makes the gain about 3.69. The 0.9 input then gives about 3.32, so the output
    // may exceed 1.0.
    const double loudGain = 4.0 * std::pow(0.9 / 0.6, -0.2);
    EXPECT_NEAR(out.blocks[1][3], 0.9 * loudGain, 1e-5);
    EXPECT_EQ(out.dates[1], source.AcqDate());

    // A preset value of 0.0 is not applied: the slope stays.
    compressor.GetCurrentPreset()->GetParameter(1)->SetValue(0.0f);
    source.SetSignal({0.9f, 0.9f, 0.9f, 0.9f});
    source.DoOnFrame();
    EXPECT_NEAR(compressor.GetSlope(), -0.2f, 1e-6);
    // A slope of 0.0 would leave the full gain of 4.0 and give 3.6 here; about 3.32 shows that the
    // old slope is still at work.
    EXPECT_NEAR(out.blocks[2][3], 0.9 * loudGain, 1e-5);
}

TEST_F(Effects, PitchShifterIsSilentForItsFirstTenBlocks)
{
    VectorSource source(16, 16000);
    PitchShiftFilter shifter(source);
    BlockRecorder out(shifter);
    // Twelve blocks cover the ten silent ones and two more; the last of them is the one measured.
    std::vector<float> tone(16 * 12);
    // The constant 0.25 makes the very first sample non-zero, so silence at the output cannot come
    // from a silent input.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(0.3f * static_cast<float>(i)) + 0.25f;
    source.SetSignal(tone);
    source.StartAutoSampling();
    for (int b = 0; b < 12; ++b)
        source.DoOnFrame();
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(out.blocks[b], std::vector<float>(16, 0.0f)) << "block " << b;
    float energy = 0.0f;
    for (float x : out.blocks[11])
        energy += x * x;
    EXPECT_GT(energy, 0.01f) << "then the shifted voice is heard";
    EXPECT_EQ(shifter.GetShift(), 0.5f) << "the first preset, -1 octave";
}

TEST_F(Effects, DelayEchoesAfterThePresetDelay)
{
    VectorSource source(160, 16000);
    DelayFilter delay(source);
    BlockRecorder out(delay);
    // 150 * 16000 / 1000 gives 2400 samples, already set at construction.
    EXPECT_EQ(delay.GetDelaySamples(), 2400u) << "150 ms at 16000 Hz";
    delay.SetDelay(1000.0f);
    EXPECT_EQ(delay.GetDelaySamples(), 16000u) << "the echo's maximum";

    std::vector<float> impulse(3200, 0.0f);
    impulse[0] = 1.0f;
    source.SetSignal(impulse);
    source.StartAutoSampling();
    for (int b = 0; b < 20; ++b)
        source.DoOnFrame();
    // The value from SetDelay lasted only until the next block, when the preset's 150 ms replaced
    // it. A lasting change has to be made through the preset.
    EXPECT_EQ(delay.GetDelaySamples(), 2400u) << "the current preset is applied every block";
    EXPECT_EQ(out.blocks[0][0], 0.5f);
    // Block 15 starts at sample 15 * 160 = 2400, so the echo falls on its first sample, at half
    // the height of the impulse.
    EXPECT_EQ(out.blocks[15][0], 0.5f) << "sample 2400";
}

TEST_F(Effects, ChorusAndReverbApplyTheirPresets)
{
    VectorSource source(160, 16000);
    ChorusFilter chorus(source);
    // Both effects hang on the same source, so one DoOnFrame drives the two of them with the same
    // block.
    RevFilter reverb(source);
    BlockRecorder chorusOut(chorus);
    BlockRecorder reverbOut(reverb);
    EXPECT_EQ(chorus.GetModDepth(), 0.05f) << "before its first block";

    // The preset is chosen before the first block, so the reverb starts straight away with Hall's
    // time of 2.0.
    reverb.SetPreset("Hall");
    source.SetSignal(std::vector<float>(320, 0.5f));
    source.StartAutoSampling();
    source.DoOnFrame();
    EXPECT_EQ(chorus.GetModDepth(), 0.9f);
    EXPECT_EQ(chorus.GetModFrequency(), 20.9f) << "applied although outside its declared range";
    EXPECT_EQ(reverb.GetReverbTime(), 2.0f);
    // The unit is reached through a pointer, so the test stops here if there is none.
    ASSERT_NE(reverb.GetUnit(), nullptr);
    EXPECT_EQ(reverb.GetUnit()->getCombLength(0), 647u) << "lengths scaled to the input's rate";
    EXPECT_NEAR(reverbOut.blocks[0][0], 0.8f * 0.5f, 1e-6) << "dry share 0.8 before the wet tail arrives";
    EXPECT_NEAR(chorusOut.blocks[0][0], 0.25f, 1e-6) << "half dry, the voice line still empty";
}

} // namespace EffectsTests
