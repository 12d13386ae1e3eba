// This console's online services: four local gamers, always signed in locally; no sessions, no invitations.
#pragma once

#include "ZQLive/ZQLive.h"

class tWIIGamer : public tZQGamer
{
  public:
    // The user index is not kept; the name is empty.
    explicit tWIIGamer(long user);
    ~tWIIGamer() override;
    void Update() override {}
    const char* GetName() const override { return m_Name; }
    unsigned long GetUID() const override { return 0; }
    // Any gamer equals any other; a null one is reported and equals none.
    bool Equals(const tZQGamer* pOther) const override;
    bool IsLocal() const override { return true; }
    bool IsSignedIn(tSignInType type) const override { return type == SignInLocal; }
    bool IsFriends(const tZQGamer*) const override { return false; }

    long m_UserID = 0;
    char m_Name[16] = {};
};

class tWIILive : public tZQLive
{
  public:
    tWIILive();
    ~tWIILive() override;
    void SignIn(long, bool) override {}
    void EnteringOnlineMode() override {}
    void ExitingOnlineMode() override {}
    void SetNotificationPosition(long) override {}
    long CreateSession() override { return 0; }
    long FindSessions() override { return 0; }
    // Not on this platform: reported, null.
    tZQSession* FindInvitationSession(tZQGameInvite* pInvite) override;
    void InitGameBootInvitation() override {}
    long IsGameBootInvitation() override { return 0; }
    long GetSignedInUsers() override { return 0; }
};
