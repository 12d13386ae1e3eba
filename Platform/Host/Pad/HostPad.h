// Chooses the device that plays the Wii Remotes, from the program's options, before the engine's input starts:
//   --input FILE   an input script (headless; README.md, "Headless runs")
//   --window       keyboard, mouse and game controllers through SDL2
// With neither, no remote is ever connected. --input wins over --window.
#pragma once

class tWPADHostDevice;

// Installs the chosen device: the input script pScript (null: none), else SDL2's with bWindow. False when the script
// is refused or SDL cannot start; the reason is printed on stderr and no device is installed.
bool HostPad_Configure(const char* pScript, bool bWindow);
// Removes and destroys the device installed by HostPad_Configure.
void HostPad_Shutdown();
