// Animation records, packed keys and the animation list asset: files written by the animation writer, loaded
// through the asset reader, sampled and played.
#include "AnimTestSupport.h"
#include "ModelWriter.h"

#include <array>

namespace
{
constexpr float PI = 3.14159265f;

std::array<float, 4> AxisAngle(float x, float y, float z, float angle)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2) / l;
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// Two nodes; node 1 has translation, rotation, visibility and camera keys over 10 frames in the format given.
tAnimListDesc KeyedList(uint32_t Format, bool bPacked)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(2));
    tAnimClipDesc c = EmptyClip(2, 10);
    std::vector<std::array<float, 3>> t;
    std::vector<std::array<float, 4>> r;
    std::vector<uint8_t> vis;
    std::vector<float> cam;
    for (int f = 0; f < 10; ++f)
    {
        // The keys run linearly with the frame, so a value between two frames can be foretold
        // exactly: frame 2.5 must give (2.5, 5, -0.5).
        t.push_back({static_cast<float>(f), 2.0f * static_cast<float>(f), -0.5f});
        r.push_back(AxisAngle(0, 0, 1, 0.1f * static_cast<float>(f)));
        // Ten frames in steps of 25 end at 225, which still fits a byte.
        vis.push_back(static_cast<uint8_t>(f * 25));
        // Camera keys are pairs, field of view first and roll second: frame 3 holds 43 and 0.75.
        cam.push_back(40.0f + static_cast<float>(f));
        cam.push_back(0.25f * static_cast<float>(f));
    }
    const auto tk = bPacked ? AnimPackedTranslationKeys(t) : AnimVectorKeys(t);
    const auto rk = bPacked ? AnimPackedRotationKeys(r) : AnimQuatKeys(r);
    tAnimNodeKeysDesc& n = c.Nodes[1];
    n.Format = Format;
    // Bit 28 of the format puts a header before each channel's keys. The header is told whether
    // the keys are packed, so the format's own packing bits stay clear in that case.
    const bool headers = (Format & (1u << 28)) != 0;
    n.Channels.push_back(Channel(0, headers ? AnimChannelWithHeader(bPacked, {}, tk) : tk));
    n.Channels.push_back(Channel(1, headers ? AnimChannelWithHeader(bPacked, {}, rk) : rk));
    // Visibility and camera keys do not go through AnimChannelWithHeader; four zero bytes take the
    // header's place before them, and nothing does when the format has no headers.
    std::vector<uint8_t> pre = headers ? std::vector<uint8_t>{0, 0, 0, 0} : std::vector<uint8_t>{};
    std::vector<uint8_t> v = pre;
    v.insert(v.end(), vis.begin(), vis.end());
    n.Channels.push_back(Channel(4, v));
    std::vector<uint8_t> cm = pre;
    const auto cf = AnimFloats(cam);
    cm.insert(cm.end(), cf.begin(), cf.end());
    n.Channels.push_back(Channel(14, cm));
    d.Clips.push_back(c);
    // Both animations play clip 0 and differ only in their ID and the rotation flag, so a test can
    // compare the two readings of the same rotation key.
    d.Anims.push_back({7, tZQAnim::FLAG_ENGINE_ROTATIONS, 0, 0, 0});
    d.Anims.push_back({8, 0, 0, 0, 0});
    return d;
}
} // namespace

TEST(AnimKeys, PackedTranslationsAndRotationsDecode)
{
    const uint8_t zero[8] = {};
    // The starting values differ from the expected results, so a component the unpacking failed to
    // write would show.
    zqvector v(9.0f, 9.0f, 9.0f, 5.0f);
    MSPNTRAN_UnPack(zero, &v);
    // The value is exactly -524287/1024, in keeping with the step of 1/1024 that the tolerances
    // further down allow for.
    EXPECT_FLOAT_EQ(v.X, -511.9990234375f);
    EXPECT_FLOAT_EQ(v.Z, -511.9990234375f);
    EXPECT_EQ(v.pad, 5.0f); // only X, Y and Z are written
    const uint8_t middle[8] = {0x1C, 0xE7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    MSPNTRAN_UnPack(middle, &v);
    EXPECT_EQ(v.X, 0.0f);
    EXPECT_EQ(v.Y, 0.0f);
    EXPECT_EQ(v.Z, 0.0f);

    const uint8_t rot[6] = {0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF};
    zqquat q;
    MSPNROT_UnPack2(rot, &q);
    // X is the component left out of the bytes. It is rebuilt from unit length, and since the
    // three stored ones come out only about 0.00002 from zero, it lands within 1e-6 of 1.
    EXPECT_NEAR(q.X, 1.0f, 1e-6f);
    EXPECT_NEAR(q.Y, -0.0000216f, 2e-6f);
    EXPECT_NEAR(q.W, -0.0000216f, 2e-6f);

    // Round trips through the writer's packing, each component left out in turn.
    for (const auto& src : {AxisAngle(1, 0, 0, 2.5f), AxisAngle(0, 1, 0, 2.5f), AxisAngle(0, 0, 1, 2.9f),
                            AxisAngle(1, 2, 3, 0.3f), AxisAngle(-1, 0.5f, 0.2f, 1.0f)})
    {
        // The component left out is the largest. The turns of 2.5 and 2.9 about single axes make
        // that X, Y and Z in turn; the last two sources turn by 1 or less, which leaves W the
        // largest.
        const auto bytes = AnimPackedRotationKeys({src});
        MSPNROT_UnPack2(bytes.data(), &q);
        // A quaternion and its negative are the same rotation and the packing may return either,
        // so the test takes the size of the dot product, which is 1 for equal rotations, and
        // ignores its sign.
        const float dot = q.X * src[0] + q.Y * src[1] + q.Z * src[2] + q.W * src[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
    }
    const auto tb = AnimPackedTranslationKeys({{1.5f, -300.25f, 1000.0f}});
    MSPNTRAN_UnPack(tb.data(), &v);
    EXPECT_FLOAT_EQ(v.X, 1.5f);
    EXPECT_NEAR(v.Y, -300.25f, 1.0f / 1024.0f);
    EXPECT_NEAR(v.Z, 1000.0f, 1.0f / 1024.0f);
}

TEST_F(AnimTest, KeysSampleAlikeInEveryFormat)
{
    // The four runs are plain keys, packed keys named by format bits 29 and 30, and headered
    // channels with plain and then packed keys.
    const uint32_t H = 1u << 28, PR = 1u << 29, PT = 1u << 30;
    for (auto [format, packed] : {std::pair{0u, false}, std::pair{PR | PT, true}, std::pair{H, false},
                                  std::pair{H, true}})
    {
        SCOPED_TRACE(format);
        // The two headered runs have the same format number, so the packed ones get a "p" in their
        // name. The lists stay loaded until the test ends and are found by name, so the names must
        // differ.
        tZQAnimList* pList = LoadList(KeyedList(format, packed), "Keys" + std::to_string(format) + (packed ? "p" : ""));
        ASSERT_NE(pList, nullptr);
        const tZQAnim* pAnim = pList->GetAnim(0);
        // Packed translations are allowed two steps of 1/1024; plain floats must come back almost
        // exactly.
        const float tol = packed ? 2.0f / 1024.0f : 1e-6f;
        tZQRotTransScale prs;
        // Node 1 at frame 3 reads the fourth key of each channel: translation (3, 6, -0.5), a turn
        // of 0.3 and a field of view of 43.
        pAnim->GetNodeRotationTranslationScale(1, 3, &prs);
        EXPECT_NEAR(prs.m_Translation.X, 3.0f, tol);
        EXPECT_NEAR(prs.m_Translation.Y, 6.0f, tol);
        EXPECT_NEAR(prs.m_Translation.Z, -0.5f, tol);
        const auto q = AxisAngle(0, 0, 1, 0.3f);
        // The keys turn about Z only, so X and Y add nothing to the dot product and are left out
        // of it.
        EXPECT_NEAR(std::fabs(prs.m_Rotation.Z * q[2] + prs.m_Rotation.W * q[3]), 1.0f, 1e-4f);
        EXPECT_TRUE(prs.HasCameraData());
        EXPECT_FLOAT_EQ(prs.m_fFov, 43.0f);
        // The node has no scale channel, so the scale must come back as 1.
        EXPECT_EQ(prs.m_Scale.X, 1.0f);
        // Without the engine-rotation flag the rotation is conjugated.
        tZQRotTransScale other;
        pList->GetAnim(1)->GetNodeRotationTranslationScale(1, 3, &other);
        // Conjugating negates X, Y and Z and keeps W. Both animations read the same stored key, so
        // the comparison needs no tolerance for packing.
        EXPECT_FLOAT_EQ(other.m_Rotation.Z, -prs.m_Rotation.Z);
        EXPECT_FLOAT_EQ(other.m_Rotation.W, prs.m_Rotation.W);

        const msnodedata* pNode = pAnim->NodeData(1);
        zqvector t(0, 0, 0);
        // The node data is asked directly here, with a fractional frame: halfway between the keys
        // 2 and 3 of X lies 2.5.
        ASSERT_TRUE(pNode->GetTranslation(2.5f, &t));
        EXPECT_NEAR(t.X, 2.5f, tol);
        EXPECT_EQ(pNode->GetVisibility(2.5f), 62); // 50 + 0.5 x 25, truncated
        // A frame a hair past a key adds far less than one unit to 75, and truncation drops it.
        EXPECT_EQ(pNode->GetVisibility(3.000001f), 75);
        float fov = 0, roll = 0;
        // Field of view and roll are both blended: (42 + 43) / 2 = 42.5 and (0.5 + 0.75) / 2 =
        // 0.625.
        ASSERT_TRUE(pNode->GetCameraData(2.5f, fov, roll));
        EXPECT_FLOAT_EQ(fov, 42.5f);
        EXPECT_FLOAT_EQ(roll, 0.625f);
        // Frames past the clip read its last key.
        pNode->GetPRS(25.5f, &prs);
        // The last key belongs to frame 9, so X is 9 and the visibility 9 x 25 = 225, with no wrap
        // and no reading beyond the keys.
        EXPECT_NEAR(prs.m_Translation.X, 9.0f, tol);
        EXPECT_EQ(pNode->GetVisibility(40.0f), 225);

        // A node without channels: defaults, translation untouched.
        const msnodedata* pBare = pAnim->NodeData(0);
        tZQRotTransScale bare;
        // GetPRS keeps the caller's translation when the node has no translation channel, so a
        // caller must fill it first. The animation's own GetNodeRotationTranslationScale supplies
        // the rest translation instead, as the model tool test at the end of the file relies on.
        bare.m_Translation.Set(4, 5, 6, 0);
        pBare->GetPRS(2L, &bare);
        EXPECT_EQ(bare.m_Translation.Y, 5.0f);
        EXPECT_EQ(bare.m_Rotation.W, 1.0f);
        EXPECT_FALSE(bare.HasCameraData());
        EXPECT_FALSE(bare.HasOrientatedScale());
        EXPECT_EQ(pBare->GetVisibility(1.0f), 255);
    }
}

TEST_F(AnimTest, LookUpTableMapsFramesToKeys)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(1));
    tAnimClipDesc c = EmptyClip(1, 10);
    // Bit 28 is needed for the table to be read: it says that a header, which carries the table,
    // comes before the keys.
    c.Nodes[0].Format = 1u << 28;
    // The table has one entry per frame and each entry is a key index, so ten frames share three
    // keys. Frame 3 has entry 1, which is the second key, with X = 20.
    c.Nodes[0].Channels.push_back(
        Channel(0, AnimChannelWithHeader(false, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2},
                                         AnimVectorKeys({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}))));
    d.Clips.push_back(c);
    d.Anims.push_back({1, 0, 0, 0, 0});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    const msnodedata* pNode = pList->GetAnim(0)->NodeData(0);
    const float expect[10] = {10, 10, 10, 20, 20, 20, 20, 30, 30, 30};
    for (long f = 0; f < 10; ++f)
    {
        zqvector v(0, 0, 0);
        // The second argument is the channel, 0 for translations. The frames are whole, so the
        // values jump from key to key without blending.
        ASSERT_TRUE(pNode->GetVector(f, 0, &v));
        EXPECT_EQ(v.X, expect[f]) << f;
    }
}

TEST_F(AnimTest, FrameNumbersAndNextFrame)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(1));
    // A clip of 31 frames has the frames 0 to 30. The last frame and the looping period are
    // therefore both 30, not 31.
    d.Clips.push_back(EmptyClip(1, 31));
    d.Clips.push_back(EmptyClip(1, 10, 2));
    d.Clips.push_back(EmptyClip(1, 1, 3));
    // The last field picks the clip: the first two animations share the 31-frame clip with and
    // without looping, the third has ten frames and the fourth a single one.
    d.Anims.push_back({1, tZQAnim::FLAG_LOOPING, 0, 0, 0});
    d.Anims.push_back({2, 0, 0, 0, 0});
    d.Anims.push_back({3, 0, 0, 0, 1});
    d.Anims.push_back({4, tZQAnim::FLAG_LOOPING, 0, 0, 2});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    const tZQAnim* pLoop = pList->GetAnim(0);
    const tZQAnim* pOnce = pList->GetAnim(1);
    const tZQAnim* pTen = pList->GetAnim(2);
    const tZQAnim* pOne = pList->GetAnim(3);

    long a = -1, b = -1;
    // The ten-frame clip ends at frame 9, so 9.75 has no next frame to blend with. Both numbers
    // become 9 and the fraction 0, which keeps a caller from reading a key 10.
    EXPECT_EQ(pTen->GetFrameNos(9.75f, a, b), 0.0f);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 9);
    EXPECT_FLOAT_EQ(pTen->GetFrameNos(3.25f, a, b), 0.25f);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    // Frames before the start are held at 0 rather than wrapped.
    pTen->GetFrameNos(-4.5f, a, b);
    EXPECT_EQ(a, 0);

    uint32_t play = tZQAnim::PLAY_LOOP;
    EXPECT_FLOAT_EQ(pLoop->NextFrame(29.5f, 1.0f, &play), 0.5f); // the period is 30
    // Stepping backwards wraps too: 0.5 - 1 = -0.5, and adding the period gives 29.5.
    EXPECT_FLOAT_EQ(pLoop->NextFrame(0.5f, -1.0f, &play), 29.5f);
    // One step may span many laps, so taking off a single period is not enough; the remainder of
    // 1.0e9 by 30 is 10.
    EXPECT_FLOAT_EQ(pLoop->NextFrame(0.0f, 1.0e9f, &play), std::fmod(1.0e9f, 30.0f));
    // Without the looping flag on the animation, PLAY_LOOP restarts it at the exact end: forwards
    // at 0 and backwards at 30. The half frame left over is dropped, unlike in the looping
    // animation above.
    EXPECT_EQ(pOnce->NextFrame(29.5f, 1.0f, &play), 0.0f);
    EXPECT_EQ(pOnce->NextFrame(0.5f, -1.0f, &play), 30.0f);
    // Wrapping and restarting leave the play state as it was; only holding and finishing change it
    // in this test.
    EXPECT_EQ(play, static_cast<uint32_t>(tZQAnim::PLAY_LOOP));

    // A play state without PLAY_LOOP stops at the last frame, and the state is replaced by 256,
    // which marks it as finished.
    play = 2;
    EXPECT_EQ(pOnce->NextFrame(29.5f, 1.0f, &play), 30.0f);
    EXPECT_EQ(play, 256u);
    EXPECT_EQ(pOnce->NextFrame(30.0f, 1.0f, &play), 30.0f);
    EXPECT_EQ(pOnce->NextFrame(12.0f, 1.0f, &play), 12.0f); // finished: no stepping
    EXPECT_EQ(play, 256u);

    // PLAY_HOLD lasts for one call: the frame stays at 7 and the flag is cleared from the caller's
    // state, so the next call steps on to 8.
    play = tZQAnim::PLAY_LOOP | tZQAnim::PLAY_HOLD;
    EXPECT_EQ(pLoop->NextFrame(7.0f, 1.0f, &play), 7.0f);
    EXPECT_EQ(play, static_cast<uint32_t>(tZQAnim::PLAY_LOOP));
    EXPECT_EQ(pLoop->NextFrame(7.0f, 1.0f, &play), 8.0f);

    // A looping clip of one frame has no period: it stays at frame 0, whatever the step.
    play = tZQAnim::PLAY_LOOP;
    // The period is the frame count less one, here 0. A remainder by zero would give NaN, and the
    // frame would never recover from it.
    EXPECT_EQ(pOne->NextFrame(0.0f, 1.0f, &play), 0.0f);
    EXPECT_EQ(pOne->NextFrame(0.0f, -3.0f, &play), 0.0f);
}

TEST_F(AnimTest, EventsFireOncePerCrossing)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(1));
    tAnimClipDesc c = EmptyClip(1, 31);
    tAnimTrackDesc t;
    t.Name = "Steps";
    // The events lie 5 frames apart and well away from both ends of the lap, which the playing
    // loop below depends on.
    for (float f : {10.0f, 15.0f, 20.0f})
        t.Events.push_back({f, 0.5f, 2.0f, f / 10.0f, "step" + std::to_string(static_cast<int>(f))});
    c.Tracks.push_back(t);
    tAnimTrackDesc old;
    old.Version = 1;
    old.Name = "Old";
    // The duration and value of 9 are there to show that they do not survive in a version 1 track:
    // the value is read back as 0 below.
    old.Events.push_back({3.0f, 0.0f, 9.0f, 9.0f, "x"});
    c.Tracks.push_back(old);
    d.Clips.push_back(c);
    d.Anims.push_back({1, tZQAnim::FLAG_LOOPING, 0, 0, 0});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    const tZQAnim* pAnim = pList->GetAnim(0);
    ASSERT_EQ(pAnim->GetNumEventTracks(), 2);
    // Track names are matched without regard to case: the track was written as "Steps".
    const tZQAnimEventTrack* pTrack = pList->GetRawAnim(0)->GetEventTrack("STEPS");
    ASSERT_NE(pTrack, nullptr);
    // An event exactly at the start of the interval does not count, so 10 is passed over and 15 is
    // returned before 20. This keeps an event from firing twice when one step ends on it and the
    // next begins there.
    EXPECT_EQ(pTrack->GetEventIndex(10.0f, 20.0f), 1);
    EXPECT_EQ(pTrack->GetEvent(1)->GetValue(), 1.5f);
    EXPECT_EQ(pTrack->GetEvent(1)->GetDuration(), 2.0f);
    EXPECT_STREQ(pTrack->GetEvent(2)->GetName(), "step20");
    // A version 1 track has no duration or value.
    EXPECT_EQ(pAnim->GetEventTrack(1)->GetEvent(0)->GetValue(), 0.0f);

    // Playing two loops at 0.7 frames a step: each event fires once per lap.
    int fired[3] = {};
    uint32_t play = tZQAnim::PLAY_LOOP;
    float frame = 0.0f;
    // 85 steps of 0.7 make 59.5 frames, just short of two laps of 30, so a third pass over the
    // events cannot begin.
    for (int i = 0; i < 85; ++i)
    {
        const float next = pAnim->NextFrame(frame, 0.7f, &play);
        // The step that wraps ends below where it began and is no valid interval. Skipping it
        // loses nothing here, as no event lies near the seam.
        if (next >= frame)
        {
            // A step of 0.7 can hold at most one of these events, so a single index is enough: the
            // step from 9.8 to 10.5 gives event 0. Steps without an event give a negative index.
            const long e = pTrack->GetEventIndex(frame, next);
            if (e >= 0)
                ++fired[e];
        }
        frame = next;
    }
    EXPECT_EQ(fired[0], 2);
    EXPECT_EQ(fired[1], 2);
    EXPECT_EQ(fired[2], 2);

    EXPECT_EQ(pList->GetRawAnim(0)->GetEventTrack("none"), nullptr);
    EXPECT_EQ(m_Reports.Count("Event Track doesn't exist"), 1);
    // The clip has the tracks 0 and 1, so 2 is the first index outside. An unknown name and a bad
    // index both return null, each with its own report.
    EXPECT_EQ(pList->GetRawAnim(0)->GetEventTrack(2L), nullptr);
    EXPECT_EQ(m_Reports.Count("Invalid Event Track Index"), 1);
}

TEST_F(AnimTest, CameraAndTargetRoots)
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    // None of the three nodes has a parent, so each is a root. The target belongs to its camera by
    // name alone, "cam1" and "cam1.Target".
    s.Nodes.push_back({"cam1", -1, -1, {1, 1, 1}, {0, 0, 0}});
    s.Nodes.push_back({"cam1.Target", -1, -1, {1, 1, 1}, {0, 0, 0}});
    s.Nodes.push_back({"other", -1, -1, {1, 1, 1}, {0, 0, 0}});
    d.Skeletons.push_back(s);
    tAnimClipDesc c = EmptyClip(3, 5);
    c.Nodes[0].Channels.push_back(Channel(0, AnimVectorKeys({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})));
    c.Nodes[0].Channels.push_back(Channel(14, AnimFloats({30, 0, 40, 0.1f, 50, 0.2f, 60, 0.3f, 70, 0.4f})));
    c.Nodes[1].Channels.push_back(Channel(0, AnimVectorKeys({{0, 9, 0}, {0, 8, 0}, {0, 7, 0}, {0, 6, 0}, {0, 5, 0}})));
    d.Clips.push_back(c);
    d.Anims.push_back({1, 0, 0, 0, 0});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    const tZQAnim* pAnim = pList->GetAnim(0);
    EXPECT_EQ(pAnim->NumRoots(), 3);
    EXPECT_EQ(pAnim->FindRootNode("OTHER"), 2);
    EXPECT_EQ(pAnim->GetCLocAnim(), nullptr);
    zqvector pos(0, 0, 0), target(0, 0, 0);
    float fov = 0, roll = 0;
    // Frame 1.5 blends the second and third keys: position (1 + 2) / 2, field of view (40 + 50) /
    // 2 and, from the target node, Y = (8 + 7) / 2.
    ASSERT_TRUE(pAnim->GetCamera("cam1", &pos, fov, roll, 1.5f, &target));
    EXPECT_FLOAT_EQ(pos.X, 1.5f);
    EXPECT_FLOAT_EQ(fov, 45.0f);
    EXPECT_FLOAT_EQ(target.Y, 7.5f);
    // Frame 99 is held at the last frame, 4. The target may be null when the caller does not want
    // it, even though this camera has one.
    ASSERT_TRUE(pAnim->GetCamera("cam1", &pos, fov, roll, 99.0f, nullptr));
    EXPECT_FLOAT_EQ(pos.X, 4.0f);
    EXPECT_FLOAT_EQ(roll, 0.4f);
    // A root without a camera channel still succeeds: it gets a default field of view and no roll.
    // The result alone therefore does not tell whether the node has camera keys.
    ASSERT_TRUE(pAnim->GetCamera("other", &pos, fov, roll, 1.0f, nullptr));
    EXPECT_FLOAT_EQ(fov, 0.6981317f);
    EXPECT_EQ(roll, 0.0f);
    EXPECT_FALSE(pAnim->GetCamera("missing", &pos, fov, roll, 1.0f, nullptr));
    // A null name fails like an unknown one but is also reported.
    EXPECT_FALSE(pAnim->GetCamera(nullptr, &pos, fov, roll, 1.0f, nullptr));
    EXPECT_EQ(m_Reports.Count("No pName"), 1);
}

TEST_F(AnimTest, ListsShareClipsVelocityAndOldVersions)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(3));
    d.Skeletons.push_back(ChainSkeleton(5));
    tAnimClipDesc c = EmptyClip(3, 3);
    // Each frame holds eight floats: the first four become m_T and the last four m_Q.
    c.Velocity = {{{0, 0, 0, 0, 1, 0, 0, 2}}, {{2, 0, 0, 0, 0, 1, 0, 4}}, {{4, 0, 0, 0, 0, 1, 0, 4}}};
    d.Clips.push_back(c);
    tAnimClipDesc none;
    // A clip without a skeleton has no nodes, so its node queries below must come back empty
    // instead of reading the four bytes given as its block.
    none.Skeleton = -1;
    none.Frames = 4;
    none.RawBlock = {1, 2, 3, 4};
    d.Clips.push_back(none);
    d.Anims.push_back({1, 0, 0, 0, 0});
    d.Anims.push_back({2, 0, 0, 0, 0});
    d.Anims.push_back({3, 0, 0, 0, 1});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    // The largest skeleton counts even though no clip uses it: the second has 5 nodes, while the
    // clips use the first or none.
    EXPECT_EQ(pList->GetMaxNodes(), 5);
    // Animations that name the same clip share one raw animation instead of holding copies.
    EXPECT_EQ(pList->GetAnim(0)->GetRawAnim(), pList->GetAnim(1)->GetRawAnim());
    tZQAnimVelocity v;
    ASSERT_TRUE(pList->GetAnim(0)->GetVelocity(v, 0.5f));
    EXPECT_FLOAT_EQ(v.m_T.X, 1.0f);
    // Halfway from X to Y about Z.
    EXPECT_NEAR(v.m_Q.X, std::cos(PI / 4), 1e-3f);
    EXPECT_NEAR(v.m_Q.Y, std::sin(PI / 4), 1e-3f);
    // W is blended on its own, apart from the direction: (2 + 4) / 2 = 3.
    EXPECT_FLOAT_EQ(v.m_Q.W, 3.0f);
    const tZQAnim* pNone = pList->GetAnim(2);
    EXPECT_EQ(pNone->NumNodes(), 0);
    EXPECT_EQ(pNone->FindRootNode("n0"), -1);
    EXPECT_EQ(pNone->RootNode(0), nullptr);
    EXPECT_FALSE(pNone->GetVelocity(v, 0.0f));
    EXPECT_EQ(pList->GetAnim(3), nullptr);
    EXPECT_EQ(m_Reports.Count("Animation index is out of range."), 1);
    EXPECT_EQ(pList->GetRawAnim(2), nullptr);

    // Version 2: velocity, no tracks; version 1: neither.
    for (int version : {1, 2, 3})
    {
        tAnimListDesc o;
        o.DataVersion = version;
        o.Skeletons.push_back(ChainSkeleton(1));
        tAnimClipDesc oc = EmptyClip(1, 2);
        oc.Velocity = {{{1, 0, 0, 0, 1, 0, 0, 0}}, {{1, 0, 0, 0, 1, 0, 0, 0}}};
        o.Clips.push_back(oc);
        o.Anims.push_back({1, 0, 0, 0, 0});
        tZQAnimList* pOld = LoadList(o, "Old" + std::to_string(version));
        ASSERT_NE(pOld, nullptr) << version;
        // The writer is given the same velocity for each version, so the data version alone
        // decides whether there is any to read.
        EXPECT_EQ(pOld->GetAnim(0)->GetVelocity(v, 0.0f), version >= 2);
    }
}

// The DATA chunk of an old exporter (below version 3) is left-handed: each load reports it at the default level,
// naming the file, and goes on.
TEST_F(AnimTest, OldLeftHandedDataIsReported)
{
    for (int version : {1, 2, 3, 4})
    {
        SCOPED_TRACE(version);
        tAnimListDesc d;
        d.DataVersion = version;
        d.Skeletons.push_back(ChainSkeleton(1));
        d.Clips.push_back(EmptyClip(1, 2));
        d.Anims.push_back({1, 0, 0, 0, 0});
        // The reports pile up over the passes, so without this an earlier version's message would
        // be counted again for a later one.
        m_Reports.Clear();
        const std::string name = "Handed" + std::to_string(version);
        tZQAnimList* pList = LoadList(d, name);
        ASSERT_NE(pList, nullptr);
        EXPECT_EQ(pList->GetNumAnims(), 1);
        EXPECT_EQ(m_Reports.Count("Animation list is in old left-handed format, this could cause problems. "
                                  "Re-export with Wexmor. " +
                                  name + "_list"),
                  version < 3 ? 1 : 0)
            << ::testing::PrintToString(m_Reports.All());
    }
}

// A DATA or LIST chunk of version 0 is not read; the list keeps what its other chunks hold.
TEST_F(AnimTest, ChunksOfVersionZeroLeaveTheRestOfTheList)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(3));
    d.Skeletons.push_back(ChainSkeleton(2));
    d.Clips.push_back(EmptyClip(3, 4));
    d.Anims.push_back({1, 0, 0, 0, 0});
    d.Anims.push_back({2, 0, 0, 0, 0});

    // A LIST of version 0: the skeletons and clips stay, without animations.
    std::string ast = AnimListToAst("NoList", d);
    // The change is made in the writer's text. The check comes first because replacing at npos
    // would throw, and a changed wording in the writer should fail here plainly.
    const std::string list = "chunk LIST id=0 version=1";
    ASSERT_NE(ast.find(list), std::string::npos);
    ast.replace(ast.find(list), list.size(), "chunk LIST id=0 version=0");
    LoadAst(ast, "NoList_list");
    tZQAnimList* pNoList = tZQAnimList::Find("NoList");
    ASSERT_NE(pNoList, nullptr);
    EXPECT_TRUE(pNoList->IsValid());
    EXPECT_EQ(pNoList->GetNumSkeletons(), 2);
    EXPECT_EQ(pNoList->GetMaxNodes(), 3);
    ASSERT_EQ(pNoList->GetNumRawAnims(), 1);
    EXPECT_EQ(pNoList->GetRawAnim(0)->m_nFrames, 4u);
    EXPECT_EQ(pNoList->GetNumAnims(), 0);

    // A DATA of version 0 whose LIST plays nothing: the skeletons stay, without clips.
    tAnimListDesc noData = d;
    noData.DataVersion = 0;
    // An animation would name a clip that is not there, and the table of damaged lists below shows
    // such a list being refused.
    noData.Anims.clear();
    tZQAnimList* pNoData = LoadList(noData, "NoData");
    ASSERT_NE(pNoData, nullptr);
    EXPECT_EQ(pNoData->GetNumSkeletons(), 2);
    EXPECT_EQ(pNoData->GetMaxNodes(), 3);
    EXPECT_EQ(pNoData->GetNumRawAnims(), 0);
    EXPECT_EQ(pNoData->GetNumAnims(), 0);
}

TEST_F(AnimTest, DamagedListsAreRefused)
{
    struct tCase
    {
        const char* pName;
        // Each case starts from the same healthy list and changes it here. A null report marks a
        // change that does no harm, after which the list must load.
        void (*Damage)(tAnimListDesc&);
        const char* pReport;
    };
    const tCase cases[] = {
        {"long node name", [](tAnimListDesc& d) { d.Skeletons[0].Nodes[1].Name = std::string(32, 'x'); },
         "32 characters or more"},
        {"parent after child", [](tAnimListDesc& d) { d.Skeletons[0].Nodes[1].Parent = 2; }, "has parent 2"},
        {"parent in another root",
         [](tAnimListDesc& d)
         {
             // Node 2 becomes a second root and the new node 3 hangs under node 0. That parent
             // does come before its child, but it lies in another root's subtree.
             d.Skeletons[0].Nodes[2].Parent = -1;
             d.Skeletons[0].Nodes.push_back({"n3", 0, -1, {1, 1, 1}, {0, 0, 0}});
             // The clip needs data for the added node too, or the list could be refused for its
             // node count instead.
             d.Clips[0].Nodes.resize(4);
         },
         "has parent 0"},
        {"flip outside", [](tAnimListDesc& d) { d.Skeletons[0].Nodes[0].Flip = 3; }, "flips to node 3"},
        {"skeleton index", [](tAnimListDesc& d) { d.Clips[0].Skeleton = 1; }, "names skeleton 1 of 1"},
        {"no frames", [](tAnimListDesc& d) { d.Clips[0].Frames = 0; }, "has no frames"},
        {"short node data", [](tAnimListDesc& d) { d.Clips[0].RawBlock.assign(24, 0); }, "node data of 24 bytes"},
        {"key offset outside",
         [](tAnimListDesc& d)
         {
             // The writer builds a healthy block first and then one byte is spoilt. Each node has
             // a record of 12 bytes, which is also why 24 bytes are too few for three nodes in the
             // case above.
             d.Clips[0].RawBlock = AnimNodeDataBlock(d.Clips[0].Nodes);
             d.Clips[0].RawBlock[12 + 11] = 0xF0; // node 1's key area offset
         },
         "key offsets outside"},
        {"keys past the block",
         [](tAnimListDesc& d) { d.Clips[0].Frames = 11; }, "channel 0 reaches outside"},
        {"look-up past its keys",
         [](tAnimListDesc& d)
         {
             // The last table entry names key 2, while only the keys 0 and 1 follow.
             d.Clips[0].Nodes[2].Format = 1u << 28;
             d.Clips[0].Nodes[2].Channels = {
                 Channel(1, AnimChannelWithHeader(false, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, AnimQuatKeys({{0, 0, 0, 1}, {0, 0, 0, 1}})))};
         },
         "channel 1 reaches outside"},
        {"morph weights past the block",
         [](tAnimListDesc& d) { d.Clips[0].Nodes[2].Channels = {Channel(3, {4, 1, 2, 3, 4})}; },
         "channel 3 reaches outside"},
        {"velocity size", [](tAnimListDesc& d) { d.Clips[0].VelocitySize = 40; }, "velocity block of 40 bytes"},
        {"velocity short",
         [](tAnimListDesc& d) { d.Clips[0].Velocity.resize(9); }, "velocity block of 288 bytes"},
        {"clip index", [](tAnimListDesc& d) { d.Anims[0].Clip = 1; }, "plays clip 1 of 1"},
        {"event name",
         [](tAnimListDesc& d)
         {
             d.Clips[0].Tracks.push_back({2, "t", {{1, 0, 0, 0, std::string(64, 'e')}}});
         },
         "64 characters or more"},
        {"event count",
         [](tAnimListDesc& d)
         {
             d.Clips[0].Tracks.push_back({2, "t", {}});
             // Neither change is damage: a track may be empty, and the block is the one built from
             // the untouched nodes.
             d.Clips[0].RawBlock = AnimNodeDataBlock(d.Clips[0].Nodes);
         },
         nullptr},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        tAnimListDesc d;
        d.Skeletons.push_back(ChainSkeleton(3));
        tAnimClipDesc clip = EmptyClip(3, 10);
        // There are exactly as many keys as frames, so raising the frame count to 11 is enough to
        // make the channel reach past its block.
        std::vector<std::array<float, 3>> keys(10, {1, 2, 3});
        clip.Nodes[1].Channels.push_back(Channel(0, AnimVectorKeys(keys)));
        // Ten frames of eight floats are 320 bytes; the case with nine entries leaves the 288
        // bytes its report names.
        clip.Velocity.resize(10, {{0, 0, 0, 0, 1, 0, 0, 0}});
        d.Clips.push_back(clip);
        d.Anims.push_back({1, 0, 0, 0, 0});
        // The position in the table makes the name unique, so no case can find a list left by
        // another. It needs c to be a reference into the table, not a copy.
        const std::string name = std::string("Bad") + std::to_string(&c - cases);
        if (c.pReport == nullptr)
        {
            // The undamaged list loads (the table's baseline).
            c.Damage(d);
            EXPECT_NE(LoadList(d, name), nullptr);
            continue;
        }
        c.Damage(d);
        m_Reports.Clear();
        EXPECT_EQ(LoadList(d, name), nullptr);
        EXPECT_EQ(m_Reports.Count(c.pReport), 1) << ::testing::PrintToString(m_Reports.All());
    }
}

TEST_F(AnimTest, ByteSwappedListIsRefusedWithItsPath)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(2));
    d.Clips.push_back(EmptyClip(2, 4));
    d.Anims.push_back({1, 0, 0, 0, 0});
    // The last argument has the writer use the other byte order; the description itself is sound,
    // as the second load at the end shows.
    EXPECT_EQ(LoadList(d, "Swapped", true), nullptr);
    // The expected text stops after the file name, so it does not depend on how the path goes on.
    EXPECT_EQ(m_Reports.Count("Animation asset file has incorrect byte format (Swapped_list"), 1)
        << ::testing::PrintToString(m_Reports.All());
    EXPECT_NE(LoadList(d, "Straight"), nullptr);
}

TEST_F(AnimTest, ModelToolDescriptionsWriteListsAndTrees)
{
    // The clip has five frames but node 1 gets only two keys and node 0 only one, so the later
    // frames must be filled by repeating the last key.
    const char* pText = R"(animlist Wave
animnode root at=0,0,0
animnode arm parent=0 at=0,2,0
clip frames=5 packed=1
key node=1 turn=0,0,1,0
key node=1 turn=0,0,1,90
key node=0 at=1,2,3
anim id=9 flags=0x40008
animtree Wave
group Moves
group Hello parent=0 anims=0
)";
    std::vector<uint8_t> bytes;
    std::string error;
    // One description yields a single file holding both the list and the tree.
    ASSERT_TRUE(ModelCompile(pText, bytes, error)) << error;
    m_Files.push_back(std::make_unique<tAssetFileImage>("Wave.ast", std::move(bytes)));
    m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
    ASSERT_TRUE(tZQAssetPool::Load("Wave", m_Blocks.back().get(), true));
    tZQAnimList* pList = tZQAnimList::Find("Wave");
    tZQAnimTree* pTree = tZQAnimTree::Find("Wave");
    ASSERT_TRUE(pList != nullptr && pList->IsValid());
    ASSERT_TRUE(pTree != nullptr && pTree->IsValid());
    // Trees bind at their load: this one came after its list.
    EXPECT_EQ(pTree->Get("Moves Hello", false)->GetAnim(-1), pList->GetAnim(0));
    const tZQAnim* pAnim = pList->GetAnim(0);
    EXPECT_EQ(pAnim->ID(), 9);
    EXPECT_EQ(pAnim->NumFrames(), 5);
    tZQRotTransScale prs;
    pAnim->GetNodeRotationTranslationScale(1, 4, &prs); // the last key repeats
    // The last turn is 90 degrees about Z, so Z is sin 45 degrees, the root of 0.5.
    EXPECT_NEAR(prs.m_Rotation.Z, std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(prs.m_Translation.Y, 2.0f); // rest translation: the arm has no translation keys
    pAnim->GetNodeRotationTranslationScale(0, 3, &prs);
    EXPECT_NEAR(prs.m_Translation.Z, 3.0f, 1.0f / 1024.0f);

    // This key comes before there is any node or clip for it to belong to. In the next description
    // both exist, but only node 0 does, so node 1 is refused by name.
    EXPECT_FALSE(ModelCompile("animlist A\nkey node=0 at=1,1,1\n", bytes, error));
    EXPECT_FALSE(ModelCompile("animlist A\nanimnode r\nclip frames=2\nkey node=1 at=1,1,1\n", bytes, error));
    EXPECT_NE(error.find("names a node"), std::string::npos);
}
