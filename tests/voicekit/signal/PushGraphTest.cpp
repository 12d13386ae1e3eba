// The push graph: the ring, sinks, window adapter, notification order, switching nodes off, sources' states.
#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/DescriptorCalculator.h"
#include "voicekit/signal/FilterSwitcher.h"
#include "voicekit/signal/GainFilter.h"
#include "voicekit/signal/PushBufferAdapter.h"
#include "voicekit/signal/RingFifo.h"

#include "tests/voicekit/foundation/KitTestHooks.h"
#include "tests/voicekit/signal/SignalTestGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::SignalProcessing;
using Tivrel::Foundation::RingFifo;
using Tivrel::Foundation::TivString;
using SignalTest::BlockRecorder;
using SignalTest::Ramp;
using SignalTest::VectorSource;

namespace PushGraphTests
{

// Steps small graphs frame by frame and checks which samples reach each node, in what order and
// with which date. A source's frame runs its receivers, and each branch is finished before the
// next one starts, so what a sink or recorder holds afterwards shows the path taken. Receivers
// attach themselves to the pusher given to their constructor, which is why a pusher is declared
// before what hangs on it. Many signals are ramps whose sample value gives its position, so one
// value tells where a block began. The ring is tested alone, without a graph.
class PushGraph : public KitTest::KitFixture
{
};

// The caller owns the array and gives it back with ZR_DELETE.
TivArray<float>* MakeArray(const std::vector<float>& values)
{
    auto* a = ZR_NEW(TivArray<float>, static_cast<uint32_t>(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i)
        (*a)[i] = values[i];
    return a;
}

// Peek counts from the oldest sample and removes nothing, so this can be called in the middle of a
// test.
std::vector<float> Contents(const RingFifo& ring)
{
    std::vector<float> v;
    for (uint32_t i = 0; i < ring.Length(); ++i)
        v.push_back(ring.Peek(i));
    return v;
}

TEST_F(PushGraph, RingKeepsOrderAcrossTheWrapAndReportsItsLimits)
{
    RingFifo ring(8);
    TivArray<float>* five = MakeArray({1, 2, 3, 4, 5});
    TivArray<float>* three = MakeArray({6, 7, 8});
    TivArray<float>* four = MakeArray({1, 2, 3, 4});
    TivArray<float>* one = MakeArray({9});
    TivArray<float> out(8);

    // Five in and four out leave one sample; three and then four more make 8 held after 12
    // written, so the last push has to reuse places that the pop freed.
    EXPECT_EQ(ring.Push(*five), 0u);
    EXPECT_EQ(ring.Pop(4), 0u);
    EXPECT_EQ(ring.Push(*three), 0u); // 5, 6, 7, 8
    EXPECT_EQ(ring.Push(*four), 0u);  // wraps past the end of the storage
    EXPECT_EQ(ring.Length(), 8u);
    EXPECT_EQ(ring.MaxLength(), 8u);
    EXPECT_EQ(Contents(ring), (std::vector<float>{5, 6, 7, 8, 1, 2, 3, 4}));

    EXPECT_EQ(ring.Push(*one), RingFifo::kOverflow) << "a full ring takes nothing";
    EXPECT_EQ(ring.Length(), 8u);

    EXPECT_EQ(ring.GetArray(6, &out), 0u);
    EXPECT_EQ(std::vector<float>(out.GetData(), out.GetData() + 6), (std::vector<float>{5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(ring.Length(), 8u) << "GetArray only copies";

    EXPECT_EQ(ring.Pop(8), 0u);
    EXPECT_EQ(ring.Length(), 0u);
    EXPECT_EQ(ring.GetArray(1, &out), RingFifo::kTooFew);

    EXPECT_EQ(ring.Push(*three), 0u);
    // Unlike a read of too many samples, which is refused, a pop of too many discards the three
    // that are held and then reports it.
    EXPECT_EQ(ring.Pop(4), RingFifo::kUnderflow);
    EXPECT_EQ(ring.Length(), 0u) << "an underflow empties the ring";

    Tivrel::Foundation::ZR_DELETE(five);
    Tivrel::Foundation::ZR_DELETE(three);
    Tivrel::Foundation::ZR_DELETE(four);
    Tivrel::Foundation::ZR_DELETE(one);
}

TEST_F(PushGraph, FullSinkDropsTheOldestWholeBlock)
{
    VectorSource source(160, 16000);
    BufferSink sink(source, 8000, TivString("MicBufferSink"));
    // One block more than the sink holds: 50 * 160 = 8000 fills it exactly, and block 51 needs the
    // room of the oldest 160 samples. The first sample kept is then 160 and the last 8159.
    source.SetSignal(Ramp(51 * 160));
    source.StartAutoSampling();

    for (int block = 0; block < 50; ++block)
        source.DoOnFrame();
    EXPECT_EQ(sink.GetAvailableDataLength(), 8000u);

    source.DoOnFrame();
    ASSERT_EQ(sink.GetAvailableDataLength(), 8000u);
    EXPECT_EQ(sink.AcqDate(), TivDate::Frame2Date(51 * 160, 16000)) << "the sink carries its input's date";

    TivArray<float>* data = sink.GetAvailableData(8000);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((*data)[0], 160.0f) << "the first block went";
    EXPECT_EQ((*data)[7999], 51.0f * 160 - 1);
    EXPECT_EQ(sink.GetAvailableDataLength(), 0u);
}

TEST_F(PushGraph, SinkReadsTakeOnlyWhatIsHeld)
{
    VectorSource source(4, 16000);
    BufferSink sink(source, 16, TivString("OutputMicBufferSink"));
    source.SetSignal({0.5f, -1.0f, 1.0f, -0.5f, 0.99999f, 2.0f, -0.00002f, -3.0f});
    source.StartAutoSampling();
    source.DoOnFrame();
    source.DoOnFrame();
    ASSERT_EQ(sink.GetAvailableDataLength(), 8u);

    EXPECT_EQ(sink.GetAvailableData(0), nullptr);
    EXPECT_EQ(sink.GetAvailableData(9), nullptr);
    // The 16-bit read does not return null when refused, so a caller has to check the available
    // length first to know whether the samples are new.
    int16_t* unchanged = sink.GetAvailableIntData(9);
    EXPECT_EQ(unchanged[0], 0) << "the 16-bit array comes back as it was";
    EXPECT_EQ(sink.GetAvailableDataLength(), 8u) << "a refused read takes nothing";

    int16_t* ints = sink.GetAvailableIntData(8);
    // The scale is 32768 with clipping at both ends: 1.0 would be 32768 and becomes 32767.
    // Fractions are cut towards zero, as -0.00002 * 32768 = -0.66 gives 0, where rounding would
    // give -1.
    const int16_t expected[] = {16384, -32768, 32767, -16384, 32767, 32767, 0, -32768};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ints[i], expected[i]) << "sample " << i;
    EXPECT_EQ(sink.GetAvailableDataLength(), 0u);

    source.DoOnFrame(); // zeros past the signal's end
    TivArray<float>* floats = sink.GetAvailableData();
    ASSERT_NE(floats, nullptr);
    // Only 4 samples were held, so the array's size does not tell how many are valid; the
    // available length must be taken before the read, which empties the sink.
    EXPECT_EQ(floats->GetSize(), 16u) << "the output array keeps the capacity as its size";

    source.SetSignal({0.25f, 0.25f, 0.25f, 0.25f});
    source.DoOnFrame();
    sink.ClearBuffer();
    EXPECT_EQ(sink.GetAvailableDataLength(), 0u);
    // The 16-bit read above left 16384 in the first place, so a 0 here shows that this array has
    // been wiped as well.
    EXPECT_EQ(sink.GetAvailableIntData(0)[0], 0);
}

TEST_F(PushGraph, NotificationRunsEachBranchDepthFirstInRegistrationOrder)
{
    VectorSource source(2, 16000);
    GainFilter gain(source, 2.0f);
    BlockRecorder belowGain(gain);
    // Attached to the source after the gain, so it is told only when the gain and the recorder
    // below it have finished.
    BlockRecorder beside(source);
    std::vector<std::string> order;
    belowGain.onUpdate = [&] { order.push_back("below gain"); };
    beside.onUpdate = [&] { order.push_back("beside"); };

    source.SetSignal({1.0f, 2.0f});
    source.StartAutoSampling();
    source.DoOnFrame();

    EXPECT_EQ(order, (std::vector<std::string>{"below gain", "beside"}));
    EXPECT_EQ(belowGain.blocks[0], (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(belowGain.dates[0], source.AcqDate()) << "a filter passes its input's date on";
}

TEST_F(PushGraph, SwitchedOffNodeStopsEverythingBelowIt)
{
    VectorSource source(160, 16000);
    GainFilter gain(source, 1.0f);
    BufferSink voice(gain, 8000, TivString("MicBufferSink"));
    BufferSink raw(source, 8000, TivString("OutputMicBufferSink"));
    source.SetSignal(Ramp(160 * 4, 1.0f));
    source.StartAutoSampling();

    source.DoOnFrame();
    const TivDate before = gain.AcqDate();
    gain.SetEnabled(false);
    gain.SetEnabled(false); // twice: the saved routine must still be the real one
    // This block never reaches the voice sink, not even after the gain is switched on again, while
    // the raw sink on the source's other branch still gets it.
    source.DoOnFrame();
    EXPECT_EQ(voice.GetAvailableDataLength(), 160u);
    EXPECT_EQ(raw.GetAvailableDataLength(), 320u);
    EXPECT_EQ(gain.AcqDate(), before) << "a node that is off keeps its date";
    EXPECT_EQ(gain.AcqBlock()[0], 1.0f) << "and its block";

    gain.SetEnabled(true);
    source.DoOnFrame();
    EXPECT_EQ(voice.GetAvailableDataLength(), 320u);
    // The third block starts at 1 + 2 * 160 = 321.
    EXPECT_EQ(gain.AcqBlock()[0], 321.0f);
}

TEST_F(PushGraph, AdapterWindowsOverlapAndAreDatedAfterTheirLastSample)
{
    VectorSource source(160, 16000);
    PushBufferAdapter adapter(source, 560, 512);
    BlockRecorder windows(adapter);
    std::vector<int> notifiedAtBlock;
    int block = 0;
    windows.onUpdate = [&] { notifiedAtBlock.push_back(block); };

    source.SetSignal(Ramp(160 * 30));
    source.StartAutoSampling();
    for (block = 1; block <= 30; ++block)
        source.DoOnFrame();

    ASSERT_GE(windows.blocks.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const uint32_t first = static_cast<uint32_t>(512 * k);
        // The block count is the window's end divided by 160, rounded up: window 0 needs 560
        // samples and comes with block 4 (640), window 1 needs 1072 and comes with block 7 (1120).
        EXPECT_EQ(notifiedAtBlock[k], static_cast<int>((first + 560 + 159) / 160)) << "window " << k;
        EXPECT_EQ(windows.blocks[k].front(), static_cast<float>(first)) << "window " << k;
        EXPECT_EQ(windows.blocks[k].back(), static_cast<float>(first + 559)) << "window " << k;
    }
    EXPECT_EQ(notifiedAtBlock[0], 4);
    EXPECT_EQ(notifiedAtBlock[1], 7);
    EXPECT_EQ(windows.dates[0], TivDate::Frame2Date(560, 16000));
    // Window dates advance by the hop, not by the arrival of blocks: 35 ms + 32 ms = 67 ms, which
    // must equal the date of frame 1072 exactly.
    EXPECT_EQ(windows.dates[1], TivDate::Frame2Date(560, 16000) + TivDate::Frame2Date(512, 16000));
    EXPECT_EQ(windows.dates[1], TivDate::Frame2Date(1072, 16000));

    // A source that starts again restarts the windows' dates.
    source.StartAutoSampling();
    // The restart comes after 4800 samples, 192 past the start of the next window at 4608, yet the
    // first window after it is dated as if nothing had been played.
    const size_t seen = windows.dates.size();
    for (int i = 0; i < 4; ++i)
        source.DoOnFrame();
    ASSERT_GT(windows.dates.size(), seen);
    EXPECT_EQ(windows.dates[seen], TivDate::Frame2Date(560, 16000));
}

TEST_F(PushGraph, AdapterHopOfZeroIsOneWindow)
{
    VectorSource source(100, 16000);
    PushBufferAdapter adapter(source, 250, 0);
    BlockRecorder windows(adapter);
    // A hop taken literally as 0 would never move on. With 250 the windows lie end to end, and
    // 1000 samples make exactly four.
    EXPECT_EQ(adapter.GetHop(), 250u);
    source.SetSignal(Ramp(1000));
    source.StartAutoSampling();
    for (int i = 0; i < 10; ++i)
        source.DoOnFrame();
    ASSERT_EQ(windows.blocks.size(), 4u);
    EXPECT_EQ(windows.blocks[1].front(), 250.0f);
    EXPECT_EQ(windows.blocks[3].back(), 999.0f);
}

TEST_F(PushGraph, SwitcherPassesThroughUntilAFilterIsSet)
{
    VectorSource source(2, 16000);
    FilterSwitcher switcher(source);
    BlockRecorder sink(switcher);
    EXPECT_EQ(switcher.OutputBlockLength(), 2u);
    EXPECT_EQ(switcher.SampleRate(), 16000u);

    source.SetSignal({1, 2, 3, 4, 5, 6, 7, 8});
    source.StartAutoSampling();
    source.DoOnFrame();
    EXPECT_EQ(sink.blocks.back(), (std::vector<float>{1, 2}));
    EXPECT_EQ(sink.dates.back(), source.AcqDate());

    // The filter hangs on the switcher's fake pusher and not on the source, so it runs only by way
    // of the switcher.
    GainFilter* doubled = ZR_NEW(GainFilter, switcher.GetFakePusher(), 2.0f);
    switcher.SetFilter(doubled);
    source.DoOnFrame();
    // The filter was set after the sink attached, so the sink reads its output of the block before (none yet).
    EXPECT_EQ(sink.blocks.back(), (std::vector<float>{0, 0}));
    source.DoOnFrame();
    // This frame's input is 5, 6, but the sink gets the doubled 3, 4: while the filter is set,
    // this sink runs one block behind.
    EXPECT_EQ(sink.blocks.back(), (std::vector<float>{6, 8}));
    EXPECT_EQ(doubled->AcqDate(), TivDate::Frame2Date(6, 16000)) << "built on the fake pusher, it still gets the date";
    EXPECT_EQ(switcher.GetFakePusher().GetReceivers().GetSize(), 1u);

    // Detached before it is deleted, so that the switcher is not left with a dangling pointer; the
    // filter stays the caller's to delete.
    switcher.SetFilter(nullptr);
    Tivrel::Foundation::ZR_DELETE(doubled);
    EXPECT_EQ(switcher.GetReceivers().GetSize(), 1u) << "only the sink is left";
    source.DoOnFrame();
    EXPECT_EQ(sink.blocks.back(), (std::vector<float>{7, 8}));
}

TEST_F(PushGraph, ReceiversRegisterAndUnregisterThemselves)
{
    VectorSource source(4, 16000);
    auto* first = ZR_NEW(BlockRecorder, source);
    auto* second = ZR_NEW(BlockRecorder, source);
    EXPECT_EQ(source.GetReceivers().GetSize(), 2u);
    Tivrel::Foundation::ZR_DELETE(first);
    EXPECT_EQ(source.GetReceivers().GetSize(), 1u);
    EXPECT_EQ(*source.GetReceivers().At(0), second);
    // 1 means that no such receiver was registered.
    EXPECT_EQ(source.RemoveReceiver(nullptr), 1u);
    Tivrel::Foundation::ZR_DELETE(second);
    EXPECT_TRUE(source.GetReceivers().IsEmpty());
}

TEST_F(PushGraph, SourceStatesGovernPauseResumeAndSetTime)
{
    struct Case
    {
        int32_t state;
        uint32_t pause;
        int32_t afterPause;
        int32_t afterResume;
        uint32_t setTime;
    };
    // Pausing works only while sampling, and a refused pause leaves the state alone. Resuming goes
    // to sampling from any state but kNotOpened and kReserved. The time can be set unless the
    // source is not opened or is sampling.
    const Case cases[] = {
        {SignalSource::kNotOpened, 1, -1, -1, 1}, {SignalSource::kOpened, 1, 0, 2, 0},
        {SignalSource::kStopped, 1, 1, 2, 0},     {SignalSource::kSampling, 0, 1, 2, 1},
        {SignalSource::kReserved, 1, 4, 4, 0},
    };
    class StateSource : public VectorSource
    {
      public:
        StateSource() : VectorSource(4, 16000) {}
        void Set(int32_t state) { m_iSamplingState = state; }
    };
    for (const Case& c : cases) {
        // A new source for each case, as a time accepted in an earlier one would make the date
        // comparison at the end pass by itself.
        StateSource source;
        source.Set(c.state);
        EXPECT_EQ(source.PauseAutoSampling(), c.pause) << "state " << c.state;
        EXPECT_EQ(source.GetSamplingState(), c.afterPause) << "state " << c.state;
        source.Set(c.state);
        // Resume returns 0 even where it changes nothing, so only the state tells whether sampling
        // goes on.
        EXPECT_EQ(source.ResumeAutoSampling(), 0u);
        EXPECT_EQ(source.GetSamplingState(), c.afterResume) << "state " << c.state;
        source.Set(c.state);
        const TivDate time(3, 250);
        EXPECT_EQ(source.SetCurrentTime(time), c.setTime) << "state " << c.state;
        EXPECT_EQ(source.AcqDate() == time, c.setTime == 0) << "state " << c.state;
    }
}

TEST_F(PushGraph, CalculatorTellsItsObserversAfterTakingTheDate)
{
    class Counter : public SignalDescriptorCalculator
    {
      public:
        using SignalDescriptorCalculator::SignalDescriptorCalculator;
        void Process() override { ++runs; }
        int runs = 0;
    };
    class Watcher : public DescriptorObserverIF
    {
      public:
        // Reads the date during the notification itself, which is what shows that the calculator
        // took it before telling its observers.
        void Update(DescriptorCalculator& calculator) override { dates.push_back(calculator.AcqDate()); }
        std::vector<TivDate> dates;
    };

    VectorSource source(160, 16000);
    Counter counter(source);
    Watcher watcher;
    counter.AddObserver(&watcher);
    source.SetSignal(Ramp(320));
    source.StartAutoSampling();
    source.DoOnFrame();
    counter.SetEnabled(false);
    source.DoOnFrame();

    EXPECT_EQ(counter.runs, 1) << "switched off, it computes nothing";
    // The observer was told on both frames: switching a calculator off stops its computing, but
    // not its notifications.
    ASSERT_EQ(watcher.dates.size(), 2u);
    EXPECT_EQ(watcher.dates[0], TivDate::Frame2Date(160, 16000));
    EXPECT_EQ(counter.RemoveObserver(&watcher), 0u);
    EXPECT_EQ(counter.RemoveObserver(&watcher), 1u);
}

} // namespace PushGraphTests
