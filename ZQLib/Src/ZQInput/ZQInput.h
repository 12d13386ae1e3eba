// The engine's input manager: up to 8 users, each merging the controller ports its button mapping names into one
// sample per frame (26 digital actions, 12 analogue half-axes, two sticks, the screen pointer and the remote's
// accelerations). Everything that reads a controller asks tZQInput::Get() for a user and reads that user's sample.
//
// A sample is built by the user's first ReadInput of a frame and returned unchanged until the next poll, which the
// frame-swap callback ZQInputI_Poll runs once a frame. Callers derive presses, releases and repeats from successive
// samples. Main thread only.
#pragma once

#include <cstdint>

class tZQCallBack;

class tZQInput
{
  public:
    // Index of an action or half-axis in a mapping and in the analogue values.
    enum tIndex : int32_t
    {
        INDEX_LEFT = 0,
        INDEX_RIGHT,
        INDEX_UP,
        INDEX_DOWN,
        INDEX_BUTTON1,
        INDEX_BUTTON2,
        INDEX_BUTTON3,
        INDEX_BUTTON4,
        INDEX_BUTTON5,
        INDEX_BUTTON6,
        INDEX_BUTTON7,
        INDEX_BUTTON8,
        INDEX_WINGLEFT,
        INDEX_WINGRIGHT,
        INDEX_WINGLLEFT,
        INDEX_WINGLRIGHT,
        INDEX_START,
        INDEX_STOP,
        INDEX_LEFT2,
        INDEX_RIGHT2,
        INDEX_UP2,
        INDEX_DOWN2,
        INDEX_SELECT,
        INDEX_BACK,
        INDEX_STICK,
        INDEX_STICK2,
        INDEX_ANALOGUELEFT,
        INDEX_ANALOGUERIGHT,
        INDEX_ANALOGUEUP,
        INDEX_ANALOGUEDOWN,
        INDEX_ANALOGUELEFT2,
        INDEX_ANALOGUERIGHT2,
        INDEX_ANALOGUEUP2,
        INDEX_ANALOGUEDOWN2,
        INDEX_ANALOGUELEFT3,
        INDEX_ANALOGUERIGHT3,
        INDEX_ANALOGUEUP3,
        INDEX_ANALOGUEDOWN3,
    };

    static constexpr int32_t NUM_DIGITAL = 26;  // indices 0 to 25 are the digital actions
    static constexpr int32_t NUM_HALFAXES = 12; // 26 to 37 the half-axes of three sticks
    static constexpr int32_t NUM_INDICES = 38;
    static constexpr uint32_t NUM_USERS = 8;
    static constexpr uint32_t NUM_PORTS = 16;

    // Held-action bits: bit n is the action of index n.
    enum tAction : uint32_t
    {
        ACTION_LEFT = 1u << INDEX_LEFT,
        ACTION_RIGHT = 1u << INDEX_RIGHT,
        ACTION_UP = 1u << INDEX_UP,
        ACTION_DOWN = 1u << INDEX_DOWN,
        ACTION_BUTTON1 = 1u << INDEX_BUTTON1,
        ACTION_BUTTON2 = 1u << INDEX_BUTTON2,
        ACTION_BUTTON3 = 1u << INDEX_BUTTON3,
        ACTION_BUTTON4 = 1u << INDEX_BUTTON4,
        ACTION_BUTTON5 = 1u << INDEX_BUTTON5,
        ACTION_BUTTON6 = 1u << INDEX_BUTTON6,
        ACTION_BUTTON7 = 1u << INDEX_BUTTON7,
        ACTION_BUTTON8 = 1u << INDEX_BUTTON8,
        ACTION_WINGLEFT = 1u << INDEX_WINGLEFT,
        ACTION_WINGRIGHT = 1u << INDEX_WINGRIGHT,
        ACTION_WINGLLEFT = 1u << INDEX_WINGLLEFT,
        ACTION_WINGLRIGHT = 1u << INDEX_WINGLRIGHT,
        ACTION_START = 1u << INDEX_START,
        ACTION_STOP = 1u << INDEX_STOP,
        ACTION_LEFT2 = 1u << INDEX_LEFT2,
        ACTION_RIGHT2 = 1u << INDEX_RIGHT2,
        ACTION_UP2 = 1u << INDEX_UP2,
        ACTION_DOWN2 = 1u << INDEX_DOWN2,
        ACTION_SELECT = 1u << INDEX_SELECT,
        ACTION_BACK = 1u << INDEX_BACK,
        ACTION_STICK = 1u << INDEX_STICK,
        ACTION_STICK2 = 1u << INDEX_STICK2,
        ACTION_BUTTON_ALL = 4080,
        ACTION_DPAD_ALL = 15,
        ACTION_DPAD2_ALL = 3932160,
        ACTION_WING_ALL = 61440,
    };

    // The control a mapping entry names on its port.
    enum tID : int32_t
    {
        ID_NONE = 32,
        ID_LEFT,
        ID_RIGHT,
        ID_UP,
        ID_DOWN,
        ID_BUTTON1,
        ID_BUTTON2,
        ID_BUTTON3,
        ID_BUTTON4,
        ID_BUTTON5,
        ID_BUTTON6,
        ID_BUTTON7,
        ID_BUTTON8,
        ID_WINGLEFT,
        ID_WINGRIGHT,
        ID_WINGLLEFT,
        ID_WINGLRIGHT,
        ID_START,
        ID_STOP,
        ID_LEFT2,
        ID_RIGHT2,
        ID_UP2,
        ID_DOWN2,
        ID_SELECT,
        ID_BACK,
        ID_STICK,
        ID_STICK2,
        ID_ANALOG_00,
        ID_ANALOG_01,
        ID_ANALOG_02,
        ID_ANALOG_03,
        ID_ANALOG_04,
        ID_ANALOG_05,
        ID_ANALOG_06,
        ID_ANALOG_07,
        ID_ANALOG_08,
        ID_ANALOG_09,
        ID_ANALOG_10,
        ID_ANALOG_11,
        // the last four share the values of 08 to 11
        ID_ANALOG_12 = 67,
        ID_ANALOG_13,
        ID_ANALOG_14,
        ID_ANALOG_15,
        // keyboard keys; no port of this console reports one
        ID_KESCAPE = 97,
        ID_K1 = 98,
        ID_K2 = 99,
        ID_K3 = 100,
        ID_K4 = 101,
        ID_K5 = 102,
        ID_K6 = 103,
        ID_K7 = 104,
        ID_K8 = 105,
        ID_K9 = 106,
        ID_K0 = 107,
        ID_KMINUS = 108,
        ID_KEQUALS = 109,
        ID_KBACK = 110,
        ID_KTAB = 111,
        ID_KQ = 112,
        ID_KW = 113,
        ID_KE = 114,
        ID_KR = 115,
        ID_KT = 116,
        ID_KY = 117,
        ID_KU = 118,
        ID_KI = 119,
        ID_KO = 120,
        ID_KP = 121,
        ID_KLBRACKET = 122,
        ID_KRBRACKET = 123,
        ID_KRETURN = 124,
        ID_KLCONTROL = 125,
        ID_KA = 126,
        ID_KS = 127,
        ID_KD = 128,
        ID_KF = 129,
        ID_KG = 130,
        ID_KH = 131,
        ID_KJ = 132,
        ID_KK = 133,
        ID_KL = 134,
        ID_KSEMICOLON = 135,
        ID_KAPOSTROPHE = 136,
        ID_KBAR = 137,
        ID_KLSHIFT = 138,
        ID_KGRAVE = 139,
        ID_KZ = 140,
        ID_KX = 141,
        ID_KC = 142,
        ID_KV = 143,
        ID_KB = 144,
        ID_KN = 145,
        ID_KM = 146,
        ID_KCOMMA = 147,
        ID_KPERIOD = 148,
        ID_KSLASH = 149,
        ID_KRSHIFT = 150,
        ID_KMULTIPLY = 151,
        ID_KLMENU = 152,
        ID_KSPACE = 153,
        ID_KCAPITAL = 154,
        ID_KF1 = 155,
        ID_KF2 = 156,
        ID_KF3 = 157,
        ID_KF4 = 158,
        ID_KF5 = 159,
        ID_KF6 = 160,
        ID_KF7 = 161,
        ID_KF8 = 162,
        ID_KF9 = 163,
        ID_KF10 = 164,
        ID_KNUMLOCK = 165,
        ID_KSCROLL = 166,
        ID_KNUMPAD7 = 167,
        ID_KNUMPAD8 = 168,
        ID_KNUMPAD9 = 169,
        ID_KSUBTRACT = 170,
        ID_KNUMPAD4 = 171,
        ID_KNUMPAD5 = 172,
        ID_KNUMPAD6 = 173,
        ID_KADD = 174,
        ID_KNUMPAD1 = 175,
        ID_KNUMPAD2 = 176,
        ID_KNUMPAD3 = 177,
        ID_KNUMPAD0 = 178,
        ID_KDECIMAL = 179,
        ID_KBACKSLASH = 182,
        ID_KF11 = 183,
        ID_KF12 = 184,
        ID_KF13 = 196,
        ID_KF14 = 197,
        ID_KF15 = 198,
        ID_KKANA = 208,
        ID_KCONVERT = 217,
        ID_KNOCONVERT = 219,
        ID_KYEN = 221,
        ID_KNUMPADEQUALS = 237,
        ID_KCIRCUMFLEX = 240,
        ID_KAT = 241,
        ID_KCOLON = 242,
        ID_KUNDERLINE = 243,
        ID_KKANJI = 244,
        ID_KSTOP = 245,
        ID_KAX = 246,
        ID_KUNLABELED = 247,
        ID_KNUMPADENTER = 252,
        ID_KRCONTROL = 253,
        ID_KNUMPADCOMMA = 275,
        ID_KDIVIDE = 277,
        ID_KSYSRQ = 279,
        ID_KRMENU = 280,
        ID_KPAUSE = 293,
        ID_KHOME = 295,
        ID_KUP = 296,
        ID_KPRIOR = 297,
        ID_KLEFT = 299,
        ID_KRIGHT = 301,
        ID_KEND = 303,
        ID_KDOWN = 304,
        ID_KNEXT = 305,
        ID_KINSERT = 306,
        ID_KDELETE = 307,
        ID_KLWIN = 315,
        ID_KRWIN = 316,
        ID_KAPPS = 317,
        ID_KPOWER = 318,
        ID_KSLEEP = 319,
        ID_KWAKE = 323,
        ID_KWEBSEARCH = 325,
        ID_KWEBFAVORITES = 326,
        ID_KWEBREFRESH = 327,
        ID_KWEBSTOP = 328,
        ID_KWEBFORWARD = 329,
        ID_KWEBBACK = 330,
        ID_KMYCOMPUTER = 331,
        ID_KMAIL = 332,
        ID_KMEDIASELECT = 333,
        // aliases
        ID_KBACKSPACE = 110,
        ID_KNUMPADSTAR = 151,
        ID_KLALT = 152,
        ID_KCAPSLOCK = 154,
        ID_KNUMPADMINUS = 170,
        ID_KNUMPADPLUS = 174,
        ID_KNUMPADPERIOD = 179,
        ID_KNUMPADSLASH = 277,
        ID_KRALT = 280,
        ID_KUPARROW = 296,
        ID_KPGUP = 297,
        ID_KLEFTARROW = 299,
        ID_KRIGHTARROW = 301,
        ID_KDOWNARROW = 304,
        ID_KPGDN = 305,
    };

    enum tKeyState : int32_t
    {
        KEYSTATE_UP = 0,
        KEYSTATE_PRESSFIRST,
        KEYSTATE_PRESSREPEAT,
        KEYSTATE_RELEASED,
        KEYSTATE_DOWN,
        KEYSTATE_ERROR,
    };

    enum tDeviceType : int32_t
    {
        NONE = 0,
        DIGITAL,
        ANALOGUE,
        KEYBOARD,
        LIGHTGUN,
        MOUSE,
        WHEEL,
        FISHINGROD,
        TILT,
        SCENEIT,
        MOTION,
    };

    // One entry of a key-press history.
    struct tKeyHistory
    {
        int32_t m_KeyID;
        bool m_Pressed;
        uint32_t m_Time; // ms
        int32_t m_Dummy;
    };

    // One mapping entry: the control m_ID on port m_Port (0 to 15).
    struct tMapping
    {
        tID m_ID;
        int32_t m_Port;
    };

    struct tMappingArray
    {
        tMapping m_Map[NUM_INDICES];
    };

    // One user's sample of a frame.
    struct tReadData
    {
        uint8_t m_DeadZone1;           // first-stick dead zone in 1/128ths of full travel
        uint8_t m_DeadZone2;           // second-stick dead zone, same scale
        uint8_t m_AnalogueButtonRange; // copied from the user's setting
        uint8_t m_Flags;               // bit 0: the pointer comes from the remote's pointer hardware
        uint32_t m_Pressed;            // tAction bits held this frame
        int32_t m_Angle;               // first stick's direction, 0 to 4095 (4096 per turn)
        float m_Offset;                // first stick's deflection, 0 to 1
        int32_t m_Angle2;
        float m_Offset2;
        float m_XOffset, m_YOffset, m_ZOffset;                      // first stick, -1 to 1
        float m_XOffset2, m_YOffset2, m_ZOffset2;                   // second stick
        float m_AnalogueValues[NUM_INDICES];                        // 0 to 1 per index (1 for a held button)
        bool m_ValidCursorRead;                                     // the pointer position below is valid
        float m_XCursor, m_YCursor;                                 // pointer in the 640 by 480 virtual screen
        float m_XCursorDelta, m_YCursorDelta;                       // pointer movement (0 on this console)
        float m_XCursorRange, m_YCursorRange;                       // the user's cursor range scales
        float m_ZDistance;                                          // distance of the remote from the sensor bar
        float m_CursorTilt;                                         // roll of the pointer in radians
        float m_XAcceleration, m_YAcceleration, m_ZAcceleration;    // the remote's acceleration (g)
        float m_YawVelocity;                                        // 0 on this console
        float m_AccelerationDelta;                                  // change of the remote's acceleration
        float m_XAcceleration2, m_YAcceleration2, m_ZAcceleration2; // the Nunchuk's acceleration
        float m_AccelerationDelta2;
        uint16_t m_Unicode; // typed character (0 on this console)

        bool IsHardwarePointer() const { return (m_Flags & 1) != 0; }
        void SetIsHardwarePointer(bool hardware)
        {
            m_Flags = static_cast<uint8_t>(hardware ? (m_Flags | 1) : (m_Flags & ~1));
        }
    };

    // A controller port, supplied by the platform back end.
    class tPort
    {
      public:
        // Requested vibration, 0 (off) to 1.
        virtual void Vibrate(float intensity) = 0;
        // Adds this port's controls to a user's sample: rawMap holds, per mapping entry, the device's button bits.
        virtual void Read(const tMappingArray& mapping, const int32_t* rawMap, tReadData& sample) = 0;
        virtual void SetID(int32_t id) = 0;
        virtual ~tPort() = default;
        virtual int32_t GetID() = 0;
        // The default mapping with this port's number in every entry.
        virtual tMappingArray* GetDefaultMapping() = 0;
        virtual int32_t GetNumButtons() = 0;
        virtual tDeviceType GetType() = 0;
        virtual uint32_t GetFeatures() = 0;
        // Copies at most length - 1 characters and terminates.
        virtual void GetDeviceName(char* buffer, int32_t length) = 0;
        virtual void GetPortName(char* buffer, int32_t length, int32_t unused) = 0;
        virtual bool IsDeviceConnected() = 0;
        virtual bool IsPowerLow() = 0;
        virtual bool IsIDConnected(tID id) = 0;
        virtual tID ReadUnmapped(float* value) = 0;
        virtual void EnablePressedHistory(bool enable, uint32_t length) = 0;
        virtual void GetKeyPressedHistory(int32_t* count, tKeyHistory* history) = 0;
        virtual tKeyState ReadKeyState(tID id) { return KEYSTATE_UP; }
        virtual tID ReadKeyboard() = 0;
        virtual uint16_t ReadUnicodeFromKeyboard() { return 0; }
        // A control's name as a controller picture of the text system, e.g. "BUTTONA".
        virtual const char* IDToSpriteName(tID id) = 0;
        virtual bool IsNunChukConnected() { return false; }
        virtual void GainFocus() {}
        // Fills the raw bits of the mapping entries on this port (the port number given) into rawMap; entries of
        // other ports are left as they are.
        virtual void SetRawMapping(const tMappingArray& mapping, int32_t* rawMap, int32_t port) = 0;
    };

    // An input user.
    class tUser
    {
      public:
        virtual void SetID(int32_t id) = 0;
        virtual int32_t GetID() = 0;
        virtual ~tUser() = default;
        // This frame's sample; valid until the next poll.
        virtual tReadData* ReadInput() = 0;
        virtual tMappingArray& GetMapping() = 0;
        virtual void SetMapping(const tMappingArray& mapping) = 0;
        virtual void EnablePressedHistory(bool enable, uint32_t length) = 0;
        virtual void GetKeyPressedHistory(int32_t* count, tKeyHistory* history) = 0;
        // Vibrates every port of the user for length ms (0: until stopped).
        virtual void Vibrate(float intensity, uint32_t length) = 0;
        virtual void UseVibrate(bool use) = 0;
        virtual void PollVibrate() = 0;
        virtual bool IsInputConnected() = 0;
        virtual bool IsPowerLow() = 0;
        // Sets whether half-axes and their linked actions are merged; returns the previous setting.
        virtual bool AllowLink(bool allow) = 0;
        virtual bool GetAllowLink() = 0;
        virtual const char* ActionToSpriteName(tAction action) = 0;
        virtual void SetDeadZone1(float deadZone) = 0;
        virtual void SetDeadZone2(float deadZone) = 0;
        virtual void SetButtonRange(uint8_t range) = 0;
        virtual void SetCursorRange(float x, float y) = 0;
        virtual float GetDeadZone1() = 0;
        virtual float GetDeadZone2() = 0;
        virtual uint8_t GetButtonRange() = 0;
        virtual float GetCursorRangeX() = 0;
        virtual float GetCursorRangeY() = 0;

      protected:
        void PortRead(tPort* port, const tMappingArray& mapping, tReadData& sample)
        {
            port->Read(mapping, m_RawMap, sample);
        }
        void PortEnablePressedHistory(tPort* port, bool enable, uint32_t length)
        {
            port->EnablePressedHistory(enable, length);
        }
        void PortGetKeyPressedHistory(tPort* port, int32_t* count, tKeyHistory* history)
        {
            port->GetKeyPressedHistory(count, history);
        }
        void PortVibrate(tPort* port, float intensity) { port->Vibrate(intensity); }

        // Per mapping entry, the device's raw button bits for the entry's control; -1 for an entry whose port is
        // not among the user's ports.
        int32_t m_RawMap[NUM_INDICES];
    };

    // The single manager; the first call creates it.
    static tZQInput* Get();

    // Closes the back end and forgets the manager, so that the next Get creates a new one.
    virtual ~tZQInput();
    // User n of 8.
    virtual tUser* GetUser(uint32_t user) = 0;
    // Port n of 16.
    virtual tPort* GetPort(uint32_t port) = 0;
    // The list told of device changes; its data pointer is the back end's tEventData.
    virtual tZQCallBack* GetCallBackList() = 0;
    virtual void ScanPorts() = 0;

    void ResumeKeyboardControls() { m_KeySuspended = false; }
    static void UserSetID(tUser* user, int32_t id) { user->SetID(id); }
    static void PortSetID(tPort* port, int32_t id) { port->SetID(id); }

  protected:
    tZQInput() = default;

    bool m_KeySuspended = false;

    static tZQInput* s_pZQInput;
};

// Entry k names identifier 33 + k; the ports are set by whoever asks for it (0 at rest).
extern tZQInput::tMappingArray g_DefaultMapping;

// The frame-swap callback: polls the manager. Data and context are ignored; returns 0.
long ZQInputI_Poll(void* data, void* context);
