// The layout reader that builds screens: the text reader (MLXMLText.h) with the MenuLib element's tags and the
// control tree read on top. One tLayout reads one file; the installed tMLLayoutReader makes one per screen load,
// so a screen loaded from inside another's layout gets its own.
#pragma once

#include "MenuLib/MLLayoutReader.h"
#include "MenuLib/MLXMLText.h"

class tMLLayout : public tMLXML
{
  protected:
    void ParseMenuLibTag(char* pContents, tMLBaseControl* pParent) override;
    // A tag inside a define, template use or param body: a control-level tag of the body's control.
    void ParseOtherTag(const char* pTag, char* pContents) override;
};

// The reader the screens load their layouts with.
class tMLLayoutLoader : public tMLLayoutReader
{
  public:
    bool Load(const char* pPath, bool Flag, tMLBaseControl* pParent, tMLScreen* pScreen) override;
    void ReleaseCache() override;
};

// Installs the layout reader behind tMLScreen (once; the menu library's start-up calls it).
void MLLayout_Install();

// The tree under pRoot as text, one control a line indented by depth: kind, name, then the key attributes that
// differ from a fresh control's (style, position, size, text, bindings, select function and flags).
void MLLayout_DumpTree(const tMLBaseControl* pRoot, char* pOut, long Size);
