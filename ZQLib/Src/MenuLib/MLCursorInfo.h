// A menu user's pointer as it travels down a control tree: a ray in some space, the point where it meets that
// space's plane z = 0, and the 2D offset added on the way into nested content. Controls that lie on a 3D plane move
// the ray into their own space with TransformCursor; 2D controls only add offsets.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

class tZQCursor;

class tMLCursorInfo
{
  public:
    tMLCursorInfo();
    tMLCursorInfo(const tMLCursorInfo& o) = default;
    tMLCursorInfo& operator=(const tMLCursorInfo& o) = default;

    // Reads the ray through the menu camera; false for a null cursor or a ray that misses the plane.
    bool InitCursor(tZQCursor* pCursor);
    // A ray given directly (tests and front ends without a cursor object); the same as InitCursor after the read.
    bool InitRay(const zqvector& Start, const zqvector& End);
    // Where the ray meets z = 0; false (x and y untouched) when it runs along the plane.
    bool IntersectCursorLine(float& x, float& y) const;
    // Into the space that M places in the current one; false when the moved ray misses the plane.
    bool TransformCursor(const msmatrix* pM);
    void AddOffset(float dx, float dy);
    // Back to the info as InitCursor made it (the original must still exist).
    void ResetCursor();
    void GetDirection(zqvector* pOut) const;
    float GetX() const { return m_fPosX; }
    float GetY() const { return m_fPosY; }
    const zqvector& GetStart() const { return m_vStart; }
    const zqvector& GetEnd() const { return m_vEnd; }

  private:
    zqvector m_vStart;
    zqvector m_vEnd;
    const tMLCursorInfo* m_pOriginalCursor;
    float m_fPosX, m_fPosY;
    float m_OffsetX, m_OffsetY;
};
