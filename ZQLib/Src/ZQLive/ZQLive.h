// The engine's interface to online services across consoles: signed-in gamers, sessions, invitations and
// privileges. This console has no online services: its implementation keeps four local gamers, always signed in
// locally, and every other operation does nothing or answers no. The game calls it all the same.
#pragma once

#include "ZQComm/ZQComm.h"

#include <cstdint>

class tZQSession;
class tZQGameInvite;

enum tSignInType
{
    SignInLocal = 0,
    SignInNetwork = 1,
    SignInDefault = 1,
};

class tZQGamer
{
  public:
    enum tGamerState
    {
        GamerSignedOut = 0,
        Idle,
        Lobby,
        GameStarting,
        Game,
        PostLobby,
    };

    tZQGamer();
    tZQGamer(const tZQGamer&) = delete;
    tZQGamer& operator=(const tZQGamer&) = delete;
    // Drops the reference to a held connection.
    virtual ~tZQGamer();
    // Not on this platform: reported, null.
    virtual tZQGamer* Clone();
    virtual void Update() {}
    virtual const char* GetName() const = 0;
    virtual unsigned long GetUID() const = 0;
    virtual bool Equals(const tZQGamer* pOther) const = 0;
    // Signed in (not talking, idle, since now) and signed out.
    virtual void SignedIn();
    virtual void SignedOut();
    virtual void GetPicture() {}
    virtual void GetRemoteGamerPicture() {}
    virtual bool IsLocal() const = 0;
    virtual bool IsSignedIn(tSignInType type) const = 0;
    virtual void SetIsReadyToPlay(bool ready, bool) { m_ReadyToPlay = ready; }
    virtual bool IsFriends(const tZQGamer* pOther) const = 0;
    virtual void DisplayFriendsUI() {}
    virtual void DisplayPlayerReviewUI(const tZQGamer*) {}
    virtual void MutedListChanged(const tZQSession*) {}
    virtual void MutedListChanged(unsigned long*) {}
    virtual bool IsMuted(const tZQGamer*) const { return false; }
    virtual bool ShowGamerProfile(const tZQGamer*) { return false; }
    virtual void GetProfileSettings() {}
    virtual bool GameInvitationReceived() { return false; }
    virtual void AcceptGameInvitation() {}
    virtual void SetPresence(unsigned long) {}
    virtual void SetCustomContext(unsigned long, unsigned long) {}
    virtual void SetGameMode(unsigned long) {}
    virtual bool GetMultiplayerAllowed() const { return false; }
    virtual bool GetCommsAllowed() const { return false; }
    virtual bool GetProfileViewingAllowed() const { return false; }
    virtual bool GetContentPurchaseAllowed() const { return false; }
    virtual bool GetRichPresenceVisible() const { return false; }
    virtual bool GetUserCreatedContentAllowed() const { return false; }
    // Disconnects a held connection and forgets it.
    virtual void Disconnect();

    unsigned long m_Address;
    bool m_SignedInStatus;
    tZQComm::tConnection* m_pConnection;
    long m_NumFriends;
    bool m_ReadyToPlay;
    bool m_Talking;
    bool m_bMicAttached;
    bool m_ParticipatingGamer;
    unsigned long m_SignInTime;
    tGamerState m_GamerState;
};

class tZQLive
{
  public:
    static constexpr long NUM_LOCAL_GAMERS = 4;

    // Made on first use.
    static tZQLive* Get();
    // The gamer of slot 0 to 3, null outside.
    static tZQGamer* GetLocalGamer(long user);

    tZQLive(const tZQLive&) = delete;
    tZQLive& operator=(const tZQLive&) = delete;
    virtual ~tZQLive();
    virtual void SignIn(long user, bool) = 0;
    virtual void EnteringOnlineMode() = 0;
    virtual void ExitingOnlineMode() = 0;
    virtual void SetNotificationPosition(long) = 0;
    virtual long CreateSession() = 0;
    virtual long FindSessions() = 0;
    virtual tZQSession* FindInvitationSession(tZQGameInvite* pInvite) = 0;
    virtual void InitGameBootInvitation() = 0;
    virtual long IsGameBootInvitation() = 0;
    virtual long GetSignedInUsers() = 0;

    tZQGamer* m_pLocalGamer[NUM_LOCAL_GAMERS] = {};
    tZQSession* m_pSession = nullptr;
    bool m_bSignUIVisible = false;
    bool m_bIsUpdating = false;

  protected:
    tZQLive() = default;

  private:
    static tZQLive* m_pLive;
};
