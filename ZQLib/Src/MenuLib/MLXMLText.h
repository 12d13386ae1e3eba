// tMLXML: the menu library's reader of the layout language, the text level. It cuts a layout into opening tags,
// closing tags and text runs in place (tokens are written over text already read), reads a tag's attributes into a
// small table queried by a hash of the attribute name, expands defines ("|name|" in attribute values) and template
// parameters, and stacks included files and template instances as further text sources on the current one.
// Included files are read once per outermost load and kept in a cache.
//
// The control tree that the tags build is read on top of this: Parse, ReadAttributes and FindAttribute hand the
// tag parsers their names, (name, value) attribute lists and bodies; the text-shaping tags (include, define,
// template, usetemplate, param, commentstart, commentend) are handled here by ParseTextTag.
//
// Layout data is never trusted: every malformed construct is reported and read on; the reader never loops on data.
#pragma once

#include "MenuLib/MLBaseControl.h"

#include <cstdint>
#include <vector>

class tMLAnim;
class tMLScreen;
class tMLStyle;

class tMLXML
{
  public:
    static constexpr long MAXATTRIBUTES = 32;
    // Attributes counted per tag; the rest are reported and dropped.
    static constexpr long MAXCOUNTEDATTRIBUTES = 31;
    static constexpr long MAXQUOTELEVELS = 5;
    static constexpr long NAMESIZE = 32;
    static constexpr long PATHSIZE = 256;
    static constexpr long PARAMETERBUFFERSIZE = 1024;
    static constexpr long ENCODEBUFFERSIZE = 1024;
    // Nesting of bodies read recursively (tags inside tags, text sources on the stack) beyond which the rest is
    // passed over flat; real layouts stay far below.
    static constexpr long MAXNESTING = 64;
    static constexpr long MAXSOURCEDEPTH = 32;
    static constexpr long MAXTEMPLATEPARAMETERS = 256;
    // Bytes of included and template text one outermost load may read; guards against texts that multiply
    // themselves through templates and includes.
    static constexpr long MAXEXPANDEDBYTES = 4 * 1024 * 1024;

    class tTextFile;

    // A template parameter.
    struct tParameter
    {
        char m_Name[NAMESIZE];
        char* m_pValue;
        long m_TimesUsed;
    };

    // One text source: a file, or a template.
    class tTextFile
    {
      public:
        // A file source; with Cache a pristine copy is kept so the text can be read again (includes).
        tTextFile(tMLXML* pMLXML, const char* pPath, tTextFile* pPrev, bool Cache);
        // A template source named pName with room for NumParameters parameters, linked in front of pNextTemplate.
        tTextFile(tMLXML* pMLXML, const char* pName, tTextFile* pNextTemplate, long NumParameters);
        ~tTextFile();
        tTextFile(const tTextFile&) = delete;
        tTextFile& operator=(const tTextFile&) = delete;

        // The template's text: counted and scanned for parameters.
        void SetContent(const char* pContent, tTextFile* pCacheContainedWithin);
        void AddParameter(const char* pName, tTextFile* pLoadingFrom);
        // False for a name the template does not declare.
        bool SetParameter(const char* pName, const char* pValue);
        void ClearValues();
        // Makes the source readable again from its start (an include's pristine text, a template's expansion)
        // with pPrev below it, for pReader: the reader that made the source (a nested screen's) may be gone.
        // False when it cannot (nothing to read, or the load's text budget is spent).
        bool UseAgain(tMLXML* pReader, tTextFile* pPrev);
        static void ClaimBuffer(long BufferSize);

        const char* GetPath() const { return m_Path; }
        long GetLineNumber() const { return m_LineNumber; }
        bool IsTemplate() const { return m_Template; }
        bool IsExhausted() const { return m_pFile >= m_pEnd && !m_HeldOpen; }
        long GetNumParameters() const { return m_ParameterNum; }
        const tParameter* GetParameter(long i) const { return &m_pParameters[i]; }
        long GetNonParameterCharacterCount() const { return m_NonParameterCharacterCount; }

        long m_Version;
        bool m_Template;
        char m_Path[PATHSIZE];
        long m_ParameterNum;
        long m_NumParameters;
        char* m_pData;
        long m_DataSize;
        char* m_pCache;
        long m_CacheSize;
        tTextFile* m_pCacheContainedWithin;
        char* m_pFile;
        char* m_pEnd;
        char* m_pLine;
        bool m_LoadedAssets;
        // The text run just returned ended where a '<' begins the next token and its terminator overwrote that
        // '<': the byte at m_pFile reads as '<'.
        bool m_HeldOpen;
        tParameter* m_pParameters;
        long m_LineNumber;
        tTextFile* m_pPreviousFile;
        tTextFile* m_pNextTemplate;
        tMLXML* m_pMLXML;
        long m_NonParameterCharacterCount;

      private:
        // Bytes the template's expansion needs with the current defines and values, terminator included.
        long ExpandedSize() const;
        void Expand(char* pDest) const;

        static char* m_pBuffer;
        static char* m_pBufferStart;
        static char* m_pBufferEnd;
    };

    // A text macro, expanded where attribute values hold "|name|".
    class tDefine
    {
      public:
        tDefine(const char* pID, const char* pValue);
        ~tDefine();
        tDefine(const tDefine&) = delete;
        tDefine& operator=(const tDefine&) = delete;
        // The newest define of that name (exact comparison), or null.
        static char* Find(const char* pID);
        static char* Find(const char* pID, long Length);
        // The current scope; destroys every define of a deeper one.
        static void SetLevel(long Level);
        static long GetLevel() { return m_GlobalLevel; }
        // Destroys every define (for the programs' tests).
        static void ReleaseAll();

      private:
        char* m_pID;
        char* m_pValue;
        long m_Level;
        tDefine* m_pNext;
        static tDefine* m_pList;
        static long m_GlobalLevel;
    };

    tMLXML();
    virtual ~tMLXML();
    tMLXML(const tMLXML&) = delete;
    tMLXML& operator=(const tMLXML&) = delete;

    // What Parse returns for a closing tag and for the pending close of a self-closed tag.
    static char* CloseTag() { return reinterpret_cast<char*>(static_cast<intptr_t>(-1)); }

    // Reads one layout file; each top-level "menulib" tag is handed to ParseMenuLibTag. False when the file could
    // not be read.
    bool Load(const char* pPath, bool IgnoreAssets, tMLBaseControl* pParent, tMLScreen* pScreen);
    // Destroys every text in the include cache (and the templates defined in them).
    static void ReleaseCache();

    // The next token: an opening tag's name (ppContents: its attribute text or null), CloseTag() (ppContents null),
    // or null for a text run (ppContents: the text) and at the end of all text (ppContents null). pOpenTag: the tag
    // whose close is expected, "all" for any, null where none is open. Valid until the next call.
    char* Parse(char** ppContents, const char* pOpenTag);
    // True when no text is left in any source.
    bool AtEnd() const;
    void ReadAttributes(char** ppContents);
    // The value of the first unconsumed attribute of that name hash, which then counts as consumed; or null.
    char* FindAttribute(long nHash);
    char* FindAttribute(const char* pName) { return FindAttribute(HashCode(pName)); }
    void CheckAttributesUsed(const char* pTag);
    long GetNumAttributes() const { return m_NumAttributes; }
    const char* GetAttributeName(long i) const { return m_pAttributes[i]; }
    const char* GetAttributeValue(long i) const { return m_pValues[i]; }
    static long HashCode(const char* pName);
    static float ToFloat(const char* pText);
    static long ToSInt32(const char* pText);
    const char* GetPath() const;
    long GetLineNumber() const;
    tTextFile* GetTextFile() const { return m_pTextFile; }

    // The text budget of one outermost load (MAXEXPANDEDBYTES unless set); the fuzz target keeps it small.
    static void SetMaxExpandedBytes(long Bytes) { m_MaxExpandedBytes = Bytes; }
    static void SetLoadPollFn(bool (*pFn)(long, void*), void* pData);
    static tMLScreen* GetCurrentLoadingScreen() { return m_pScreen; }
    // True while a load of that screen's layout, or of a screen of that name, is under way (it may be an outer
    // one of nested loads).
    static bool IsScreenLoading(const tMLScreen* pScreen, const char* pName);
    // Screens loaded from layouts inside one another no deeper than this.
    static constexpr long MAXSCREENNESTING = 16;
    static long GetScreenNesting() { return m_NumLoadingScreens; }
    static void SetLoadPercentWindow(long Min, long Max);
    static long GetPercentLoaded() { return m_PercentLoaded; }

    void ResetTextBuffer();
    void ExpandTextBuffer(long Size);
    static void ReleaseTemplatesThatUse(tTextFile* pFile);
    static tTextFile* FindTemplate(const char* pName);
    // The text encoded for writing into a layout; in one static buffer that the next call overwrites. A text whose
    // encoding does not fit is cut before the first piece that does not fit (reported).
    static char* XMLSafeEncodeString(const char* pText);

    // ---- text sources ----
    // Reads pPath in place of the current token (from the include cache when read before in this load).
    void BeginInclude(const char* pPath);
    // Starts a template named pName; its text comes from SetContent (quoted form) or RecordTemplateBody.
    tTextFile* BeginTemplate(const char* pName, long NumParameters);
    // Records the body of the template tag whose name is pOpenTag, up to its close, as the template's text.
    void RecordTemplateBody(const char* pOpenTag);
    void BeginUseTemplate(tTextFile* pTemplate);
    // Reads the template being used in place of its tag.
    void EndUseTemplate();
    tTextFile* GetUsingTemplate() const { return m_pUsingTemplate; }
    tTextFile* GetParsingTemplate() const { return m_pParsingTemplate; }

    // Handles a text-shaping tag (attributes already read) with its body; false when pTag is not one.
    bool ParseTextTag(const char* pTag, char* pContents);
    // Reads the body of the tag pOpenTag (already returned by Parse) up to its close: text-shaping tags act, other
    // tags are read with their bodies and otherwise passed over. With RaiseLevel the body is a define scope.
    void ParseBody(const char* pOpenTag, bool RaiseLevel);

    // ---- the control tree (MLLayoutTree.cpp) ----
    // One control-level tag (attributes in the table) with its body; false, with every state of the reader left as
    // it was, when pTag is not a control-level tag.
    bool ParseTagForControls(char* pTag, char* pContents, tMLBaseControl* pParent);
    // Reads a control tag's body up to its close into pCtrl (the parent of the tags in it; may be null).
    void ReadControlBody(const char* pOpenTag, tMLBaseControl* pCtrl);
    // The Prefix (into pPrefix, NAMESIZE bytes) and the number of copies of a repeat tag.
    long ParseRepeatTag(char* pContents, char* pPrefix);
    // Copies all of pParent's children Copies times after its last child, named pPrefix + name + "[depth:row]".
    void RepeatChildren(tMLBaseControl* pParent, const char* pPrefix, long Copies);
    // Bounds on what repeats make: rows of one repeat, controls of one repeat (the children's subtrees times
    // rows), and controls of all the repeats of one outermost load.
    static constexpr long MAXREPEATCOPIES = 1000;
    static constexpr long MAXREPEATCONTROLS = 4096;
    static constexpr long MAXREPEATCONTROLSPERLOAD = 16384;
    // The readers of the base library's control tags (registered in MLLayoutTags.h).
    static tMLBaseControl* ParseBaseCtrlTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
    static tMLBaseControl* ParseCopyCtrlTag(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
    // For a kind's tag reader: the control named pName of kind Type. An existing one of that kind is re-initialised
    // with pStyle; one of another kind is reported (pTag names the tag) and null returned, nothing changed; otherwise
    // pCreate makes a new one in the current asset group. The caller gets no extra reference.
    tMLBaseControl* FindOrCreateControl(const char* pTag, const char* pName, tMLStyle* pStyle,
                                        tMLBaseControl::tCtrlType Type,
                                        tMLBaseControl* (*pCreate)(const char* pName, tMLStyle* pStyle));
    // For a kind's tag reader: the tag's Id and the style its Style attribute names; false, reported with pTag and the
    // line, when either is missing or the style cannot be had.
    bool ReadIdAndStyle(const char* pTag, const char** ppId, tMLStyle** ppStyle);
    // The style of that name; created empty when missing, with a placeholder reported at the end of the outermost
    // load unless a style tag defines it first. The caller gets no extra reference.
    tMLStyle* GetPlaceHolderStyle(const char* pName);
    // The animation of that name, likewise.
    tMLAnim* FindAnim(const char* pName);
    // Drops the placeholder of a style or animation its tag now defines; true when there was one.
    static bool ReleasePlaceHolder(const void* pAsset);
    // Reports and destroys every placeholder left; how many there were.
    static long ReportPlaceHolders();

    // ---- common attributes (MLLayoutAttributes.cpp) ----
    // Applies the attributes every control tag shares, from the table, to pCtrl (parent pParent, null at the top).
    void ParseDefaultAttributes(tMLBaseControl* pCtrl, tMLBaseControl* pParent);

    // ---- styles, animations, resources and settings (MLLayoutResources.cpp) ----
    void ParseStyleTag(char* pContents);
    void ParseAnimTag(char* pContents);
    void ParseAnimKeyTag(char* pContents, tMLAnim* pAnim);
    void ParseLoadAssetTag(char* pContents);
    void ParseLoadFontTag(char* pContents);
    void ParseSetNumFontsTag(char* pContents);
    // The most font sizes, and the most font styles, a layout may ask the font table for.
    static constexpr long MAXFONTTABLESIDE = 64;
    void ParseLoadScreenTag(char* pContents);
    void ParseLinkFnTag(char* pContents);
    void ParseSettingsTag(char* pContents);
    // A localised asset's file name: the one "%s" of pFormat replaced by pCode as text. False (nothing usable in
    // pOut) for any other '%', a second "%s" or a result that does not fit Size bytes.
    static bool LocalisedFileName(const char* pFormat, const char* pCode, char* pOut, long Size);
    bool GetIgnoreAssets() const { return m_IgnoreAssets; }

  protected:
    // A MenuLib element whose attributes are in the table: reads its body. The control tree's reader replaces it.
    virtual void ParseMenuLibTag(char* pContents, tMLBaseControl* pParent);
    // A tag of a body that is not a text-shaping tag (attributes in the table): reads its body as a define scope.
    virtual void ParseOtherTag(const char* pTag, char* pContents);

  private:
    void PushSource(tTextFile* pSource);
    bool SourceOnStack(const char* pPath, const tTextFile* pTemplate) const;
    long SourceDepth() const;
    bool ChargeText(long Bytes);
    void ParseBodyAt(const char* pOpenTag, bool RaiseLevel, long Nesting);
    void ReadIgnoredTags();
    bool ReadOneAttribute(char*& p);
    void AppendValue(char c);
    void AppendValue(const char* p, long Length);

    tTextFile* m_pTextFile;
    tTextFile* m_pParsingTemplate;
    tTextFile* m_pUsingTemplate;
    bool m_IgnoreTags;
    long m_NumAttributes;
    bool m_IgnoreAssets;
    bool m_AutoClose;
    char* m_pAttributes[MAXATTRIBUTES];
    long m_nHashCodes[MAXATTRIBUTES];
    char* m_pValues[MAXATTRIBUTES];
    long m_Nesting;
    // The controls that control tags of this reader's layout made or re-initialised: a second tag of the same Id is
    // reported, as it takes the control from where the first one put it.
    std::vector<const tMLBaseControl*> m_DefinedControls;

  protected:
    // Reads tokens, counting nesting, up to the close of the body that is open now (no recursion).
    void SkipBody();
    // The control whose body is being read (the parent of the tags in it), or the MenuLib element's parent.
    tMLBaseControl* m_pBodyParent;

  private:
    static tTextFile* m_pCachedIncludes;
    static tTextFile* m_pTemplates;
    static tMLScreen* m_pScreen;
    // The screens of the loads under way, outermost first.
    static tMLScreen* m_pLoadingScreens[MAXSOURCEDEPTH];
    static long m_NumLoadingScreens;
    // Controls the repeats of this outermost load may still make.
    static long m_RepeatBudget;
    static bool (*m_pPollLoadFn)(long, void*);
    static void* m_pLoadFnData;
    static long m_MinLoadPercent;
    static long m_MaxLoadPercent;
    static long m_PercentLoaded;
    static char* m_pTextBuffer;
    static char* m_pTextBufferEnd;
    static char* m_pCurrentTextBufferPos;
    static long m_Level;
    static long m_ExpandedBytes;
    static long m_MaxExpandedBytes;
    static bool m_OutermostLoad;

    friend class tTextFile;
};
