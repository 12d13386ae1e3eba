// The reader of a screen's layout file. A screen's load hands it the file's path ("Screens/<name>.xml") and
// itself; the reader builds the controls as assets of the current group and applies the layout's screen
// settings. Until a reader is installed, no layout is read and screens are built in code.
#pragma once

class tMLBaseControl;
class tMLScreen;

class tMLLayoutReader
{
  public:
    virtual ~tMLLayoutReader() = default;
    // False when the file could not be read; what it built stays in the group for the caller to find.
    virtual bool Load(const char* pPath, bool Flag, tMLBaseControl* pParent, tMLScreen* pScreen) = 0;
    // The end of the outermost load: caches kept across nested loads may go.
    virtual void ReleaseCache() = 0;
};
