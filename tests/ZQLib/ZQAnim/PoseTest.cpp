// Node transforms and poses against a double-precision reference of the same maths: quaternions in Hamilton order,
// slerp, points moved by scale, rotation and translation.
#include "AnimTestSupport.h"
#include "ZQAnim/ZQDisplayFrame.h"

#include <array>

namespace
{
// Double-precision quaternion with w last, the order in which zqquat keeps its fields. It stays a
// plain aggregate because Mul, Conj and Rotate build their values from brace lists.
struct tQ
{
    double x, y, z, w;
};
struct tV
{
    double x, y, z;
};
// Widening float to double is exact, so the reference starts from precisely the values the engine
// holds and adds rounding only in its own maths.
tQ Q(const zqquat& q)
{
    return {q.X, q.Y, q.Z, q.W};
}
tQ Mul(tQ a, tQ b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Equals the inverse only for unit quaternions. With any other length Rotate would also scale the
// point, by the squared length.
tQ Conj(tQ a)
{
    return {-a.x, -a.y, -a.z, a.w};
}
// Treats the point as a quaternion with w = 0 and forms q v conj(q), so q has to be of unit
// length. A quarter turn about Z, (0, 0, 0.7071, 0.7071), takes (1, 0, 0) to (0, 1, 0).
tV Rotate(tQ q, tV v)
{
    const tQ r = Mul(Mul(q, {v.x, v.y, v.z, 0}), Conj(q));
    return {r.x, r.y, r.z};
}
tQ Slerp(tQ a, tQ b, double t)
{
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so a negative dot product means the other sign of b is
    // nearer. With d = -0.5 the arc shrinks from 120 to 60 degrees; without this the reference
    // would go the long way round.
    if (d < 0)
    {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Quaternions rounded to float can have a dot product slightly above 1, for which acos returns
    // NaN.
    const double th = std::acos(std::min(d, 1.0));
    // For coinciding inputs sin(th) is 0 and the weights below would be 0 / 0. Both ends are the
    // same rotation then, so a serves for every t.
    if (th < 1e-9)
        return a;
    // The weights need not add up to 1: for an arc of 60 degrees and t = 0.5 both are sin 30 / sin
    // 60, about 0.577, which keeps the result at unit length.
    const double sa = std::sin((1 - t) * th) / std::sin(th), sb = std::sin(t * th) / std::sin(th);
    return {sa * a.x + sb * b.x, sa * a.y + sb * b.y, sa * a.z + sb * b.z, sa * a.w + sb * b.w};
}
// Takes the angle in radians and an axis of any length but zero, since the axis is divided by its
// length; (1, 2, 0) is as good as its normalised form.
zqquat PoseAxisAngle(double x, double y, double z, double angle)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    const double s = std::sin(angle / 2) / l;
    return {static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
            static_cast<float>(std::cos(angle / 2))};
}
// The reference local transform of a point: oriented scale, rotation, translation.
tV Local(const tZQRotTransScale& t, tV p)
{
    // The scale acts along axes turned by m_ScaleOrient: the point is turned into those axes,
    // scaled, and turned back. Without the flag the field is ignored, whatever it holds.
    if (t.HasOrientatedScale())
        p = Rotate(Conj(Q(t.m_ScaleOrient)), p);
    p = {p.x * t.m_Scale.X, p.y * t.m_Scale.Y, p.z * t.m_Scale.Z};
    if (t.HasOrientatedScale())
        p = Rotate(Q(t.m_ScaleOrient), p);
    // Rotation follows the scale and translation comes last, so the translation is neither scaled
    // nor turned by the node's own transform.
    p = Rotate(Q(t.m_Rotation), p);
    return {p.x + t.m_Translation.X, p.y + t.m_Translation.Y, p.z + t.m_Translation.Z};
}
// Rows come first in m44 and the translation sits in column 3, so the point is a column vector
// with an implied w of 1. The bottom row isn't read.
tV Apply(const msmatrix& m, tV p)
{
    return {m.m44[0][0] * p.x + m.m44[0][1] * p.y + m.m44[0][2] * p.z + m.m44[0][3],
            m.m44[1][0] * p.x + m.m44[1][1] * p.y + m.m44[1][2] * p.z + m.m44[1][3],
            m.m44[2][0] * p.x + m.m44[2][1] * p.y + m.m44[2][2] * p.z + m.m44[2][3]};
}
void ExpectNear(tV a, tV b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
// The absolute value accepts q and -q alike. The dot product is the cosine of half the angle
// between the rotations, so a tolerance of 1e-6 admits a difference of roughly 0.0028 radians.
void ExpectSameRotation(tQ a, tQ b, double tol)
{
    EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0, tol);
}
// Sets rotation, translation, scale and name only; the flags for camera data and oriented scale
// stay as the constructor leaves them, and tests that need them set them afterwards.
tZQRotTransScale Transform(zqquat r, std::array<float, 3> t, std::array<float, 3> s, const char* pName)
{
    tZQRotTransScale x;
    x.m_Rotation = r;
    x.m_Translation.Set(t[0], t[1], t[2], 0);
    x.m_Scale.Set(s[0], s[1], s[2], 0);
    x.SetName(pName);
    return x;
}
// The first two points lie on an axis and so exercise a single matrix column plus the translation;
// the third has no zero component and mixes all three columns.
const tV POINTS[] = {{1, 0, 0}, {0, 2, 0}, {0.5, -1, 3}};
} // namespace

TEST(RotTransScale, InterpolateTakesNamesAndCamerasByTheHalf)
{
    tZQRotTransScale a = Transform(PoseAxisAngle(0, 0, 1, 0.2), {0, 0, 0}, {1, 1, 1}, "from");
    tZQRotTransScale b = Transform(PoseAxisAngle(0, 1, 0, 1.4), {4, -2, 6}, {2, 1, 0.5f}, "to");
    tZQRotTransScale o;
    // A quarter of the way: translation X is 0 + 0.25 x 4 = 1 and scale X is 1 + 0.25 x 1 = 1.25.
    // Below one half the name is still the first source's.
    o.Interpolate(&a, &b, 0.25f);
    EXPECT_STREQ(o.GetName(), "from");
    EXPECT_FLOAT_EQ(o.m_Translation.X, 1.0f);
    EXPECT_FLOAT_EQ(o.m_Scale.X, 1.25f);
    ExpectSameRotation(Q(o.m_Rotation), Slerp(Q(a.m_Rotation), Q(b.m_Rotation), 0.25), 1e-6);
    EXPECT_FALSE(o.HasCameraData());

    // With camera data on one side only there is nothing to blend it with, so it is taken
    // unchanged or not at all.
    a.SetHasCameraData(true);
    a.m_fFov = 1.0f;
    a.m_fRoll = 0.5f;
    // Exactly one half belongs to both sides: the name has already changed to the second source,
    // while the first source's camera data is still there. At 0.6 that data is gone.
    o.Interpolate(&a, &b, 0.5f);
    EXPECT_STREQ(o.GetName(), "to");
    EXPECT_TRUE(o.HasCameraData());
    EXPECT_EQ(o.m_fFov, 1.0f);
    o.Interpolate(&a, &b, 0.6f);
    EXPECT_FALSE(o.HasCameraData());
    // Now only the second source has camera data, and it appears from one half onwards.
    a.SetHasCameraData(false);
    b.SetHasCameraData(true);
    b.m_fFov = 2.0f;
    o.Interpolate(&a, &b, 0.5f);
    EXPECT_TRUE(o.HasCameraData());
    EXPECT_EQ(o.m_fFov, 2.0f);
    // With camera data on both sides the values are interpolated: 1 + 0.75 x (2 - 1) = 1.75.
    a.SetHasCameraData(true);
    o.Interpolate(&a, &b, 0.75f);
    EXPECT_FLOAT_EQ(o.m_fFov, 1.75f);

    // No extrapolation: 1.5 copies the target whole; either source may be the destination.
    o.Interpolate(&a, &b, 1.5f);
    // Extrapolating would give 9 here and a scale of 0.25 on the next line.
    EXPECT_EQ(o.m_Translation.Z, 6.0f);
    EXPECT_EQ(o.m_Scale.Z, 0.5f);
    // In-place use has to read a source field before overwriting it. X becomes 0.5 x (0 + 4) = 2
    // whichever source is the destination.
    tZQRotTransScale c = a;
    c.Interpolate(&c, &b, 0.5f);
    EXPECT_FLOAT_EQ(c.m_Translation.X, 2.0f);
    // This overwrites b, so it has to stay behind every check that reads b as a source.
    b.Interpolate(&a, &b, 0.5f);
    EXPECT_FLOAT_EQ(b.m_Translation.X, 2.0f);
    EXPECT_STREQ(b.GetName(), "to");
}

TEST(RotTransScale, AddAndSubtractAgainstTheReference)
{
    const tZQRotTransScale base = Transform(PoseAxisAngle(1, 2, 0, 0.7), {1, 2, 3}, {2, 2, 1}, "base");
    tZQRotTransScale with = Transform(PoseAxisAngle(0, 1, 1, -1.1), {-1, 0.5f, 2}, {0.5f, 4, 1}, "with");
    with.SetHasOrientatedScale(true);
    with.m_ScaleOrient = PoseAxisAngle(0, 0, 1, 0.4);
    tZQRotTransScale sum = base;
    // Adding multiplies the rotations with the base on the left, sums the translations (2 + 0.5 =
    // 2.5) and multiplies the scales (2 x 4 = 8). The base has no oriented scale, so the sum takes
    // over the flag and the orientation of the other transform.
    sum.Add(&with);
    ExpectSameRotation(Q(sum.m_Rotation), Mul(Q(base.m_Rotation), Q(with.m_Rotation)), 1e-6);
    EXPECT_FLOAT_EQ(sum.m_Translation.Y, 2.5f);
    EXPECT_FLOAT_EQ(sum.m_Scale.Y, 8.0f);
    EXPECT_TRUE(sum.HasOrientatedScale());
    ExpectSameRotation(Q(sum.m_ScaleOrient), Q(with.m_ScaleOrient), 1e-6);

    tZQRotTransScale diff = base;
    // The conjugate stands on the left here, whereas Add multiplies on the right. Translations are
    // subtracted (3 - 2 = 1) and scales divided (2 / 0.5 = 4).
    diff.Subtract(&with);
    ExpectSameRotation(Q(diff.m_Rotation), Mul(Conj(Q(with.m_Rotation)), Q(base.m_Rotation)), 1e-6);
    EXPECT_FLOAT_EQ(diff.m_Translation.Z, 1.0f);
    EXPECT_FLOAT_EQ(diff.m_Scale.X, 4.0f);

    // To an extent: a slerp from the base towards the full sum.
    tZQRotTransScale part;
    // The full sum has translation X = 1 - 1 = 0, so half the extent lands midway between the
    // base's 1 and 0. The subtraction further down runs to its full extent: 1 - (-1) = 2.
    part.Add(&base, &with, 0.5f);
    ExpectSameRotation(Q(part.m_Rotation), Slerp(Q(base.m_Rotation), Mul(Q(base.m_Rotation), Q(with.m_Rotation)), 0.5),
                       1e-6);
    EXPECT_FLOAT_EQ(part.m_Translation.X, 0.5f);
    part.Subtract(&base, &with, 1.0f);
    EXPECT_FLOAT_EQ(part.m_Translation.X, 2.0f);
}

TEST(RotTransScale, MatricesMovePointsAsTheReference)
{
    tZQRotTransScale t = Transform(PoseAxisAngle(1, 1, 0, 0.9), {3, -1, 2}, {1, 1, 1}, "n");
    // The second scale is one float step above 1 on Z: not equal to 1, yet too close to tell apart
    // at a tolerance of 1e-5. The third differs on each axis, so a mix-up of axes shows.
    for (auto scale : {std::array<float, 3>{1, 1, 1}, std::array<float, 3>{1, 1, 1.0000001f},
                       std::array<float, 3>{2, 0.5f, 3}})
    {
        t.m_Scale.Set(scale[0], scale[1], scale[2], 0);
        for (bool oriented : {false, true})
        {
            t.SetHasOrientatedScale(oriented);
            // The orientation is set in both passes; with the flag off the reference ignores it,
            // so BuildMatrix has to as well. With scale (2, 0.5, 3) the turn of 0.6 about Z mixes
            // X and Y and makes the two passes differ.
            t.m_ScaleOrient = PoseAxisAngle(0, 0, 1, 0.6);
            msmatrix m;
            t.BuildMatrix(&m);
            for (const tV& p : POINTS)
                ExpectNear(Apply(m, p), Local(t, p), 1e-5);
        }
    }
}

namespace
{
// Three nodes in a chain (n1 flips with n2) and a fourth root; 10 frames of keys on every node.
tAnimListDesc PoseList(uint32_t AnimFlags)
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    // A parent of -1 begins a new sub-animation, so nodes 0 to 2 form the first and node 3 the
    // second. The flip partners have to name each other: n1 holds 2 and n2 holds 1.
    s.Nodes = {{"n0", -1, -1, {1, 1, 1}, {0, 0, 0}},
               {"n1", 0, 2, {1, 1, 1}, {0, 1, 0}},
               {"n2", 1, 1, {1, 1, 1}, {0, 1, 0}},
               {"r1", -1, -1, {1, 1, 1}, {5, 0, 0}}};
    d.Skeletons.push_back(s);
    tAnimClipDesc c = EmptyClip(4, 10);
    for (int n = 0; n < 4; ++n)
    {
        std::vector<std::array<float, 3>> t;
        std::vector<std::array<float, 4>> r;
        std::vector<uint8_t> vis;
        for (int f = 0; f < 10; ++f)
        {
            // Node and frame can both be told from the value: node 3 at frame 4 has X = 0.1 x 4 x
            // 4 = 1.6. The angle below grows in the same way, about an axis that differs from node
            // to node.
            t.push_back({0.1f * static_cast<float>(f * (n + 1)), 1.0f, 0.0f});
            const zqquat q = PoseAxisAngle(n == 1 ? 1 : 0, 1, n, 0.15 * f * (n + 1));
            r.push_back({q.X, q.Y, q.Z, q.W});
            // The largest value is 20 x 9 + 3 = 183, so the byte never wraps.
            vis.push_back(static_cast<uint8_t>(20 * f + n));
        }
        c.Nodes[static_cast<size_t>(n)].Channels = {Channel(0, AnimVectorKeys(t)), Channel(1, AnimQuatKeys(r)),
                                                    Channel(4, vis)};
    }
    d.Clips.push_back(c);
    // Both animations play the same clip and differ only in the mirror flag; GetAnim(0) is the
    // plain one and GetAnim(1) the mirrored one.
    d.Anims.push_back({1, AnimFlags | tZQAnim::FLAG_ENGINE_ROTATIONS, 0, 0, 0});
    d.Anims.push_back({2, tZQAnim::FLAG_MIRRORED | AnimFlags | tZQAnim::FLAG_ENGINE_ROTATIONS, 0, 0, 0});
    return d;
}
} // namespace

TEST_F(AnimTest, BuildSamplesAndInterpolatesTheKeys)
{
    tZQAnimList* pList = LoadList(PoseList(0));
    ASSERT_NE(pList, nullptr);
    const tZQAnim* pAnim = pList->GetAnim(0);
    tZQDisplayFrame frame;
    frame.Initialise(8, -1, 2);
    // A whole frame number needs no interpolation, so the results are compared exactly with the
    // keys of frame 4.
    frame.Build(pAnim, 4.0f, nullptr);
    EXPECT_EQ(frame.GetNumNodesUsed(), 4);
    EXPECT_EQ(frame.GetNumSubAnims(), 2);
    EXPECT_EQ(frame.GetSubAnimStart(1), 3);
    EXPECT_EQ(frame.GetNumSubAnimNodes(0), 3);
    EXPECT_EQ(frame.GetNumSubAnimNodes(1), 1);
    for (long n = 0; n < 4; ++n)
    {
        tZQRotTransScale at4;
        pAnim->GetNodeRotationTranslationScale(n, 4, &at4);
        EXPECT_EQ(frame.PRSData()[n].m_Translation.X, at4.m_Translation.X);
        EXPECT_EQ(frame.PRSData()[n].m_Rotation.W, at4.m_Rotation.W);
        EXPECT_EQ(*frame.Visibility(n), 80 + n);
    }
    EXPECT_STREQ(frame.PRSData()[2].GetName(), "n2");
    EXPECT_EQ(frame.Parents()[2], 1);

    // Halfway between frames 2 and 3. Visibility is interpolated too: 40 + n and 60 + n give 50 +
    // n.
    frame.Build(pAnim, 2.5f, nullptr);
    for (long n = 0; n < 4; ++n)
    {
        tZQRotTransScale a, b;
        pAnim->GetNodeRotationTranslationScale(n, 2, &a);
        pAnim->GetNodeRotationTranslationScale(n, 3, &b);
        EXPECT_NEAR(frame.PRSData()[n].m_Translation.X, 0.5 * (a.m_Translation.X + b.m_Translation.X), 1e-6);
        ExpectSameRotation(Q(frame.PRSData()[n].m_Rotation), Slerp(Q(a.m_Rotation), Q(b.m_Rotation), 0.5), 1e-6);
        EXPECT_EQ(*frame.Visibility(n), 50 + n);
    }

    // Inactive nodes keep their transform and visibility, but the names, parents and count are set.
    tZQDisplayFrame other;
    other.Initialise(8, -1, 2);
    // One byte for each node, where zero leaves the node out; a null pointer builds all of them.
    // The values expected below, identity and visibility 255, are those the frame had after
    // Initialise.
    const unsigned char none[4] = {};
    other.Build(pAnim, 4.0f, none);
    EXPECT_EQ(other.GetNumNodesUsed(), 4);
    EXPECT_EQ(other.PRSData()[1].m_Translation.X, 0.0f);
    EXPECT_EQ(other.PRSData()[1].m_Rotation.W, 1.0f);
    EXPECT_EQ(*other.Visibility(1), 255);
    EXPECT_STREQ(other.PRSData()[1].GetName(), "n1");
    EXPECT_EQ(other.Parents()[1], 0);

    // The quick flag samples the earlier frame only.
    tZQAnimList* pQuick = LoadList(PoseList(tZQAnim::FLAG_NO_INTERPOLATION), "Quick");
    ASSERT_NE(pQuick, nullptr);
    // For node 3, frame 2 has X = 0.8, while interpolating to 2.5 would give 1.0.
    other.Build(pQuick->GetAnim(0), 2.5f, nullptr);
    tZQRotTransScale at2;
    pQuick->GetAnim(0)->GetNodeRotationTranslationScale(3, 2, &at2);
    EXPECT_EQ(other.PRSData()[3].m_Translation.X, at2.m_Translation.X);
}

TEST_F(AnimTest, MirroringByFlagAndFlipCancel)
{
    tZQAnimList* pList = LoadList(PoseList(0));
    ASSERT_NE(pList, nullptr);
    tZQDisplayFrame plain, both, mirrored;
    for (auto* p : {&plain, &both, &mirrored})
        p->Initialise(8, -1, 2);
    plain.Build(pList->GetAnim(0), 3.0f, nullptr);
    // The flip flag belongs to the frame and has to be set before Build. Together with the
    // animation's own mirror flag it cancels out, and the result has to match the plain build
    // exactly.
    both.SetFlipFlag(true);
    both.Build(pList->GetAnim(1), 3.0f, nullptr);
    mirrored.Build(pList->GetAnim(1), 3.0f, nullptr);
    for (long n = 0; n < 4; ++n)
    {
        EXPECT_EQ(plain.PRSData()[n].m_Rotation.X, both.PRSData()[n].m_Rotation.X);
        EXPECT_EQ(plain.PRSData()[n].m_Translation.X, both.PRSData()[n].m_Translation.X);
    }
    // Without velocity: node 1 takes node 2's data with X and Y of its rotation and Z of its translation negated;
    // the first node's rotation is reversed and negated, its translation Y negated.
    tZQRotTransScale n2;
    // These are the keys as stored, even though the animation is mirrored; mirroring happens in
    // Build. Node 2 has X = 0.9 at frame 3 and node 1 has 0.6, so the X check below shows that the
    // partners were swapped.
    pList->GetAnim(1)->GetNodeRotationTranslationScale(2, 3, &n2);
    EXPECT_FLOAT_EQ(mirrored.PRSData()[1].m_Rotation.X, -n2.m_Rotation.X);
    EXPECT_FLOAT_EQ(mirrored.PRSData()[1].m_Rotation.Z, n2.m_Rotation.Z);
    EXPECT_FLOAT_EQ(mirrored.PRSData()[1].m_Translation.X, n2.m_Translation.X);
    // Node 0 turns by 0.45 about Y, so W is about 0.975 and X and Z are 0. The reversal moves that
    // W into the mirrored X as -0.975.
    const zqquat r0 = plain.PRSData()[0].m_Rotation;
    EXPECT_FLOAT_EQ(mirrored.PRSData()[0].m_Rotation.X, -r0.W);
    EXPECT_FLOAT_EQ(mirrored.PRSData()[0].m_Rotation.Y, -r0.Z);
    EXPECT_FLOAT_EQ(mirrored.PRSData()[0].m_Translation.Y, -plain.PRSData()[0].m_Translation.Y);
    EXPECT_EQ(mirrored.GetLocatorVelocity().m_Q.W, 1.0f);
}

TEST_F(AnimTest, BlendAddAndSubtractFrames)
{
    tZQAnimList* pList = LoadList(PoseList(0));
    ASSERT_NE(pList, nullptr);
    tAnimListDesc small;
    small.Skeletons.push_back(ChainSkeleton(2));
    small.Clips.push_back(EmptyClip(2, 2));
    small.Anims.push_back({1, 0, 0, 0, 0});
    tZQAnimList* pSmall = LoadList(small, "Small");
    ASSERT_NE(pSmall, nullptr);

    tZQDisplayFrame a, b, out;
    for (auto* p : {&a, &b, &out})
        p->Initialise(8, -1, 2);
    a.Build(pList->GetAnim(0), 2.0f, nullptr);
    b.Build(pList->GetAnim(0), 6.0f, nullptr);
    // Each weight multiplies the blend value 0.5: node 0 blends by 0.5, node 1 by 0.25, node 2
    // keeps the first frame and node 3 takes the second whole.
    const float weights[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    out.Blend(&a, &b, 0.5f, tZQDisplayFrame::BLEND_NORMAL, weights, nullptr);
    for (long n = 0; n < 4; ++n)
    {
        tZQRotTransScale expect;
        expect.Interpolate(&a.PRSData()[n], &b.PRSData()[n], 0.5f * weights[n]);
        EXPECT_EQ(out.PRSData()[n].m_Translation.X, expect.m_Translation.X) << n;
        EXPECT_EQ(out.PRSData()[n].m_Rotation.Y, expect.m_Rotation.Y) << n;
    }
    // Visibilities: 200 + 200 x 0.5 saturates; 100 - 200 stops at 0.
    *a.Visibility(0) = 200;
    *b.Visibility(0) = 200;
    *a.Visibility(1) = 100;
    *b.Visibility(1) = 200;
    // The bytes as built at node 0, 40 and 120, would give 100 here and stay clear of the limit.
    out.Blend(&a, &b, 0.5f, tZQDisplayFrame::BLEND_ADD, nullptr, nullptr);
    EXPECT_EQ(*out.Visibility(0), 255);
    out.Blend(&a, &b, 1.0f, tZQDisplayFrame::BLEND_SUBTRACT, nullptr, nullptr);
    EXPECT_EQ(*out.Visibility(1), 0);
    tZQRotTransScale added;
    added.Add(&a.PRSData()[2], &b.PRSData()[2], 1.0f);
    out.Blend(&a, &b, 1.0f, tZQDisplayFrame::BLEND_ADD, nullptr, nullptr);
    EXPECT_EQ(out.PRSData()[2].m_Rotation.X, added.m_Rotation.X);

    // A longer second frame lends its extra nodes; a longer first frame (this one) keeps its own.
    tZQDisplayFrame s;
    s.Initialise(8, -1, 2);
    s.Build(pSmall->GetAnim(0), 0.0f, nullptr);
    // The destination is also the first source, with 2 nodes against 4. Nodes 2 and 3 have no
    // counterpart and are copied from b unblended, parents included, and the node count grows to
    // 4.
    s.Blend(&s, &b, 0.5f, tZQDisplayFrame::BLEND_NORMAL, nullptr, nullptr);
    EXPECT_EQ(s.GetNumNodesUsed(), 4);
    EXPECT_EQ(s.PRSData()[3].m_Translation.X, b.PRSData()[3].m_Translation.X);
    EXPECT_EQ(s.Parents()[3], -1);
    tZQDisplayFrame t;
    t.Initialise(8, -1, 2);
    t.Build(pSmall->GetAnim(0), 0.0f, nullptr);
    // Has to be read before the blend, which writes into b itself.
    const float keep = b.PRSData()[3].m_Translation.X;
    b.Blend(&b, &t, 0.5f, tZQDisplayFrame::BLEND_NORMAL, nullptr, nullptr);
    EXPECT_EQ(b.GetNumNodesUsed(), 4);
    EXPECT_EQ(b.PRSData()[3].m_Translation.X, keep);

    // In place, fully.
    tZQDisplayFrame c;
    c.Initialise(8, -1, 2);
    c.Build(pList->GetAnim(0), 2.0f, nullptr);
    c.Add(&a);
    // Both frames were built at 2.0, so node 1 goes from 0.4 to 0.8, and the subtraction brings it
    // back to 0.4.
    EXPECT_FLOAT_EQ(c.PRSData()[1].m_Translation.X, 2 * a.PRSData()[1].m_Translation.X);
    c.Subtract(&a);
    EXPECT_FLOAT_EQ(c.PRSData()[1].m_Translation.X, a.PRSData()[1].m_Translation.X);

    // A destination too small for the sources.
    tZQDisplayFrame tiny;
    tiny.Initialise(2, -1, 1);
    m_Reports.Clear();
    // Four nodes don't fit into two, and the blend reports it. Build has a message of its own and
    // still fills the two nodes there is room for.
    tiny.Blend(&a, &b, 0.5f, tZQDisplayFrame::BLEND_NORMAL, nullptr, nullptr);
    EXPECT_EQ(m_Reports.Count("Not enough space in destination DisplayFrame for blend"), 1);
    tiny.Build(pList->GetAnim(0), 1.0f, nullptr);
    EXPECT_EQ(tiny.GetNumNodesUsed(), 2);
    EXPECT_EQ(m_Reports.Count("Not enough space in destination DisplayFrame for build of animation."), 1);
}

TEST_F(AnimTest, MorphWeightsAndMaterialConstants)
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(2));
    tAnimClipDesc c = EmptyClip(2, 3);
    std::vector<uint8_t> morph = {30};
    // The leading 30 is the number of targets, followed by one row of 30 weights for each frame.
    // Target t at frame f holds 50 f + t, at most 129, so it fits a byte.
    for (int f = 0; f < 3; ++f)
        for (int t = 0; t < 30; ++t)
            morph.push_back(static_cast<uint8_t>(f * 50 + t));
    c.Nodes[0].Channels.push_back(Channel(3, morph));
    // One constant in group A (2 floats, number 5) and one in group C (1 float, number 17 & 15).
    std::vector<uint8_t> mat = {1, 0, 1, 2, 0, 1, 5, 0, 17};
    const auto a = AnimFloats({1, 2, 3, 4, 5, 6});
    // Each constant stores the values of all its frames in one run: the pairs (1, 2), (3, 4), (5,
    // 6) first, then 10, 20, 30. Frame 1.5 therefore reads between (3, 4) and (5, 6), and between
    // 20 and 30.
    const auto cc = AnimFloats({10, 20, 30});
    mat.insert(mat.end(), a.begin(), a.end());
    mat.insert(mat.end(), cc.begin(), cc.end());
    c.Nodes[1].Channels.push_back(Channel(9, mat));
    d.Clips.push_back(c);
    d.Anims.push_back({42, 0, 0, 0, 0});
    tZQAnimList* pList = LoadList(d);
    ASSERT_NE(pList, nullptr);
    tZQDisplayFrame frame;
    frame.Initialise(4, -1, 2);
    m_Reports.Clear();
    frame.Build(pList->GetAnim(0), 1.5f, nullptr);
    EXPECT_EQ(m_Reports.Count("Too many morph targets (30) (Anim ID: 42)"), 1);
    const tZQMorphDisplay* pMorph = frame.Morph(0);
    // The 30 targets are cut to 24, but the rows in the data stay 30 long. Stepping by 24 would
    // read 67 instead of 73 for target 23 at frame 1.
    EXPECT_EQ(pMorph->m_NumTargets, 24);
    // Target 23 between frame 1 (73) and frame 2 (123), read with a stride of 30.
    EXPECT_FLOAT_EQ(pMorph->m_pWeights[23], (73.0f + 0.5f * 50.0f) / 255.0f);
    EXPECT_EQ(frame.Morph(1)->m_NumTargets, 0);

    ASSERT_EQ(frame.GetNumMaterialsUsed(), 1);
    const tZQMaterialDisplay* pMat = frame.Material(0);
    ASSERT_EQ(pMat->m_NumEntries, 2u);
    EXPECT_EQ(pMat->m_Entries[0].DefaultBlend, 1u);
    EXPECT_EQ(pMat->m_Entries[0].ConstantNumber, 5u);
    EXPECT_EQ(pMat->m_Entries[0].Size, 2u);
    EXPECT_FLOAT_EQ(pMat->m_Entries[0].fConstant[0], 4.0f); // 3 + 0.5 x (5 - 3)
    EXPECT_FLOAT_EQ(pMat->m_Entries[0].fConstant[1], 5.0f);
    EXPECT_EQ(pMat->m_Entries[1].DefaultBlend, 0u);
    EXPECT_EQ(pMat->m_Entries[1].VertexConstant, 0u);
    EXPECT_EQ(pMat->m_Entries[1].ConstantNumber, 1u);
    EXPECT_FLOAT_EQ(pMat->m_Entries[1].fConstant[0], 25.0f);
}

TEST_F(AnimTest, MatrixStacksChainParentsAgainstTheReference)
{
    tZQAnimList* pList = LoadList(PoseList(0));
    ASSERT_NE(pList, nullptr);
    tZQDisplayFrame frame;
    frame.Initialise(8, -1, 2);
    frame.Build(pList->GetAnim(0), 3.5f, nullptr);
    // The clip has no scale keys, so the scale is put into the built frame by hand. It is uneven
    // and sits on a parent, so it has to carry through to node 2.
    frame.PRSData()[1].m_Scale.Set(1.5f, 1, 2, 0);
    const zqvector place(10, 0, -4);
    const zqquat turn = PoseAxisAngle(0, 1, 0, 0.5);
    frame.SetPosition(&place, &turn);
    msmatrix stack[3];
    frame.BuildMatrixStack(stack, 0, nullptr, nullptr);
    const tZQRotTransScale* prs = frame.PRSData();
    // Computes the expected position without matrices: the point goes through the node's own
    // transform, then through each parent's, and lastly through the placement of the whole frame.
    // For node 2 the walk is 2, 1, 0.
    auto world = [&](long node, tV p)
    {
        for (long n = node; n >= 0; n = n == 0 ? -1 : frame.Parents()[n])
            p = Local(prs[n], p);
        p = Rotate(Q(turn), p);
        return tV{p.x + 10, p.y, p.z - 4};
    };
    for (long n = 0; n < 3; ++n)
        for (const tV& p : POINTS)
            ExpectNear(Apply(stack[n], p), world(n, p), 1e-4);

    // A second sub-animation, remapped; a node masked off takes the root's matrix; extra X scales stay per node.
    msmatrix other[4];
    // The table is indexed by the node's place within the sub-animation, not within the frame: r1
    // is node 0 of sub-animation 1 and goes to slot 2, the only slot checked.
    const long remap[1] = {2};
    frame.BuildMatrixStack(other, 1, nullptr, remap);
    for (const tV& p : POINTS)
    {
        tV q = Rotate(Q(turn), Local(prs[3], p));
        ExpectNear(Apply(other[2], p), tV{q.x + 10, q.y, q.z - 4}, 1e-4);
    }
    const bool mask[3] = {true, false, true};
    frame.SetBuildMask(mask);
    const float scales[4] = {1, 1, 3, 1};
    frame.BuildMatrixStack(stack, 0, scales, nullptr);
    ExpectNear(Apply(stack[1], {1, 1, 1}), Apply(stack[0], {1, 1, 1}), 1e-6);
    // The mask comes off again so that node 1 has its own transform, as world() assumes. The extra
    // scale of 3 on node 2 acts on X before the node's own transform, which is why the expected
    // point starts from (3, 0, 0).
    frame.SetBuildMask(nullptr);
    frame.BuildMatrixStack(stack, 0, scales, nullptr);
    ExpectNear(Apply(stack[2], {1, 0, 0}), world(2, {3, 0, 0}), 1e-4);
}
