// Control animation, of two kinds.
//   tMLAnim ("MLAN"): a keyframed transition that, given a time from 0 to 255, moves and resizes the four boxes a
//   control is drawn in and tints its two modulate colours. Styles hold a show/hide, a highlight and a checked one.
//   tMLAnimInstance / tMLAnim2DVec: running animations in the menu manager's list, advanced once per update by the
//   update's step in milliseconds; tMLAnim2DVec eases two values of a control towards a target.
// Also here: tMLAnimTransition (the boxes and colours a control draws with) and tMLAttrList, the parsed
// (name, value) attributes of one layout tag that the style, state and animation readers take.
// Main thread only.
#pragma once

#include "ZQAsset/ZQAsset.h"

#include <cstddef>
#include <cstdint>

class tMLBaseControl;

// ---- Attributes of one layout tag ----------------------------------------------------------------------------

struct tMLAttrPair
{
    const char* m_pName;
    const char* m_pValue;
};

// A tag's attributes as the layout reader hands them over, with the file and line for reports. Lookups ignore
// case and mark the attribute used; ReportUnused names the ones no reader asked for.
class tMLAttrList
{
  public:
    static constexpr size_t MAXATTRS = 64;

    tMLAttrList(const tMLAttrPair* pPairs, size_t Num, const char* pPath = "", long Line = 0);
    // The value, or null when the tag does not give it.
    const char* Find(const char* pName) const;
    bool Has(const char* pName) const { return Find(pName) != nullptr; }
    const char* GetPath() const { return m_pPath; }
    long GetLine() const { return m_Line; }
    // Reports each attribute that no Find asked for, with the tag's name. Returns how many there were.
    long ReportUnused(const char* pTag) const;

    // "true" in any case.
    static bool IsTrue(const char* pValue);
    // A decimal integer (leading white space and sign allowed); Default when the text holds none.
    static long ToInt(const char* pValue, long Default);
    // Up to Max integers separated by commas; returns how many were read.
    static int ToInts(const char* pValue, long* pOut, int Max);
    // "r,g,b,a" into 0xRRGGBBAA, missing channels 255; a single number gives all four channels that value.
    static uint32_t ToColour(const char* pValue);

  private:
    const tMLAttrPair* m_pPairs;
    size_t m_Num;
    const char* m_pPath;
    long m_Line;
    mutable bool m_Used[MAXATTRS];
};

// Each 8-bit channel of two 0xRRGGBBAA colours multiplied and divided by 255.
uint32_t MLModulateColour(uint32_t A, uint32_t B);

// ---- What a control is drawn with ------------------------------------------------------------------------------

class tMLAnimTransition
{
  public:
    enum tBox
    {
        BOX_CONTROL = 0,
        BOX_CLIP = 1,
        BOX_CHILDREN = 2,
        BOX_CLIPCHILDREN = 3,
        NUMBOXES = 4,
    };

    // Box b is m_Coords[4b .. 4b+3]: top-left X, top-left Y, bottom-right X, bottom-right Y.
    float m_Coords[16];
    uint32_t m_Modulate;
    uint32_t m_ChildModulate;
    bool m_ClipControl;
    bool m_ClipChildren;

    // Every box (0,0)-(1,1), both colours white, no clipping.
    void Init();
    // Colour byte i: 0-3 red, green, blue, alpha of m_Modulate, 4-7 those of m_ChildModulate.
    uint8_t GetColourComponent(int i) const;
    void SetColourComponent(int i, uint8_t v);
};

// ---- Keyframed animation ---------------------------------------------------------------------------------------

class tMLAnimKey
{
  public:
    // A key that changes nothing: offsets 0, sizes 1 (one box size), colours white, time 0.
    tMLAnimKey();

    // Called on the first key: the last key at or before Time (Before) or the first after it, with its values
    // resolved against rInput into rOutput for the boxes in Parts and both colours; null (rOutput untouched) when
    // there is none.
    tMLAnimKey* FindKey(long Time, bool Before, const tMLAnimTransition& rInput, tMLAnimTransition& rOutput,
                        unsigned long Parts);
    // rTransition = B + f (A - B), f the place of Time between the two keys' times (0 and 255 standing for none).
    static void Interpolate(const tMLAnimKey* pPrevKey, const tMLAnimKey* pNextKey, long Time,
                            const tMLAnimTransition& rBefore, const tMLAnimTransition& rAfter,
                            tMLAnimTransition& rTransition, unsigned long Parts);

    tMLAnimKey* GetNext() const { return m_pNext; }

    // Key values seen as box b's X offset, Y offset, width and height at 4b + 0..3 (the same floats as the
    // transition's corners).
    tMLAnimTransition m_Transition;
    uint8_t m_Time;
    // Bit k: coordinate k is in pixels, else a multiple of the box's size.
    uint16_t m_Pixels;

  private:
    friend class tMLAnim;
    tMLAnimKey* m_pNext;
};

class tMLAnim : public tZQAsset
{
  public:
    enum tPart
    {
        ANIMPART_Box = 0,
        ANIMPART_ClipBox = 1,
        ANIMPART_Children = 2,
        ANIMPART_ClipChildren = 3,
        ANIMPART_NumParts = 4,
    };

    static uint32_t TypeID() { return 0x4D4C414E; } // "MLAN"
    static tZQAsset::tType& GetAssetType();
    // Registers the "MLAN" type with the pool (once at start-up).
    static void Initialise();

    tMLAnim(const char* pName, bool Register);
    ~tMLAnim() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Preview(float& X, float& Y) override;
    long DoGetSize() override { return sizeof(*this); }

    // No keys, box part only, loop point 255.
    void Init();
    // Into the current group under the name's path. A second animation of the name is reported and not inserted:
    // RegisterAsset then returns false and the caller keeps (and drops) its own reference.
    bool RegisterAsset(const char* pName);
    // With a reference for the caller, or null.
    static tMLAnim* Find(const char* pName, bool Create);

    tMLAnimKey* GetKeys() const { return m_pKeys; }
    // Takes ownership. pBefore null: the key becomes the first; else it is linked after pBefore.
    void InsertKey(tMLAnimKey* pBefore, tMLAnimKey* pKey);
    void InsertKeyAtEnd(tMLAnimKey* pKey);

    bool GetPart(tPart Part) const { return (m_Parts >> Part) & 1u; }
    void SetPart(tPart Part, bool b);
    uint32_t GetParts() const { return m_Parts; }
    uint8_t GetLoop() const { return m_LoopPoint; }
    void SetLoop(uint8_t Loop) { m_LoopPoint = Loop; }
    bool GetAllwaysPlay() const { return m_AllwaysPlay != 0; }
    void SetAllwaysPlay(bool b) { m_AllwaysPlay = b ? 1 : 0; }

    // The time after Step more of a running animation: past 255 it re-enters at the loop point plus the overshoot.
    long Advance(long Time, long Step) const;
    // Applies the animation at Time to rTransition in place (Parts 0: the animation's own).
    void DoAnim(tMLAnimTransition& rTransition, long Time, unsigned long Parts) const;

    // Layout readers. The "Anim" tag: Id, ClipChildren, ClipBox, Children, AllwaysPlay, Loop. A second animation of
    // the same name is reported and skipped: null is returned and nothing is made. The caller owns one reference on
    // what is returned (the pool holds another).
    static tMLAnim* ParseXML(const tMLAttrList& rAttrs);
    // One "AnimKey" tag inside it: Time, Pixels, the sixteen box coordinates, Modulate and ChildModulate; the key is
    // appended.
    void ParseKeyXML(const tMLAttrList& rAttrs);
    // After the "Anim" tag's content: an animation that got no keys is reported (it changes nothing).
    void EndParse(const tMLAttrList& rAttrs) const;

  private:
    tMLAnimKey* m_pKeys;
    uint32_t m_Parts;
    uint8_t m_LoopPoint;
    uint8_t m_AllwaysPlay;
};

// ---- Running animations ----------------------------------------------------------------------------------------

class tMLAnimInstance
{
  public:
    enum tAnimState
    {
        ANIMSTATE_Waiting = 0,
        ANIMSTATE_Finished = 1,
        ANIMSTATE_Playing = 2,
        ANIMSTATE_LastFrame = 3,
    };
    enum tType
    {
        ANIMINSTANCE_SCROLL = 0,
    };

    // Linked in front of *rpList, which then points at it.
    explicit tMLAnimInstance(tMLAnimInstance*& rpList);
    // Unlinks it; when it heads the menu manager's list, the next one becomes the head.
    virtual ~tMLAnimInstance();
    tMLAnimInstance(const tMLAnimInstance&) = delete;
    tMLAnimInstance& operator=(const tMLAnimInstance&) = delete;

    virtual tAnimState DoAdvance(float TimeMS);
    virtual tMLAnimInstance* Copy(tMLBaseControl* pCtrl, tMLAnimInstance* pBeforeMe) = 0;
    virtual tMLBaseControl* GetControl() const = 0;

    // Called on the first instance: steps every instance of the list (each may destroy itself).
    void Advance(float TimeMS);
    // The next instance of the type after pCurrent (from this one when null), or null.
    tMLAnimInstance* Find(tType Type, tMLAnimInstance* pCurrent);
    // A copy of the whole list for another control, in the same order; returns its first instance.
    tMLAnimInstance* CopyList(tMLBaseControl* pCtrl);

    tMLAnimInstance* GetNext() const { return m_pNext; }
    tMLAnimInstance* GetPrev() const { return m_pPrev; }
    tType GetInstanceType() const { return m_Type; }
    tAnimState GetState() const { return m_State; }

  protected:
    tMLAnimInstance(tMLAnimInstance* pBeforeMe, bool);
    tAnimState m_State;
    tType m_Type;

  private:
    tMLAnimInstance* m_pNext;
    tMLAnimInstance* m_pPrev;
};

// The control values a 2D animation reads and writes. The control library installs its accessors once
// (SetControlAccess); without them the animation only moves its own values.
struct tMLAnim2DVecAccess
{
    // Mode, control -> the two current values.
    void (*m_pGet)(int Mode, tMLBaseControl* pCtrl, float* pX, float* pY);
    // Mode, control, the two values as 16-bit integers.
    void (*m_pSet)(int Mode, tMLBaseControl* pCtrl, int16_t X, int16_t Y);
};

class tMLAnim2DVec : public tMLAnimInstance
{
  public:
    enum tMode
    {
        ANIM_SCROLL = 0,
        ANIM_POSITION = 1,
        ANIM_SIZE = 2,
        ANIM_INITIALSIZE = 3,
    };

    // Linked in front of pBeforeMe; the current values are read from the control.
    tMLAnim2DVec(tMode Mode, tMLBaseControl* pCtrl, tMLAnimInstance* pBeforeMe);
    ~tMLAnim2DVec() override;

    // The running instance of the manager's list for the control and mode; with Create a missing one is made at
    // the head of the list.
    static tMLAnim2DVec* Find(tMode Mode, tMLBaseControl* pCtrl, bool Create);
    // Destroys every running instance of the manager's list that drives the control. The control calls it when it
    // is destroyed, so that no step ever writes to a control that is gone.
    static void RemoveControl(const tMLBaseControl* pCtrl);
    static void SetControlAccess(const tMLAnim2DVecAccess& rAccess) { s_Access = rAccess; }

    void SetTarget(float X, float Y, float Accelerate);
    void SetMaxSpeed(float MaxSpeed) { m_MaxSpeed = MaxSpeed; }
    void SetBounds(float MinX, float MinY, float MaxX, float MaxY);

    // One eased step of Time ms: accelerate at Accel, then decelerate to arrive at Target with no speed.
    static void EaseTo(float Time, float Accel, float Target, float& Current, float& Velocity);

    tAnimState DoAdvance(float TimeMS) override;
    tMLAnimInstance* Copy(tMLBaseControl* pCtrl, tMLAnimInstance* pBeforeMe) override;
    tMLBaseControl* GetControl() const override { return m_pCtrl; }
    tMode GetMode() const { return m_Mode; }
    float GetCurrentX() const { return m_CurOffsetX; }
    float GetCurrentY() const { return m_CurOffsetY; }
    float GetVelocityX() const { return m_VelocityX; }
    float GetVelocityY() const { return m_VelocityY; }

  private:
    bool m_UseBounds;
    tMode m_Mode;
    tMLBaseControl* m_pCtrl;
    float m_VelocityX, m_VelocityY;
    float m_CurOffsetX, m_CurOffsetY;
    float m_TargetX, m_TargetY;
    float m_Accelerate;
    float m_MaxSpeed;
    float m_BoundsMinX, m_BoundsMinY, m_BoundsMaxX, m_BoundsMaxY;

    static tMLAnim2DVecAccess s_Access;
};
