/*
 * Checks an online service that has nobody online: four local gamers who are signed in locally but
 * not to a network, queries that answer no, and a content holder that frees its packages. The
 * gamers come from one shared service and outlive each test, so a change made to one is seen by
 * later tests. Tests that alter a gamer therefore use different users and end with it signed out
 * or without a connection, as the first test expects to find it. Unsupported calls are recognised
 * by the rise in the global count of failed assertions.
 */
#include "ZQLive/ZQLive.h"

#include "ZQContent/ZQContent.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Counts the reports of the tests' own calls without showing them.
class LiveTest : public ::testing::Test
{
  protected:
    void SetUp() override { ZQDebug_SetWarningLevel(ZQWARNING_OFF); }
    void TearDown() override { ZQDebug_SetWarningLevel(ZQWARNING_NORMAL); }
};

TEST_F(LiveTest, FourDistinctLocalGamersAlwaysSignedInLocallyOnly)
{
    EXPECT_EQ(tZQLive::GetLocalGamer(-1), nullptr);
    EXPECT_EQ(tZQLive::GetLocalGamer(4), nullptr);
    // A set drops repeated pointers, so a size of 4 at the end proves that the four gamers are
    // separate objects.
    std::set<tZQGamer*> gamers;
    for (long user = 0; user < 4; ++user)
    {
        SCOPED_TRACE(user);
        tZQGamer* pGamer = tZQLive::GetLocalGamer(user);
        ASSERT_NE(pGamer, nullptr);
        gamers.insert(pGamer);
        EXPECT_TRUE(pGamer->IsLocal());
        EXPECT_TRUE(pGamer->IsSignedIn(SignInLocal));
        EXPECT_FALSE(pGamer->IsSignedIn(SignInNetwork));
        EXPECT_FALSE(pGamer->IsSignedIn(SignInDefault));
        EXPECT_STREQ(pGamer->GetName(), "");
        EXPECT_EQ(pGamer->GetUID(), 0u);
        EXPECT_EQ(pGamer->m_pConnection, nullptr);
        // The state reads signed out even though IsSignedIn(SignInLocal) is true, so the local
        // answer does not depend on m_GamerState.
        EXPECT_EQ(pGamer->m_GamerState, tZQGamer::GamerSignedOut);
    }
    EXPECT_EQ(gamers.size(), 4u);
    EXPECT_EQ(tZQLive::GetLocalGamer(2), tZQLive::GetLocalGamer(2)); // one service, made once
}

TEST_F(LiveTest, EveryPrivilegeAndQueryAnswersNo)
{
    tZQGamer* pGamer = tZQLive::GetLocalGamer(0);
    tZQGamer* pOther = tZQLive::GetLocalGamer(1);
    EXPECT_FALSE(pGamer->GetMultiplayerAllowed());
    EXPECT_FALSE(pGamer->GetCommsAllowed());
    EXPECT_FALSE(pGamer->GetProfileViewingAllowed());
    EXPECT_FALSE(pGamer->GetContentPurchaseAllowed());
    EXPECT_FALSE(pGamer->GetRichPresenceVisible());
    EXPECT_FALSE(pGamer->GetUserCreatedContentAllowed());
    EXPECT_FALSE(pGamer->IsMuted(pOther));
    EXPECT_FALSE(pGamer->ShowGamerProfile(pOther));
    EXPECT_FALSE(pGamer->GameInvitationReceived());
    EXPECT_FALSE(pGamer->IsFriends(pOther));

    tZQLive* pLive = tZQLive::Get();
    EXPECT_EQ(pLive->CreateSession(), 0);
    EXPECT_EQ(pLive->FindSessions(), 0);
    EXPECT_EQ(pLive->IsGameBootInvitation(), 0);
    EXPECT_EQ(pLive->GetSignedInUsers(), 0);
    EXPECT_EQ(pLive->m_pSession, nullptr);
}

TEST_F(LiveTest, WhatThisPlatformCannotDoIsReported)
{
    tZQGamer* pGamer = tZQLive::GetLocalGamer(0);
    // The counter runs on for the whole program, so the checks compare it with its value at the
    // start instead of with fixed numbers. The first three calls add two reports between them, and
    // comparing with null adds one more.
    const long before = g_TotalAssertFails;
    EXPECT_EQ(tZQLive::Get()->FindInvitationSession(nullptr), nullptr);
    EXPECT_EQ(pGamer->Clone(), nullptr);
    EXPECT_TRUE(pGamer->Equals(tZQLive::GetLocalGamer(3))); // any gamer equals any other here
    EXPECT_EQ(g_TotalAssertFails, before + 2);
    EXPECT_FALSE(pGamer->Equals(nullptr));
    EXPECT_EQ(g_TotalAssertFails, before + 3);
}

TEST_F(LiveTest, SigningInAndOutMovesTheGamersState)
{
    tZQGamer* pGamer = tZQLive::GetLocalGamer(1);
    // Set beforehand so that the check below shows SignedIn clearing it, rather than finding it
    // false already.
    pGamer->m_Talking = true;
    pGamer->SignedIn();
    EXPECT_TRUE(pGamer->m_SignedInStatus);
    EXPECT_FALSE(pGamer->m_Talking);
    EXPECT_EQ(pGamer->m_GamerState, tZQGamer::Idle);
    // The clock may or may not move on between the two readings, so the sign-in time can be equal
    // to or earlier than the present.
    EXPECT_LE(pGamer->m_SignInTime, ZQSys_GetTime());
    pGamer->SetIsReadyToPlay(true, false);
    EXPECT_TRUE(pGamer->m_ReadyToPlay);
    pGamer->SignedOut();
    EXPECT_FALSE(pGamer->m_SignedInStatus);
    EXPECT_EQ(pGamer->m_GamerState, tZQGamer::GamerSignedOut);
    EXPECT_EQ(pGamer->m_SignInTime, 0u);
}

// A connection whose disconnects and destruction are counted.
struct tCountingConnection : tZQComm::tConnection
{
    static int s_Disconnects, s_Destroyed;
    ~tCountingConnection() override { ++s_Destroyed; }
    bool DoSend(tZQComm::tCommand&, bool, bool, tZQComm::tChannel) override { return false; }
    void Disconnect() override { ++s_Disconnects; }
};
int tCountingConnection::s_Disconnects = 0;
int tCountingConnection::s_Destroyed = 0;

TEST_F(LiveTest, AGamerLetsGoOfItsConnection)
{
    // The counters are static and keep their values between tests, so they start from zero here.
    tCountingConnection::s_Disconnects = 0;
    tCountingConnection::s_Destroyed = 0;
    tZQGamer* pGamer = tZQLive::GetLocalGamer(2);
    tCountingConnection connection;
    // The connection lives on this test's stack, so the gamer may disconnect it and forget the
    // pointer but must not delete it.
    pGamer->m_pConnection = &connection;
    pGamer->Disconnect();
    EXPECT_EQ(tCountingConnection::s_Disconnects, 1);
    EXPECT_EQ(pGamer->m_pConnection, nullptr);
    pGamer->Disconnect(); // nothing held: nothing more to do
    EXPECT_EQ(tCountingConnection::s_Disconnects, 1);
}

struct tCountedPackage : tZQContentPackage
{
    static int s_Destroyed;
    ~tCountedPackage() override { ++s_Destroyed; }
};
int tCountedPackage::s_Destroyed = 0;

TEST_F(LiveTest, ThereIsNoDownloadableContentAndReleasingPackagesClearsThem)
{
    tCountedPackage::s_Destroyed = 0;
    EXPECT_EQ(tZQContent::Get(), nullptr);
    tZQContent content;
    // The packages sit in slots 0 and 2 with a gap between them, while the count is 2. Release has
    // to go through the whole array: stopping after the first two slots would miss the second
    // package. It also takes ownership, so the packages are created with new and not deleted here.
    content.m_pContentPackages[0] = new tCountedPackage;
    content.m_pContentPackages[2] = new tCountedPackage;
    content.m_Count = 2;
    content.Release();
    EXPECT_EQ(tCountedPackage::s_Destroyed, 2);
    EXPECT_EQ(content.m_Count, 0);
    for (tZQContentPackage* pPackage : content.m_pContentPackages)
        EXPECT_EQ(pPackage, nullptr);
}
} // namespace
