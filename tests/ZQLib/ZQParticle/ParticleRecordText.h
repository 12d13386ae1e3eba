// Particle records written as ast descriptions (the ast tool's text): the base emitter record, the sprite's and the
// point's fields after it, and a force. Shared by the particle tests and the load bench.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The base emitter record; every field may be changed before Text() writes it.
struct tEmitterRecord
{
    int Version = 3;
    float Position[3] = {0, 0, 0};
    float Direction[3] = {0, 0, 1};
    // Version 3: the 16 values, four columns (X, Y, Z axes, translation).
    float Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float OffAxis[4] = {0, 0, 0, 0};
    float EmitSpeed = 60.0f;
    float EmitVariation = 0.0f;
    int Respawn = 1;
    float Lifespan = 1.0f;
    float Rate = 0.0f;
    int Count = 10;
    std::vector<std::string> Forces;
    std::vector<std::string> Planes;
    int EmitType = 0;
    std::string Polygon;
    float Bubble[6] = {0, 0, 0, 0, 0, 0};
    std::string Spawn;
    int SpawnFlags[4] = {0, 0, 0, 0}; // die on collision, spawn on collision, on death, trails
    int SpawnGenerations = 1;
    float SpawnAmount = 1.0f;
    int SpawnMultiplier = 1;
    // Variation, speed min and max, scale min and max, direction chaos, time, time spread.
    float SpawnRest[8] = {0, 1, 1, 1, 1, 0, 1, 0};

    static std::string F(float v)
    {
        std::ostringstream s;
        s.precision(9);
        s << v;
        return " f32:" + s.str();
    }
    static std::string Str(const std::string& s) { return " rstr:\"" + s + "\""; }
    std::string Text() const
    {
        std::string t = "data";
        if (Version <= 2)
            for (int i = 0; i < 3; ++i)
                t += F(Position[i]);
        if (Version <= 2)
            for (int i = 0; i < 3; ++i)
                t += F(Direction[i]);
        if (Version >= 3)
            for (float v : Matrix)
                t += F(v);
        for (float v : OffAxis)
            t += F(v);
        t += F(EmitSpeed) + F(EmitVariation) + " i32:" + std::to_string(Respawn) + F(Lifespan) + F(Rate) +
             " i32:" + std::to_string(Count) + " i32:" + std::to_string(Forces.size()) +
             " i32:" + std::to_string(Planes.size());
        for (const std::string& f : Forces)
            t += Str(f);
        for (const std::string& p : Planes)
            t += Str(p);
        t += " i32:" + std::to_string(EmitType);
        if (EmitType != 0)
            t += Str(Polygon);
        if (Version >= 2)
            for (float v : Bubble)
                t += F(v);
        t += Str(Spawn);
        if (!Spawn.empty())
        {
            for (int f : SpawnFlags)
                t += " i32:" + std::to_string(f);
            t += " i32:" + std::to_string(SpawnGenerations) + F(SpawnAmount) + " i32:" + std::to_string(SpawnMultiplier);
            for (float v : SpawnRest)
                t += F(v);
        }
        return t + "\n";
    }
};

// The sprite's fields after the base record: size, variation, grow, fade, spin, spin variation, phase, phase
// variation, the colour mode, three colours and the mid point.
struct tSpriteRecord
{
    std::string Material = "NoMaterial";
    float Values[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    int Mode = 1;
    uint8_t Colours[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    float MidPoint = 0.5f;
    std::string Text() const
    {
        std::string t = "data" + tEmitterRecord::Str(Material);
        for (float v : Values)
            t += tEmitterRecord::F(v);
        t += " i32:" + std::to_string(Mode);
        for (uint8_t c : Colours)
            t += " u8:" + std::to_string(c);
        return t + tEmitterRecord::F(MidPoint) + "\n";
    }
};

inline std::string PointTail(const std::string& material = "NoMaterial")
{
    return "data" + tEmitterRecord::Str(material) +
           " i32:2 u8:255 u8:0 u8:0 u8:255 u8:0 u8:255 u8:0 u8:255 u8:0 u8:0 u8:255 u8:0 f32:0.5\n";
}

inline std::string ForceText(const std::string& name, float strength, int type = 0, float decay = 0.0f,
                             float turbulence = 0.0f)
{
    return "asset FRCE " + name + "\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:-1" + tEmitterRecord::F(strength) +
           " i32:" + std::to_string(type) + tEmitterRecord::F(turbulence) + " f32:0.1" + tEmitterRecord::F(decay) +
           "\n";
}
