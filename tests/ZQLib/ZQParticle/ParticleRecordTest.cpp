// Forces, planes, emit-polygon lists and emitter records loaded through the asset reader: the fields each
// version carries, the defaults, the spawn child, references, and the records that are refused or cut.
#include "ParticleTestSupport.h"

#include <cmath>

namespace ParticleRecordTests
{
// Adds nothing to ParticleTest; it gives the record tests a suite name of their own, while the
// fixture they run on stays the shared one.
class ParticleRecordTest : public ParticleTest
{
};

// Builds a whole sprite emitter record: the header, the fields common to emitters, then the
// sprite's own. The header's version comes from the record itself, so a test that changes
// r.Version changes what the reader is told. Leaving out s gives the default sprite fields.
std::string Sprite(const std::string& name, const tEmitterRecord& r, const tSpriteRecord& s = {})
{
    return "asset PRSP " + name + " version=" + std::to_string(r.Version) + "\n" + r.Text() + s.Text();
}

// The point emitter's counterpart of Sprite: the same common fields, closed by the point kind's
// tail.
std::string Point(const std::string& name, const tEmitterRecord& r)
{
    return "asset PRPT " + name + " version=" + std::to_string(r.Version) + "\n" + r.Text() + PointTail();
}

// The count is taken from the list, so it agrees with the polygons that follow, and an empty list
// gives a record with a count of 0. Tests that need a false count write the record out by hand.
std::string Polygons(const std::string& name, const std::vector<std::string>& polys)
{
    // A polygon's own string starts with its kind (2 a segment, 3 a triangle, 4 a parallelogram)
    // followed by nine floats: a point and two vectors.
    std::string t = "asset POLY " + name + "\ndata i32:" + std::to_string(polys.size()) + "\n";
    for (const std::string& p : polys)
        t += "data " + p + "\n";
    return t;
}

TEST_F(ParticleRecordTest, ForcesAndPlanesAsLoaded)
{
    // A plane record is a point, a normal, two surface values and the edge count, then a point and
    // a direction for an edge. Floor passes through (0, 0, 2) and has one edge, whose direction
    // (3, 0, 0) is deliberately not of unit length; Open has none.
    ASSERT_TRUE(Load(ForceText("Wind", 12.5f, 1, 0.25f, 0.5f) +
                     "asset PLNE Floor\ndata f32:0 f32:0 f32:2 f32:0 f32:0 f32:1 f32:0.5 f32:0.1 i32:1 "
                     "f32:0 f32:0 f32:0 f32:3 f32:0 f32:0\n"
                     "asset PLNE Open\ndata f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0.8 f32:0.2 i32:0\n"));
    tZQForce* f = Get<tZQForce>("Wind");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_ForceType, 1);
    EXPECT_FLOAT_EQ(f->m_Strength, 12.5f);
    EXPECT_FLOAT_EQ(f->m_Decay, 0.25f);
    EXPECT_FLOAT_EQ(f->m_Turbulence, 0.5f);
    EXPECT_FLOAT_EQ(f->m_CurrentDirection.Z, -1.0f) << "the current direction starts as the loaded one";
    EXPECT_TRUE(f->SafeToReload());

    tZQPlane* p = Get<tZQPlane>("Floor");
    ASSERT_NE(p, nullptr);
    // The distance is not stored in the record but follows from it: point (0, 0, 2) dot normal (0,
    // 0, 1) = 2.
    EXPECT_FLOAT_EQ(p->m_Distance, 2.0f);
    ASSERT_EQ(p->m_NumEdges, 1);
    // Direction (1, 0, 0) (normalised) x normal (0, 0, 1) = (0, -1, 0): points with y <= 0 are inside.
    EXPECT_NEAR(p->m_EdgeNormal[0].Y, -1.0f, 1e-6f);
    // The edge runs through the origin along X, so the 5 has no effect: y = -1 gives (-1) x (-1) =
    // 1, inside, and y = 1 gives -1, outside.
    EXPECT_GE(p->GetEdgeDistance(0, zqvector(5, -1, 0)), 0.0f);
    EXPECT_LT(p->GetEdgeDistance(0, zqvector(5, 1, 0)), 0.0f);
    EXPECT_EQ(Get<tZQPlane>("Open")->m_NumEdges, 0);
}

TEST_F(ParticleRecordTest, PolygonAreasAndTheirDistribution)
{
    // The areas are chosen for their shares of the 128 table entries: one polygon takes all; 1 and
    // 3 split 32 to 96; four of area 6, reached by different shapes, take 32 apiece; 0 against 100
    // tests the smallest share. The segment counts by its length, as it has no area.
    ASSERT_TRUE(Load(Polygons("One", {"i32:3 f32:0 f32:0 f32:0 f32:2 f32:0 f32:0 f32:0 f32:3 f32:0"}) +
                     Polygons("OneThree", {"i32:4 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:1 f32:0",
                                           "i32:4 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:3 f32:0"}) +
                     Polygons("Four", {"i32:4 f32:0 f32:0 f32:0 f32:2 f32:0 f32:0 f32:0 f32:3 f32:0",
                                       "i32:4 f32:0 f32:0 f32:0 f32:2 f32:0 f32:0 f32:0 f32:3 f32:0",
                                       "i32:4 f32:0 f32:0 f32:0 f32:3 f32:0 f32:0 f32:0 f32:2 f32:0",
                                       "i32:2 f32:0 f32:0 f32:0 f32:6 f32:0 f32:0 f32:0 f32:0 f32:1"}) +
                     Polygons("Thin", {"i32:4 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0",
                                       "i32:4 f32:0 f32:0 f32:0 f32:10 f32:0 f32:0 f32:0 f32:10 f32:0"})));
    tZQPolygon* one = Get<tZQPolygon>("One");
    ASSERT_NE(one, nullptr);
    EXPECT_FLOAT_EQ(one->GetPolygon(0)->GetArea(), 3.0f) << "a right triangle with legs 2 and 3";
    // The distribution is a table of polygon indices in which a polygon fills entries in
    // proportion to its area, so its values must stay below the number of polygons.
    ASSERT_EQ(one->GetDistributionSize(), 128);
    for (long i = 0; i < 128; ++i)
        ASSERT_EQ(one->GetDistribution()[i], 0);
    EXPECT_NEAR(one->GetPolygon(0)->m_Normal.Z, 1.0f, 1e-6f);

    tZQPolygon* oneThree = Get<tZQPolygon>("OneThree");
    ASSERT_NE(oneThree, nullptr);
    // With areas 1 and 3 the first polygon has a quarter of the total: 128 x 1 / 4 = 32 entries,
    // leaving 96.
    long count[2] = {0, 0};
    for (long i = 0; i < oneThree->GetDistributionSize(); ++i)
        ++count[oneThree->GetDistribution()[i]];
    EXPECT_EQ(count[0], 32);
    EXPECT_EQ(count[1], 96);
    // The entries of a polygon lie together and in list order, so the change from 0 to 1 falls
    // exactly between 31 and 32.
    EXPECT_EQ(oneThree->GetDistribution()[31], 0);
    EXPECT_EQ(oneThree->GetDistribution()[32], 1);

    tZQPolygon* four = Get<tZQPolygon>("Four");
    ASSERT_NE(four, nullptr);
    EXPECT_FLOAT_EQ(four->GetPolygon(0)->GetArea(), 6.0f) << "a 2 x 3 rectangle";
    EXPECT_FLOAT_EQ(four->GetPolygon(3)->GetArea(), 6.0f) << "a segment of length 6";
    // Equal weights give runs of 32, hence i / 32: entries 0 to 31 hold 0, 32 to 63 hold 1, and so
    // on up to 3.
    for (long i = 0; i < 128; ++i)
        ASSERT_EQ(four->GetDistribution()[i], i / 32) << i;

    tZQPolygon* thin = Get<tZQPolygon>("Thin");
    ASSERT_NE(thin, nullptr);
    // Its exact share would be 128 x 0 / 100 = 0 entries; the one it gets comes out of the large
    // polygon's share.
    EXPECT_EQ(thin->GetDistribution()[0], 0) << "a polygon of no area still gets one entry";
    EXPECT_EQ(thin->GetDistribution()[1], 1);
}

// A plane holds four edges: a record of more keeps its first four, reports the rest and loads.
TEST_F(ParticleRecordTest, APlaneOfFiveEdgesKeepsFour)
{
    // A floor with the edges of a square about the origin, clockwise from above, and a fifth across it.
    std::string text = "asset PLNE Square\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0.5 f32:0.1 i32:5\n";
    // A row holds a point on the edge and its direction. Direction x normal (0, 0, 1) points
    // inward: the first row gives (0, -1, 0), so y <= 1 is inside, and the next three give x <= 1,
    // y >= -1 and x >= -1. The fifth runs through the origin, where its distance would be 0, so it
    // would show if it took the place of one of the others.
    const float edges[5][6] = {
        {-1, 1, 0, 1, 0, 0}, {1, 1, 0, 0, -1, 0}, {1, -1, 0, -1, 0, 0}, {-1, -1, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 0}};
    for (const auto& e : edges)
    {
        text += "data";
        for (float v : e)
            text += tEmitterRecord::F(v);
        text += "\n";
    }
    ASSERT_TRUE(Load(text));
    tZQPlane* p = Get<tZQPlane>("Square");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsValid());
    ASSERT_EQ(p->m_NumEdges, 4);
    // The excess is a warning and not a failure: the message appears once and the file still
    // counts as loaded.
    EXPECT_EQ(m_Reports.Count("Max plane edges (4) exceeded"), 1);
    EXPECT_EQ(m_Reports.Count("Failed to load asset file"), 0);
    // The four kept are the square's: inside it lies within all of them, outside beyond one.
    for (long e = 0; e < 4; ++e)
    {
        EXPECT_NEAR(p->GetEdgeDistance(e, zqvector(0, 0, 0)), 1.0f, 1e-6f) << e;
        EXPECT_NEAR(p->GetEdgeNormal(e)->Length(), 1.0f, 1e-6f) << e;
    }
    // A point 2 out along an axis is 1 beyond the matching edge. For edge 0, (2 - 1) x (-1) = -1.
    EXPECT_LT(p->GetEdgeDistance(0, zqvector(0, 2, 0)), 0.0f);
    EXPECT_LT(p->GetEdgeDistance(1, zqvector(2, 0, 0)), 0.0f);
    EXPECT_LT(p->GetEdgeDistance(2, zqvector(0, -2, 0)), 0.0f);
    EXPECT_LT(p->GetEdgeDistance(3, zqvector(-2, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(p->m_Elasticity, 0.5f) << "what follows the edges' count is read as usual";
}

// Damaged records are refused with a message, and nothing of them is kept.
TEST_F(ParticleRecordTest, DamagedPlaneAndPolygonRecordsAreRefused)
{
    // An edge takes six floats, 24 bytes, so zero:96 supplies four edges and zero:120 five. The
    // first case is refused even though the four edges a plane can hold are present: the count
    // must fit the data before the cut to four applies. A polygon takes 40 bytes, so the one with
    // the count of 100000000 has data for a single entry.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"five plane edges and only four in the record",
         "asset PLNE P\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 i32:5 zero:96\n"},
        {"more plane edges than the record holds",
         "asset PLNE P\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 i32:1000000000 zero:120\n"},
        {"negative plane edges", "asset PLNE P\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 i32:-1\n"},
        {"a polygon of five edges", Polygons("L", {"i32:5 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:1 f32:0"})},
        {"more polygons than the record holds", "asset POLY L\ndata i32:100000000 i32:3 zero:36\n"},
        {"a negative polygon count", "asset POLY L\ndata i32:-3\n"},
        {"a short force", "asset FRCE F\ndata f32:0 f32:0\n"},
    };
    for (const auto& c : cases)
    {
        // Clearing first makes the count of 1 below belong to this case alone.
        m_Reports.Clear();
        Load(c.text, "Bad");
        // A case loads one kind of record, but looking up all three names spares the table a type
        // column; the two that were not loaded are simply absent.
        EXPECT_EQ(tZQAssetPool::Find("P", tZQPlane::TypeID(), false), nullptr) << c.what;
        EXPECT_EQ(tZQAssetPool::Find("L", tZQPolygon::TypeID(), false), nullptr) << c.what;
        EXPECT_EQ(tZQAssetPool::Find("F", tZQForce::TypeID(), false), nullptr) << c.what;
        EXPECT_EQ(m_Reports.Count("Failed to load asset file 'Bad.ast'"), 1) << c.what;
        // The cases reuse the names P, L and F, so whatever a load leaves behind has to go before
        // the next one starts.
        m_Block.Release();
        ReleaseEverythingLeftInThePool();
    }
}

// An empty list, or one without area, has nothing to weigh: it loads but never emits.
TEST_F(ParticleRecordTest, EmptyOrAreaLessPolygonListsNeverEmit)
{
    tEmitterRecord r;
    r.EmitType = tZQEmitter::EMIT_AREA;
    r.Polygon = "Empty";
    tEmitterRecord flat = r;
    flat.Polygon = "Flat";
    tEmitterRecord endless = r;
    // 3e38 still fits in a float, but the product of the two edges, about 9e76, does not, so the
    // area becomes infinite and a share of it has no meaning.
    endless.Polygon = "Endless";
    // Edges of infinite length: an area that cannot be weighed.
    ASSERT_TRUE(Load(Polygons("Empty", {}) +
                     Polygons("Flat", {"i32:3 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0"}) +
                     Polygons("Endless", {"i32:4 f32:0 f32:0 f32:0 f32:3e38 f32:0 f32:0 f32:0 f32:3e38 f32:0"}) +
                     Point("FromEmpty", r) + Point("FromFlat", flat) + Point("FromEndless", endless)));
    for (const char* name : {"FromEmpty", "FromFlat", "FromEndless"})
    {
        auto* e = Get<tWIIPointEmitter>(name);
        ASSERT_NE(e, nullptr) << name;
        // The emitter keeps its polygon list; it is the list that says it cannot emit, so the
        // emitter loads as usual and stays empty.
        EXPECT_FALSE(e->m_pEmitPolygon->CanEmit()) << name;
        // At 60 steps a second this is 1.5 seconds. With the default 10 particles and a lifespan
        // of 1 second, a working emitter would have emitted well within that time.
        for (int step = 0; step < 90; ++step)
        {
            e->PreRender();
            ASSERT_EQ(e->GetNumActive(), 0) << name << " step " << step;
        }
    }
}

TEST_F(ParticleRecordTest, EachVersionReadsItsOwnFields)
{
    // The three records build on what their version can carry: version 1 a position and off-axis
    // angles, version 2 the same plus the bubble block, version 3 a matrix with force and plane
    // lists.
    tEmitterRecord v1;
    v1.Version = 1;
    v1.Position[0] = 1;
    v1.Position[1] = 2;
    v1.Position[2] = 3;
    v1.OffAxis[0] = 0.5f;
    v1.OffAxis[1] = -0.25f;
    tEmitterRecord v2 = v1;
    v2.Version = 2;
    // Of the bubble values, index 0 is the amplitude, 2 the period and 4 the phase; the others
    // keep their defaults.
    v2.Bubble[0] = 4;
    v2.Bubble[2] = 0.5f;
    v2.Bubble[4] = 1.0f;
    tEmitterRecord v3;
    // Entries 12 to 14 are the translation, which ends up in the last column of m44: Matrix[13] =
    // 20 is read back as m44[1][3].
    v3.Matrix[12] = 10;
    v3.Matrix[13] = 20;
    v3.Matrix[14] = 30;
    // The same force twice is meant: duplicates are kept, so the emitter counts two. Wind stands
    // after the emitters in the text and Floor does not appear at all, which tests references made
    // before their target has loaded.
    v3.Forces = {"Wind", "Wind"};
    v3.Planes = {"Floor"};
    ASSERT_TRUE(Load(Sprite("V1", v1) + Sprite("V2", v2) + Sprite("V3", v3) + ForceText("Wind", 5)));

    auto* e1 = Get<tWIISpriteEmitter>("V1");
    auto* e2 = Get<tWIISpriteEmitter>("V2");
    auto* e3 = Get<tWIISpriteEmitter>("V3");
    ASSERT_TRUE(e1 && e2 && e3);
    // Position (1, 2, 3) along (0, 0, 1): the up reference is X, so the X axis is (0, 1, 0), Y is (-1, 0, 0).
    EXPECT_FLOAT_EQ(e1->m_Matrix.m44[0][3], 1.0f);
    EXPECT_FLOAT_EQ(e1->m_Matrix.m44[2][3], 3.0f);
    EXPECT_NEAR(e1->m_Matrix.m44[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(e1->m_Matrix.m44[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(e1->m_Matrix.m44[2][2], 1.0f, 1e-6f);
    // 651.8986 is 4096 / (2 pi), so a full turn is 4096 units. 0.5 gives 325.9, kept as 325; -0.25
    // gives -162.97, kept as -162, where rounding down would give -163.
    EXPECT_EQ(e1->m_OffAxis, 325) << "0.5 rad x 651.8986, truncated";
    EXPECT_EQ(e1->m_OffAxisVariation, -162) << "truncated toward zero";
    EXPECT_FLOAT_EQ(e1->m_BubbleAmplitude, 0.0f) << "version 1 has no bubble block";
    EXPECT_EQ(e1->m_pBubbleMotion, nullptr);
    EXPECT_FLOAT_EQ(e2->m_BubbleAmplitude, 4.0f);
    EXPECT_FLOAT_EQ(e2->m_BubblePeriod, 0.5f);
    EXPECT_EQ(e2->m_BubblePhase, 651);
    EXPECT_NE(e2->m_pBubbleMotion, nullptr);
    // The 16 values and a quarter turn about Z: the X axis becomes (0, 1, 0), the translation stays.
    EXPECT_NEAR(e3->m_Matrix.m44[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(e3->m_Matrix.m44[0][1], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(e3->m_Matrix.m44[1][3], 20.0f);
    EXPECT_EQ(e3->m_NumForces, 2);
    EXPECT_EQ(e3->m_NumPlanes, 1) << "a plane that loads later is created by name";
    // The emitter loaded before the force, yet points to the very object the pool now returns, so
    // the force was filled in place and not replaced.
    EXPECT_EQ(e3->m_pForce[0], Get<tZQForce>("Wind"));

    for (auto* e : {e1, e2, e3})
    {
        EXPECT_FALSE(e->GetDormant()) << "a loaded emitter runs";
        EXPECT_FLOAT_EQ(e->m_EmitRate, 10.0f) << "rate 0 becomes count / lifespan";
        EXPECT_FLOAT_EQ(e->m_EmitSpeedFC, 1.0f) << "60 per second at 60 steps";
        EXPECT_EQ(e->GetEmitAsset(), nullptr) << "the material is missing";
    }
    // One message at least for each of the three emitters. A missing material is reported but does
    // not stop the load.
    EXPECT_GE(m_Reports.Count("Can't find material 'NoMaterial' to attach to emitter"), 3);
    // Made without the reader, so these are the constructor's defaults, which differ from what a
    // loaded record leaves behind.
    tWIISpriteEmitter fresh("Fresh");
    EXPECT_TRUE(fresh.GetDormant()) << "a constructed emitter is dormant";
    EXPECT_FLOAT_EQ(fresh.m_EmitSpeed, 200.0f);
    EXPECT_FLOAT_EQ(fresh.m_EmitVariation, 0.2f);
    EXPECT_EQ(fresh.m_PlotType, 5);
    EXPECT_EQ(fresh.m_ColourInterpolate, 1);
}

TEST_F(ParticleRecordTest, RateAndLifespanRules)
{
    // Both records keep the default 10 particles and lifespan of 1 second. The rate is capped at
    // count x 60, the whole pool in one step: 10 x 60 = 600. A rate too low to fill the pool
    // stretches the lifespan to count / rate instead: 10 / 2 = 5.
    tEmitterRecord clamp;
    clamp.Rate = 1000.0f; // above 10 x 60
    tEmitterRecord slow;
    slow.Rate = 2.0f; // below 10 / 1: the lifespan grows to 5
    ASSERT_TRUE(Load(Sprite("Clamp", clamp) + Sprite("Slow", slow)));
    EXPECT_FLOAT_EQ(Get<tWIISpriteEmitter>("Clamp")->m_EmitRate, 600.0f);
    EXPECT_FLOAT_EQ(Get<tWIISpriteEmitter>("Slow")->m_Lifespan, 5.0f);
}

TEST_F(ParticleRecordTest, SpriteGrowAndFadeAreCutToTheLifespan)
{
    tEmitterRecord r;
    // Values[2] is the grow time and Values[3] the fade time, against a lifespan of 1. Growth is
    // cut first and the fade gets what is left: 3 and 1 become 1 and 0, while 0.3 and 0.9 become
    // 0.3 and 1 - 0.3 = 0.7.
    tSpriteRecord longGrow, both;
    longGrow.Values[2] = 3.0f;
    longGrow.Values[3] = 1.0f;
    both.Values[2] = 0.3f;
    both.Values[3] = 0.9f;
    ASSERT_TRUE(Load(Sprite("Long", r, longGrow) + Sprite("Both", r, both)));
    EXPECT_FLOAT_EQ(Get<tWIISpriteEmitter>("Long")->m_GrowTime, 1.0f);
    EXPECT_FLOAT_EQ(Get<tWIISpriteEmitter>("Long")->m_FadeTime, 0.0f);
    EXPECT_FLOAT_EQ(Get<tWIISpriteEmitter>("Both")->m_GrowTime, 0.3f);
    EXPECT_NEAR(Get<tWIISpriteEmitter>("Both")->m_FadeTime, 0.7f, 1e-6f);
}

// Counts, lifespans and rates that cannot run are refused at load, before anything divides by them or claims
// memory for them.
TEST_F(ParticleRecordTest, RecordsThatCannotRunAreRefused)
{
    // Starts from a default record, of the sort that loads in the tests above, so a refusal can
    // come only from the fields the case changes.
    const auto with = [](auto change)
    {
        tEmitterRecord r;
        change(r);
        return r;
    };
    const struct
    {
        const char* what;
        tEmitterRecord record;
    } cases[] = {
        {"no particles", with([](tEmitterRecord& r) { r.Count = 0; })},
        {"a negative count", with([](tEmitterRecord& r) { r.Count = -5; })},
        {"a huge count", with([](tEmitterRecord& r) { r.Count = 0x7FFFFFFF; })},
        {"a lifespan of 0", with([](tEmitterRecord& r) { r.Lifespan = 0.0f; })},
        {"a negative lifespan", with([](tEmitterRecord& r) { r.Lifespan = -1.0f; })},
        {"a negative rate", with([](tEmitterRecord& r) { r.Rate = -3.0f; })},
        {"an unknown version", with([](tEmitterRecord& r) { r.Version = 0; })},
        {"spawn generations that overflow the reference count", with([](tEmitterRecord& r) {
             // Naming a spawn emitter that is not in the text is no ground for refusal in itself,
             // as the Lonely emitter of the spawn child test shows; here the generations are at
             // fault, since 2^40 does not fit in 32 bits.
             r.Spawn = "Other";
             r.SpawnGenerations = 40;
         })},
        {"negative spawn generations", with([](tEmitterRecord& r) {
             r.Spawn = "Other";
             r.SpawnGenerations = -2;
         })},
        {"count x 2^generations beyond the limit", with([](tEmitterRecord& r) {
             r.Spawn = "Other";
             // Neither number is out of range alone: 20000 particles load in the pool cap test. It
             // is the product, 5000 x 2^10 = 5120000, that goes beyond the limit.
             r.Count = 5000;
             r.SpawnGenerations = 10;
         })},
        {"a spawn multiplier of a billion", with([](tEmitterRecord& r) {
             r.Spawn = "Other";
             r.SpawnMultiplier = 1000000000;
         })},
        {"a version this reader does not know", with([](tEmitterRecord& r) { r.Version = 5; })},
    };
    for (const auto& c : cases)
    {
        m_Reports.Clear();
        Load(Sprite("Bad", c.record), "Bad");
        EXPECT_EQ(tZQAssetPool::Find("Bad", tZQSpriteEmitter::TypeID(), false), nullptr) << c.what;
        EXPECT_EQ(m_Reports.Count("Failed to load asset file 'Bad.ast'"), 1) << c.what;
        m_Block.Release();
        ReleaseEverythingLeftInThePool();
    }
}

// An emitter that names itself for spawning holds no reference to itself until its child is made: a record cut
// short in its kind's fields is refused without the emitter releasing itself.
TEST_F(ParticleRecordTest, ASelfSpawningRecordCutShortIsRefusedCleanly)
{
    tEmitterRecord r;
    r.Spawn = "Hail";
    // The common fields are complete, so the spawn name has been read by the time the sprite's own
    // fields run out. That is the moment at which a reference to itself would do harm.
    Load("asset PRSP Hail version=3\n" + r.Text() + "data rstr:\"Mat\" f32:1\n", "Short");
    EXPECT_EQ(tZQAssetPool::Find("Hail", tZQSpriteEmitter::TypeID(), false), nullptr);
    EXPECT_EQ(m_Reports.Count("Failed to load asset file 'Short.ast'"), 1);
    // The same record whole spawns into its own child.
    ASSERT_TRUE(Load("asset PRSP Hail version=3\n" + r.Text() + tSpriteRecord{}.Text(), "Whole"));
    auto* hail = Get<tWIISpriteEmitter>("Hail");
    ASSERT_NE(hail, nullptr);
    ASSERT_NE(hail->GetSpawn(), nullptr);
    // The emitter is its own master here: the child it spawns into is a reference of the emitter
    // itself.
    EXPECT_EQ(static_cast<tZQAssetReferenceable*>(hail->GetSpawn())->ReferenceOf(), hail);
}

// A batch of quads carries at most 65535 vertices, so a sprite pool is cut to 16383 particles.
TEST_F(ParticleRecordTest, SpritePoolsAreCappedForTheirBatch)
{
    tEmitterRecord r;
    r.Count = 20000;
    r.Lifespan = 10.0f;
    ASSERT_TRUE(Load(Sprite("Big", r) + Point("BigPoints", r)));
    // Four vertices to a quad: 65535 / 4 = 16383.75, so 16383 quads use 65532 vertices and one
    // more would not fit.
    EXPECT_EQ(Get<tWIISpriteEmitter>("Big")->GetNumParticles(), 16383);
    EXPECT_EQ(Get<tWIIPointEmitter>("BigPoints")->GetNumParticles(), 20000) << "points are not batched";
    EXPECT_GE(m_Reports.Count("asks for 20000 particles"), 1);
}

TEST_F(ParticleRecordTest, TheSpawnChildIsASelfReferenceOfTheSpawnEmitter)
{
    // Sparks has a count unlike Rocket's, so the child's size shows which of the two it was taken
    // from.
    tEmitterRecord sparks;
    sparks.Count = 6;
    tEmitterRecord rocket;
    rocket.Count = 2;
    rocket.Spawn = "Sparks";
    rocket.SpawnGenerations = 3;
    rocket.SpawnMultiplier = 3;
    rocket.SpawnFlags[2] = 1;
    tEmitterRecord missing = rocket;
    missing.Spawn = "Nowhere";
    // A reference of an emitter whose generations are 2 holds four times its count.
    tEmitterRecord parent;
    parent.Count = 5;
    // Parent spawns from Embers and not from Sparks, as the name of the Sparks child is already
    // taken by Rocket.
    parent.Spawn = "Embers";
    parent.SpawnGenerations = 2;
    parent.SpawnFlags[2] = 1;
    // The order matters: Rocket comes before Twin and so gets the child, and Copy follows the
    // Parent it refers to.
    ASSERT_TRUE(Load(Sprite("Sparks", sparks) + Sprite("Embers", sparks) + Sprite("Rocket", rocket) + Sprite("Twin", rocket) +
                     Sprite("Lonely", missing) + Sprite("Parent", parent) + "ref PRSP Copy from=Parent\n"));
    auto* r = Get<tWIISpriteEmitter>("Rocket");
    ASSERT_NE(r, nullptr);
    tZQEmitter* child = r->GetSpawn();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetName(), "sparks_spawn") << "the pool keeps names case-folded";
    EXPECT_EQ(static_cast<tZQAssetReferenceable*>(child)->ReferenceOf(), Get<tWIISpriteEmitter>("Sparks"));
    EXPECT_EQ(child->GetNumParticles(), 6) << "the master's count x 2^its own generations (0)";
    EXPECT_FALSE(child->m_Respawn);
    ASSERT_NE(child->m_pSpawnGens, nullptr);
    for (long i = 0; i < child->GetNumParticles(); ++i)
    {
        // Entries start at generations - 1; the load-time bounds simulation spawned into some of them.
        EXPECT_LE(child->m_pSpawnGens[i], 2);
        // A slot counts as dead once its age reaches the lifespan, so the child shows nothing
        // until something is spawned into it.
        EXPECT_GE(child->m_pAge[i], child->GetLifespan()) << "the child starts with every slot dead";
    }
    EXPECT_EQ(Get<tWIISpriteEmitter>("Lonely")->GetSpawn(), nullptr);
    // A second emitter spawning from Sparks would need the child's name again: it loads without spawning rather
    // than rewrite the first one's child.
    auto* twin = Get<tWIISpriteEmitter>("Twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetSpawn(), nullptr);
    EXPECT_EQ(r->GetSpawn(), child);
    EXPECT_EQ(m_Reports.Count("the spawn child's name 'sparks_spawn' is taken"), 1);
    EXPECT_EQ(m_Reports.Count("Failed to find particle system for spawning (Nowhere)"), 1);
    auto* copy = Get<tWIISpriteEmitter>("Copy");
    ASSERT_NE(copy, nullptr);
    // Parent's 5 particles x 2^2 for its two generations = 20. The copy has to take over the
    // generations too, as its size depends on them.
    EXPECT_EQ(copy->GetNumParticles(), 20);
    EXPECT_EQ(copy->m_SpawnGenerations, 2);
}

} // namespace ParticleRecordTests
