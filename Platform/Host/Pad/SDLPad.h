// The window's Wii Remote device: keyboard, mouse and game controllers through SDL2.
//
// Channel 0 is the keyboard and mouse; game controllers take channels 0 to 3 in the order they arrive (the first
// one shares channel 0 with the keyboard). Every remote here has a Nunchuk attached.
//   keyboard      arrows: control pad   Space/Return: A   Backspace: B   1, 2: 1, 2   =/keypad +: PLUS
//                 -/keypad -: MINUS   Escape/Home: HOME   C, Z: Nunchuk C, Z   W A S D: Nunchuk stick
//                 Q/E: roll left/right   R/F: pitch up/down   Tab: shake
//   mouse         the pointer, left button: A, right button: B. The pointer is on the screen only while the mouse
//                 is inside the window and has moved since the window opened (a window that merely opens under a
//                 still mouse does not point anywhere), as a remote aimed away from the sensor bar is off it
//   controller    A, B: A, B   X, Y: 1, 2   Back/Start/Guide: MINUS/PLUS/HOME   D-pad: control pad
//                 shoulders: Nunchuk C, Z   left stick: Nunchuk stick   right stick: tilt   left trigger: shake
//                 its accelerometer, when it reports one, replaces the tilt; rumble where the controller has it
// A remote the program disconnects comes back with its next button press. While the game's on-screen keyboard listens
// (Platform/TextInput/HostKeyboard.h) the keyboard types instead: the text goes to it, Return, Backspace and Escape
// edit, and only the arrows still act as the control pad.
//
// Each read reports a button held when it is held now or was pressed at any time since the channel's last read, so
// a tap shorter than a frame is held for one poll and let go at the next.
//
// The device takes SDL's keyboard, text, mouse and game-controller events off the queue at each read and leaves every
// other event for the window. Main thread only.
#pragma once

#include "Platform/WPAD/WPADHost.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <string>

class tSDLPad : public tWPADHostDevice
{
  public:
    tSDLPad();
    ~tSDLPad() override;
    tSDLPad(const tSDLPad&) = delete;
    tSDLPad& operator=(const tSDLPad&) = delete;

    // Starts SDL's event and game-controller subsystems and opens the controllers already attached. False with
    // SDL's reason when they cannot be started.
    bool Open(std::string* error);
    // Closes the controllers and stops the subsystems that Open started.
    void Close();

    // The size of the view the mouse moves over, in the mouse's pixels (640 by 480 until the window says).
    void SetViewSize(int32_t width, int32_t height);
    // Takes every pending keyboard, text, mouse and game-controller event off SDL's queue.
    void Pump();
    // Applies one event; events of other kinds are ignored. The mouse entering and leaving the window are window
    // events, which the window takes off the queue: the device sees them as SDL queues them (Open installs the
    // watch), and takes them here too.
    void HandleEvent(const SDL_Event& event);

    int32_t Read(int32_t chan, KPADStatus* samples, int32_t max) override;
    bool GetInfo(int32_t chan, WPADInfo* info) override;
    void SetMotor(int32_t chan, bool on) override;
    void Disconnect(int32_t chan) override;

    // The SDL instance of the controller on a channel, -1 for none.
    SDL_JoystickID GetControllerID(int32_t chan) const;

  private:
    struct tController
    {
        SDL_GameController* pController = nullptr;
        SDL_JoystickID ID = -1;
        uint32_t Hold = 0;
        uint32_t Pressed = 0; // pressed since the channel's last read
        float Axes[SDL_CONTROLLER_AXIS_MAX] = {};
        bool HasSensor = false; // accelerometer events have arrived
        KPADVec3 SensorAcc = {0.0f, -1.0f, 0.0f};
    };

    void AddController(int32_t deviceIndex);
    void RemoveController(SDL_JoystickID id);
    int32_t ChannelOf(SDL_JoystickID id) const;
    void Pressed(int32_t chan);
    static int SDLCALL WatchWindow(void* pUser, SDL_Event* pEvent);

    tController m_Controllers[WPAD_CHANNELS];
    bool m_Suspended[WPAD_CHANNELS] = {}; // disconnected by the program until a button is pressed
    bool m_Open = false;
    uint32_t m_KeyHold = 0;
    uint32_t m_KeyPressed = 0; // pressed since channel 0's last read, as are the two below
    uint32_t m_MouseHold = 0;
    uint32_t m_MousePressed = 0;
    uint32_t m_KeyMotion = 0; // the keys of stick, tilt and shake held, as bits of eKeyMotion
    uint32_t m_KeyMotionPressed = 0;
    std::atomic<bool> m_MouseInside{false}; // between SDL's mouse-enter and mouse-leave events of the window
    bool m_MouseSeen = false;               // a motion has given a position
    bool m_MouseMoved = false;              // ... and a later one another position
    int32_t m_MouseX = 0;
    int32_t m_MouseY = 0;
    int32_t m_ViewWidth = 640;
    int32_t m_ViewHeight = 480;
    uint32_t m_ShakePhase = 0;
    bool m_TextInput = false; // SDL's text input is on
};
