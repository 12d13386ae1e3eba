#pragma once
// How long the demo data's intro screens keep a program run on the demo data in start-up, in unpaced frames (--fast,
// where the program's clock follows the frames at 60 a second), for the tests that drive whole programs with input
// scripts: their scripts are written as if there were no intros and moved on by this many frames.
//
// The list "data/Startup/enGB.txt" names a picture shown for 2000 ms and a one-second movie. A run without intros
// shows the title from its third frame (frame 2); with them, the picture fades in from black over 500 ms (frames 3 to
// 32, after one cleared frame), stays until 2000 ms have passed (to frame 149), fades out to black over 500 ms and two
// frames more (to frame 180), the movie plays its 60 frames and one cleared frame ends it: the title comes 240 frames
// later, at frame 242. The intros' clock follows the unpaced frames, and the frames wait for the pictures' loads
// and for the movie's end, so the count is the same however busy the machine is.
#include <cstdlib>
#include <sstream>
#include <string>

constexpr int kIntroFrames = 240;

// The script with the frame of every line but those of frame 0 (the connections) moved on by kIntroFrames.
inline std::string AfterIntros(const std::string& script)
{
    std::istringstream in(script);
    std::string out, line;
    while (std::getline(in, line))
    {
        char* pEnd = nullptr;
        const long frame = std::strtol(line.c_str(), &pEnd, 10);
        if (pEnd != line.c_str() && frame > 0)
            line = std::to_string(frame + kIntroFrames) + pEnd;
        out += line + "\n";
    }
    return out;
}
