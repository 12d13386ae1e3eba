// Shared by the menu library's tests: a controllable input manager in place of the controllers, the test clock,
// assertion capture, and a fixture that gives every case a fresh manager and its own asset group.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQInput/ZQInput.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/AssetPoolCleanUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What ZQSys_GetTime answers in these tests.
extern uint32_t g_MenuTestTime;

// An input user whose held buttons and connection the test sets.
class tFakeUser : public tZQInput::tUser
{
  public:
    // A user the test has not set up reads as one with nothing held and its sticks centred,
    // because the sample and the mapping are both value-initialised.
    tFakeUser() : m_Sample{}, m_Mapping{} {}
    // Replaces the whole mask instead of adding to it: Hold(0) lets everything go. The state stays
    // until the next call, however often it is read.
    void Hold(uint32_t bits) { m_Sample.m_Pressed = bits; }
    void Analogue(tZQInput::tIndex index, float value) { m_Sample.m_AnalogueValues[index] = value; }
    // The offsets are stored as given. The dead zone and cursor range setters below do nothing, so
    // the code under test reads exactly these numbers.
    void Sticks(float x, float y, float x2, float y2)
    {
        m_Sample.m_XOffset = x;
        m_Sample.m_YOffset = y;
        m_Sample.m_XOffset2 = x2;
        m_Sample.m_YOffset2 = y2;
    }
    void Connect(bool b) { m_bConnected = b; }
    // How often Vibrate was called with an intensity of exactly 0; other intensities leave the
    // count alone.
    int VibrateStops() const { return m_VibrateStops; }

    void SetID(int32_t) override {}
    int32_t GetID() override { return 0; }
    // Hands out the same live sample each time, so a later Hold or Sticks also shows through a
    // pointer taken earlier.
    tZQInput::tReadData* ReadInput() override { return &m_Sample; }
    tZQInput::tMappingArray& GetMapping() override { return m_Mapping; }
    void SetMapping(const tZQInput::tMappingArray& m) override { m_Mapping = m; }
    void EnablePressedHistory(bool, uint32_t) override {}
    void GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory*) override { *count = 0; }
    void Vibrate(float intensity, uint32_t) override { m_VibrateStops += intensity == 0.0f; }
    void UseVibrate(bool) override {}
    void PollVibrate() override {}
    bool IsInputConnected() override { return m_bConnected; }
    bool IsPowerLow() override { return false; }
    bool AllowLink(bool) override { return false; }
    bool GetAllowLink() override { return false; }
    const char* ActionToSpriteName(tZQInput::tAction) override { return ""; }
    void SetDeadZone1(float) override {}
    void SetDeadZone2(float) override {}
    void SetButtonRange(uint8_t) override {}
    void SetCursorRange(float, float) override {}
    float GetDeadZone1() override { return 0.0f; }
    float GetDeadZone2() override { return 0.0f; }
    uint8_t GetButtonRange() override { return 0; }
    float GetCursorRangeX() override { return 1.0f; }
    float GetCursorRangeY() override { return 1.0f; }

  private:
    tZQInput::tReadData m_Sample;
    tZQInput::tMappingArray m_Mapping;
    bool m_bConnected = true;
    int m_VibrateStops = 0;
};

// A controller port of a kind the test sets (digital until told).
class tFakePort : public tZQInput::tPort
{
  public:
    tZQInput::tDeviceType m_Type = tZQInput::DIGITAL;

    void Vibrate(float) override {}
    void Read(const tZQInput::tMappingArray&, const int32_t*, tZQInput::tReadData&) override {}
    void SetID(int32_t) override {}
    int32_t GetID() override { return 0; }
    tZQInput::tMappingArray* GetDefaultMapping() override { return nullptr; }
    int32_t GetNumButtons() override { return 0; }
    tZQInput::tDeviceType GetType() override { return m_Type; }
    uint32_t GetFeatures() override { return 0; }
    // Gives an empty name. The length is tested first, so a buffer of no length is not written to.
    void GetDeviceName(char* buffer, int32_t length) override
    {
        if (length > 0)
            buffer[0] = 0;
    }
    void GetPortName(char* buffer, int32_t length, int32_t) override
    {
        if (length > 0)
            buffer[0] = 0;
    }
    bool IsDeviceConnected() override { return true; }
    bool IsPowerLow() override { return false; }
    bool IsIDConnected(tZQInput::tID) override { return true; }
    tZQInput::tID ReadUnmapped(float*) override { return tZQInput::ID_NONE; }
    void EnablePressedHistory(bool, uint32_t) override {}
    void GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory*) override { *count = 0; }
    tZQInput::tID ReadKeyboard() override { return tZQInput::ID_NONE; }
    const char* IDToSpriteName(tZQInput::tID) override { return ""; }
    void SetRawMapping(const tZQInput::tMappingArray&, int32_t*, int32_t) override {}
};

// The input manager of the tests: eight fake users, each mapped to port 0. It is the one tZQInput::Get returns while it
// lives.
class tFakeInput : public tZQInput
{
  public:
    tFakeInput() : m_CallBacks("FakeInput") { s_pZQInput = this; }
    // An index past the last user gives null here, while User below does no check and needs n
    // below NUM_USERS.
    tUser* GetUser(uint32_t user) override { return user < NUM_USERS ? &m_Users[user] : nullptr; }
    tPort* GetPort(uint32_t port) override { return port == 0 ? &m_Port : nullptr; }
    tZQCallBack* GetCallBackList() override { return &m_CallBacks; }
    void ScanPorts() override {}
    // Returns the concrete type, so that a test can reach Hold, Sticks and Connect, which the
    // interface lacks.
    tFakeUser& User(uint32_t n) { return m_Users[n]; }
    tFakePort& Port() { return m_Port; }

  private:
    tFakeUser m_Users[NUM_USERS];
    tFakePort m_Port;
    tZQCallBack m_CallBacks;
};

// A derived fixture calls this SetUp before its own steps. In its TearDown it first lets go of
// whatever it holds in the test's group, then calls this one, which drops the group.
class tMenuLibTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Reading the clock does not move it, so time stands at 1000 until a test writes another
        // value.
        g_MenuTestTime = 1000;
        ZQTrig_Initialise(); // the pointer's rotation of the global store's matrix
        // The fake is in place before the controls are initialised and the menus reset, so a
        // lookup of the input manager from there finds it.
        m_pInput = new tFakeInput;
        tMLBaseControl::Initialise();
        tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
        m_pGroup = tZQAssetPool::CreateGroup("//MLTest", true);
        // The menus, the screens' class state and the history are static and outlive a fixture, so
        // they are cleared here as well as in TearDown.
        tMenuLib::Get().Reset();
        tMLScreen::ResetClassState();
        tMLHistory::Clear();
    }
    void TearDown() override
    {
        // The stack is emptied while its screens still exist; their references are given up only
        // further down.
        tMenuLib::Get().Reset();
        tMLScreen::ResetClassState();
        tMLHistory::Get().Forget(tMLHistory::Get().GetCurrentScreen());
        tMLHistory::Clear();
        // The global event handlers are static too: one left behind would still be set in the next
        // case.
        for (int e = 0; e < tMenuLib::EVENT_NUMEVENTS; ++e)
            tMLScreen::SetGlobalEvent(static_cast<tMenuLib::tEvents>(e), nullptr);
        // Gives up the one reference the fixture holds on each object. They go in the order they
        // were made, so a screen goes before the root that MakeScreen gave it.
        for (tZQAsset* p : m_Owned)
            p->Release();
        // The current group moves to the root first, so that the group being dropped is not the
        // current one.
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//MLTest");
        // Goes last, because the resets and releases above may still ask for the input manager.
        delete m_pInput;
    }

    // A screen built in code, registered in the test's group, with a root control of its own.
    tMLScreen* MakeScreen(const char* pName, bool bRoot = true)
    {
        // The fixture owns this reference, so a test must not release the screen itself. A test
        // about a screen's end makes its own with new.
        tMLScreen* pScreen = new tMLScreen(pName, false, true);
        m_Owned.push_back(pScreen);
        // MakeScreen("a") gets a root called "a_root". With bRoot false the caller sets a root of
        // its own.
        if (bRoot)
            pScreen->SetRoot(MakeControl((std::string(pName) + "_root").c_str()));
        return pScreen;
    }
    tMLBaseControl* MakeControl(const char* pName, tMLBaseControl* pParent = nullptr)
    {
        tMLBaseControl* p = new tMLBaseControl(pName, tMLBaseControl::CTRLTYPE_BASE, true);
        m_Owned.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        return p;
    }

    tAssertCapture m_Asserts;
    tFakeInput* m_pInput = nullptr;
    tZQAssetGroup* m_pGroup = nullptr;
    // One reference for each entry: an asset entered twice would be released twice.
    std::vector<tZQAsset*> m_Owned;
};
