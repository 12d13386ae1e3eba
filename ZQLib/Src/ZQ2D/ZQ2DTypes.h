// The shared 2D types: points, coloured points and boxes of the 640 by 480 virtual screen. Coordinates are
// virtual-screen units, colours 32-bit words 0xRRGGBBAA.
#pragma once

#include <cstdint>

struct tZQ2DCoord
{
    float X;
    float Y;

    void Set(float x, float y)
    {
        X = x;
        Y = y;
    }
    tZQ2DCoord operator+(const tZQ2DCoord& o) const { return {X + o.X, Y + o.Y}; }
    tZQ2DCoord operator-(const tZQ2DCoord& o) const { return {X - o.X, Y - o.Y}; }
    tZQ2DCoord operator*(float s) const { return {X * s, Y * s}; }
    tZQ2DCoord& operator+=(const tZQ2DCoord& o)
    {
        X += o.X;
        Y += o.Y;
        return *this;
    }
    tZQ2DCoord& operator-=(const tZQ2DCoord& o)
    {
        X -= o.X;
        Y -= o.Y;
        return *this;
    }
};

struct tZQ2DCoordCol
{
    float X;
    float Y;
    uint32_t Colour;

    void Set(float x, float y, uint32_t colour)
    {
        X = x;
        Y = y;
        Colour = colour;
    }
};

struct tZQ2DCoordColZ
{
    float X;
    float Y;
    float Z;
    uint32_t Colour;
};

struct tZQ2DCoordColUV
{
    float X;
    float Y;
    uint32_t Colour;
    float U;
    float V;

    void Set(float x, float y, float u, float v, uint32_t colour)
    {
        X = x;
        Y = y;
        U = u;
        V = v;
        Colour = colour;
    }
};

struct tZQ2DBox
{
    tZQ2DCoord TopLeft;
    tZQ2DCoord BotRight;

    void Set(float x1, float y1, float x2, float y2)
    {
        TopLeft.Set(x1, y1);
        BotRight.Set(x2, y2);
    }
};

// Two corners with texture coordinates, and the colours of the four corners: top-left, top-right, bottom-left,
// bottom-right.
struct tZQ2DBoxColUV
{
    tZQ2DCoordColUV TopLeft;
    tZQ2DCoordColUV BotRight;
    uint32_t m_Colour[4];

    // Only the positions of the two corners.
    void Set(float x1, float y1, float x2, float y2)
    {
        TopLeft.X = x1;
        TopLeft.Y = y1;
        BotRight.X = x2;
        BotRight.Y = y2;
    }
};
