// The two forms of the kit driver, which feed the pitch-bar model from a part's melody position: the paged form
// builds a whole lyric page on a seek and prepares the page after it one note a frame while the shown page is sung;
// the scrolling form adds each note as its time comes. The sing controller creates one pair of driver and pitch-bar
// model or the other.
#pragma once

#include "Code/VoiceKit/TivrelBase.h"

class tTivrelPaged : public tTivrelBase
{
  public:
    ~tTivrelPaged() override;
    bool SeekPlayerData(unsigned long Time, unsigned char Part) override;
    void ProcessNextNotes(unsigned long Time, unsigned char Part) override;
};

class tTivrelScroll : public tTivrelBase
{
  public:
    ~tTivrelScroll() override;
    bool SeekPlayerData(unsigned long Time, unsigned char Part) override;
    void ProcessNextNotes(unsigned long Time, unsigned char Part) override;

  private:
    bool m_bDisplayPage[2] = {false, false}; // a note of the current page has been shown
};
