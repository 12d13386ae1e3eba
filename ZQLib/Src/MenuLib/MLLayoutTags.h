// The registry of control tags: which layout tag builds which control kind. Each kind registers its tag once,
// with the function that reads it, before the first layout is read (the kinds of the base library are registered
// by the reader itself on first use). The control-level reader looks a tag up here after the tags it handles
// itself (repeat, trigger, breakpoint and the text-shaping tags).
//
// A tag reader is called with the tag's attributes in the reader's table (FindAttribute) and its attribute text.
// It finds or builds its control (tMLXML::FindOrCreateControl, which refuses a control of that name of another
// kind), applies the common attributes (tMLXML::ParseDefaultAttributes) and then its own, and returns the control
// built, or pParent when it built none. It does not read the tag's body: the caller places the control returned
// inside pParent (when that is not pParent itself) and reads the body into it.
#pragma once

class tMLBaseControl;
class tMLXML;

using tMLControlTagFn = tMLBaseControl* (*)(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);

// Registers the reader of a tag (names compare without regard to case); a second registration of a name replaces
// the first. False, reported, for a null or over-long name, a null reader or a full table.
bool MLLayout_RegisterControlTag(const char* pTag, tMLControlTagFn Fn);
// The reader registered for the tag, or null.
tMLControlTagFn MLLayout_FindControlTag(const char* pTag);
// Registers the tags of the kinds the base library builds ("basectrl", "copyctrl"); called by the reader before
// its first look-up, harmless to call again.
void MLLayout_RegisterBuiltInTags();
// Empties the registry (for the programs' tests); the built-in tags come back on the next look-up.
void MLLayout_ResetControlTags();

// The readers of the container and special kinds' tags (each in its own ML<Kind>XML.cpp).
tMLBaseControl* MLLayout_ParseTableTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseTRTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseTDTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseMenuTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseMenuItemTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseSeperatorTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseTabContainerTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseTabTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseHooksTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
tMLBaseControl* MLLayout_ParseVideoTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
