/*
 * Turns the current GX state into a compact description of a shader, writes GLSL 3.30 vertex and
 * fragment source from it, and works out what values a draw's pixels can take.
 * GXHost_BuildShaderConfig fills the config, GXHost_ReadAttributes tells which vertex attributes
 * it needs, and GXHost_GenerateShaders writes the program from the same config. The fragment
 * source takes one of three forms: a single fetch, a one-stage floating-point program, or a
 * general integer program covering all the stages. Value ranges link the parts: the generator uses
 * them to drop masks and clamps, and the two query functions at the end use them to judge a draw.
 * The code keeps no state between calls and makes no GL calls.
 */
#include "Platform/GX/GXShaderGen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    // Each formatted piece must fit in 511 characters, since vsnprintf cuts off the rest without a
    // sign. Long fixed text, such as the LightTerm function, is therefore appended to the source
    // directly and not passed through here.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The names returned are variables that the generated main declares: prev, reg0 to reg2, tex, ras
// and konst. An alpha read as a colour is spread with .aaa, so that whatever is chosen has three
// components and fits an ivec3.
const char* ColorArg(uint8_t arg)
{
    switch (arg)
    {
    case GX_CC_CPREV:
        return "prev.rgb";
    case GX_CC_APREV:
        return "prev.aaa";
    case GX_CC_C0:
        return "reg0.rgb";
    case GX_CC_A0:
        return "reg0.aaa";
    case GX_CC_C1:
        return "reg1.rgb";
    case GX_CC_A1:
        return "reg1.aaa";
    case GX_CC_C2:
        return "reg2.rgb";
    case GX_CC_A2:
        return "reg2.aaa";
    case GX_CC_TEXC:
        return "tex.rgb";
    case GX_CC_TEXA:
        return "tex.aaa";
    case GX_CC_RASC:
        return "ras.rgb";
    case GX_CC_RASA:
        return "ras.aaa";
    case GX_CC_ONE:
        return "ivec3(255)";
    case GX_CC_HALF:
        return "ivec3(128)";
    case GX_CC_KONST:
        return "konst.rgb";
    default:
        return "ivec3(0)";
    }
}

const char* AlphaArg(uint8_t arg)
{
    switch (arg)
    {
    case GX_CA_APREV:
        return "prev.a";
    case GX_CA_A0:
        return "reg0.a";
    case GX_CA_A1:
        return "reg1.a";
    case GX_CA_A2:
        return "reg2.a";
    case GX_CA_TEXA:
        return "tex.a";
    case GX_CA_RASA:
        return "ras.a";
    case GX_CA_KONST:
        return "konst.a";
    default:
        return "0";
    }
}

// Must agree with RegIndex: this picks the variable a stage writes and RegIndex the slot where its
// range is recorded. If the two differed, a later stage would leave out a mask or clamp on the
// strength of another register's range.
const char* RegName(uint8_t reg)
{
    switch (reg)
    {
    case GX_TEVREG0:
        return "reg0";
    case GX_TEVREG1:
        return "reg1";
    case GX_TEVREG2:
        return "reg2";
    default:
        return "prev";
    }
}

// A register's place in the tables of what the registers hold: prev, reg0, reg1, reg2 (the order they start in).
int RegIndex(uint8_t reg)
{
    return reg == GX_TEVREG0 ? 1 : reg == GX_TEVREG1 ? 2 : reg == GX_TEVREG2 ? 3 : 0;
}

// The konstant of a selection: a fixed fraction or a konstant's colour or component.
std::string KonstColor(uint8_t sel)
{
    // Selections count down in eighths of 256: 1 gives 7 * 32 = 224 and 4 gives 128. Selection 0
    // would give 256, so one is taken off to keep the full value at 255, the largest a byte holds.
    if (sel <= GX_TEV_KCSEL_1_8)
        return Fmt("ivec3(%d)", (8 - sel) * 32 - (sel == 0 ? 1 : 0));
    if (sel >= GX_TEV_KCSEL_K0 && sel <= GX_TEV_KCSEL_K3)
        return Fmt("u_konst[%d].rgb", sel - GX_TEV_KCSEL_K0);
    // The component selections come in groups of four, one konstant after another within a group.
    // The offset divided by 4 picks the component and the low two bits pick the konstant: offset 6
    // is component 1, g, of konstant 2.
    if (sel >= GX_TEV_KCSEL_K0_R && sel <= GX_TEV_KCSEL_K3_A)
        return Fmt("ivec3(u_konst[%d].%c)", sel & 3, "rgba"[(sel - GX_TEV_KCSEL_K0_R) / 4]);
    return "ivec3(0)";
}

// Follows KonstColor but yields a single int expression. There is no whole-colour selection on
// this side, so a value between the fractions and the component groups ends as 0.
std::string KonstAlpha(uint8_t sel)
{
    if (sel <= GX_TEV_KASEL_1_8)
        return Fmt("%d", (8 - sel) * 32 - (sel == 0 ? 1 : 0));
    if (sel >= GX_TEV_KASEL_K0_R && sel <= GX_TEV_KASEL_K3_A)
        return Fmt("u_konst[%d].%c", sel & 3, "rgba"[(sel - GX_TEV_KASEL_K0_R) / 4]);
    return "0";
}

// Builds the suffix that applies a swap table to a vec4: {2, 1, 0, 3} gives "bgra". The & 3 keeps
// the index inside the four letters whatever the table holds.
std::string Swizzle(const uint8_t table[4])
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += "rgba"[table[i] & 3];
    return s;
}

// The expressions use two ints, a and r, which the alpha test block of the generated shader must
// declare. The block assigns r again between the two tests, so the same text serves both
// references.
const char* CompareExpr(uint8_t comp)
{
    switch (comp)
    {
    case GX_NEVER:
        return "false";
    case GX_LESS:
        return "(a < r)";
    case GX_EQUAL:
        return "(a == r)";
    case GX_LEQUAL:
        return "(a <= r)";
    case GX_GREATER:
        return "(a > r)";
    case GX_NEQUAL:
        return "(a != r)";
    case GX_GEQUAL:
        return "(a >= r)";
    default:
        return "true";
    }
}

// Whether the alpha test lets every pixel through.
bool AlphaTestAlwaysPasses(const GXHostShaderConfig& c)
{
    // This errs towards false. An exclusive-or of ALWAYS and NEVER also passes every pixel but is
    // not recognised here; the cost is a test in the shader that discards nothing, while a wrong
    // true would drop a test that matters.
    return (c.alphaOp == GX_AOP_AND && c.alphaComp0 == GX_ALWAYS && c.alphaComp1 == GX_ALWAYS) ||
           (c.alphaOp == GX_AOP_OR && (c.alphaComp0 == GX_ALWAYS || c.alphaComp1 == GX_ALWAYS));
}

// The values a stage input or register can hold: a specialised program leaves out masks and clamps that cannot
// change a value in the range.
struct Range
{
    int lo, hi;
};
// The signed range that a stage with its clamp off leaves in a register. It also stands for a
// register's starting value, which reaches the shader as a uniform and is not known when the
// source is written.
constexpr Range kAnyRegister{-1024, 1023};
constexpr Range kByte{0, 255};

bool Within(Range r, int lo, int hi)
{
    return r.lo >= lo && r.hi <= hi;
}

// The range of a colour or alpha input (registers from what the stages before left in them).
Range ColorArgRange(uint8_t arg, const Range regs[4][2])
{
    // The first index of regs is the one RegIndex gives (prev, reg0, reg1, reg2); the second is 0
    // for the colour and 1 for the alpha. The colour range covers all three components together.
    switch (arg)
    {
    case GX_CC_CPREV:
        return regs[0][0];
    case GX_CC_APREV:
        return regs[0][1];
    case GX_CC_C0:
        return regs[1][0];
    case GX_CC_A0:
        return regs[1][1];
    case GX_CC_C1:
        return regs[2][0];
    case GX_CC_A1:
        return regs[2][1];
    case GX_CC_C2:
        return regs[3][0];
    case GX_CC_A2:
        return regs[3][1];
    case GX_CC_ONE:
        return {255, 255};
    case GX_CC_HALF:
        return {128, 128};
    case GX_CC_ZERO:
        return {0, 0};
    default:
        return kByte; // texture, rasterised colour, konstant
    }
}

Range AlphaArgRange(uint8_t arg, const Range regs[4][2])
{
    switch (arg)
    {
    case GX_CA_APREV:
        return regs[0][1];
    case GX_CA_A0:
        return regs[1][1];
    case GX_CA_A1:
        return regs[2][1];
    case GX_CA_A2:
        return regs[3][1];
    case GX_CA_ZERO:
        return {0, 0};
    default:
        return kByte;
    }
}

// An input as the stage reads it: the low 8 bits, unless the value has no others.
std::string Masked(const char* expr, Range r)
{
    // Inputs A, B and C take the low 8 bits of a register, so a register holding -3 is read as
    // 253. The mask is left out where the range shows it would change nothing.
    return Within(r, 0, 255) ? std::string("(") + expr + ")" : std::string("(") + expr + ") & 255";
}
// Goes with Masked: it gives the range of the expression that Masked writes. Once a value can
// leave 0 to 255, its low bits can be anything, so the answer widens to the whole byte.
Range MaskedRange(Range r)
{
    return Within(r, 0, 255) ? r : kByte;
}

// The range of the value one side of a stage computes, before its clamp, from the ranges of its inputs as read.
Range StageValueRange(const GXHostTevOp& op, Range a, Range b, Range c, Range d)
{
    if (op.op > GX_TEV_SUB)
        return {d.lo + std::min(0, c.lo), d.hi + std::max(0, c.hi)}; // comparisons add c or nothing
    // d * 256 +- (a * (256 - c') + b * c') + bias, c' = c + c / 128. The lerp is linear in each of a, b and c', so
    // its least and greatest values lie at corners of their ranges.
    long lerpLo = 0, lerpHi = 0;
    // c' grows with c, so the ends of c give the ends of c'. With a and c both 0 to 255 and b 0,
    // the corners give 0 and 255 * 256 = 65280; after adding 128 and shifting by 8 the range is 0
    // to 255.
    bool first = true;
    for (const int av : {a.lo, a.hi})
        for (const int bv : {b.lo, b.hi})
            for (const int cv : {c.lo, c.hi})
            {
                const long c1 = cv + (cv >> 7);
                const long lerp = av * (256 - c1) + bv * c1;
                lerpLo = first ? lerp : std::min(lerpLo, lerp);
                lerpHi = first ? lerp : std::max(lerpHi, lerp);
                first = false;
            }
    const long biasValue = op.bias == GX_TB_ADDHALF ? 32768 : op.bias == GX_TB_SUBHALF ? -32768 : 0;
    // Under subtraction the ends swap: the least result takes away the greatest lerp. The bias
    // goes in before the scale, and the scale before the rounding 128, in the order of the GLSL
    // that StageMath writes.
    long lo = 256L * d.lo + (op.op == GX_TEV_SUB ? -lerpHi : lerpLo) + biasValue;
    long hi = 256L * d.hi + (op.op == GX_TEV_SUB ? -lerpLo : lerpHi) + biasValue;
    const int mul = op.scale == GX_CS_SCALE_2 ? 2 : op.scale == GX_CS_SCALE_4 ? 4 : 1;
    if (op.scale == GX_CS_DIVIDE_2)
    {
        lo /= 2;
        hi /= 2;
    }
    // Arithmetic shifts round down.
    auto shift = [](long v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); };
    // A lerp of 0 to 65280 with scale 2 reaches (130560 + 128) >> 8 = 510. StageMath sees that
    // this passes 255 and writes a clamp; with scale 1 the same lerp stays at 255 and needs none.
    return {static_cast<int>(std::max(-100000L, shift(lo * mul + 128))),
            static_cast<int>(std::min(100000L, shift(hi * mul + 128)))};
}

// The range a stage's clamp leaves.
Range ClampedRange(const GXHostTevOp& op, Range r)
{
    // These bounds must stay the same as those StageMath clamps to. With the op's clamp off there
    // is still a limit, -1024 to 1023.
    const int lo = op.clamp ? 0 : -1024, hi = op.clamp ? 255 : 1023;
    return {std::clamp(r.lo, lo, hi), std::clamp(r.hi, lo, hi)};
}

// The operation of one side of a stage. 'A', 'B', 'C', 'D' name the inputs; colour inputs are ivec3. The ranges are
// those of the inputs as read; *result gets the range of the value written.
std::string StageMath(const GXHostTevOp& op, bool alpha, const std::string& out, Range a, Range b, Range c, Range d,
                      Range* result)
{
    std::string s;
    const char* type = alpha ? "int" : "ivec3";
    // The range is worked out before any text is written, because it decides at the end whether a
    // clamp line is needed. The text opens a block of its own, so that c1 and v of the colour side
    // do not collide with those of the alpha side.
    const Range r = StageValueRange(op, a, b, c, d);
    // c1 turns 255 into 256, so that a full C gives exactly B and a zero C exactly A. With A 0, B
    // 200, C 255 and D 10, v is 2560 + 51200 = 53760, and (53760 + 128) >> 8 is 210.
    if (op.op <= GX_TEV_SUB)
    {
        const char* bias = op.bias == GX_TB_ADDHALF ? " + 32768" : op.bias == GX_TB_SUBHALF ? " - 32768" : "";
        s += Fmt("    { %s c1 = C + (C >> 7); %s v = (D << 8) %s (A * (256 - c1) + B * c1)%s;\n", type, type,
                 op.op == GX_TEV_SUB ? "-" : "+", bias);
        switch (op.scale)
        {
        case GX_CS_SCALE_2:
            s += "      v = v * 2;\n";
            break;
        case GX_CS_SCALE_4:
            s += "      v = v * 4;\n";
            break;
        case GX_CS_DIVIDE_2:
            s += "      v = v / 2;\n";
            break;
        default:
            break;
        }
        s += "      v = (v + 128) >> 8;\n";
    }
    else
    {
        // Comparisons add C where the test holds; the colour forms read the colour inputs, the alpha ones too
        // except for the 8-bit alpha test.
        std::string cond;
        // These two operations test component by component. On the alpha side they compare the
        // alpha inputs A and B, while the other comparisons test CA and CB, the colour inputs, on
        // both sides.
        const bool perComponent = op.op == GX_TEV_COMP_RGB8_GT || op.op == GX_TEV_COMP_RGB8_EQ;
        // Relies on the comparison codes coming in pairs, the even one greater-than and the odd
        // one equal.
        const bool gt = (op.op & 1) == 0;
        switch (op.op)
        {
        case GX_TEV_COMP_R8_GT:
        case GX_TEV_COMP_R8_EQ:
            cond = gt ? "(CA.r > CB.r)" : "(CA.r == CB.r)";
            break;
        case GX_TEV_COMP_GR16_GT:
        case GX_TEV_COMP_GR16_EQ:
            cond = gt ? "((CA.g << 8 | CA.r) > (CB.g << 8 | CB.r))" : "((CA.g << 8 | CA.r) == (CB.g << 8 | CB.r))";
            break;
        case GX_TEV_COMP_BGR24_GT:
        case GX_TEV_COMP_BGR24_EQ:
            cond = gt ? "((CA.b << 16 | CA.g << 8 | CA.r) > (CB.b << 16 | CB.g << 8 | CB.r))"
                      : "((CA.b << 16 | CA.g << 8 | CA.r) == (CB.b << 16 | CB.g << 8 | CB.r))";
            break;
        default:
            break;
        }
        // ivec3 of a bvec3 is 1 where the test holds and 0 elsewhere, so the product adds C to the
        // passing components alone. With A (10, 20, 30), B 15 and C 8 throughout, D grows by (0,
        // 8, 8).
        if (perComponent && !alpha)
            s += Fmt("    { ivec3 v = D + ivec3(%s) * C;\n", gt ? "greaterThan(A, B)" : "equal(A, B)");
        else if (perComponent)
            s += Fmt("    { int v = D + ((A %s B) ? C : 0);\n", gt ? ">" : "==");
        else
            s += Fmt("    { %s v = D + (%s ? C : %s(0));\n", type, cond.c_str(), type);
    }
    const int lo = op.clamp ? 0 : -1024, hi = op.clamp ? 255 : 1023;
    if (!Within(r, lo, hi))
        s += alpha ? Fmt("      v = clamp(v, %d, %d);\n", lo, hi)
                   : Fmt("      v = clamp(v, ivec3(%d), ivec3(%d));\n", lo, hi);
    *result = ClampedRange(op, r);
    s += Fmt("      %s = v; }\n", out.c_str());
    return s;
}
} // namespace

// Reduces the state to what changes the shader's text. Matrices, colours and light positions are
// left out and reach the program as uniforms, and settings that have no effect are brought to one
// form, so that states differing only in those give the same config.
void GXHost_BuildShaderConfig(const GXHostState& st, GXHostShaderConfig* c)
{
    // Whatever the code below skips stays 0: unused channels, stages past the last, lighting
    // fields of unlit channels. alphaOne and texelOnly are not set here either, so they start off
    // and a caller that wants them sets them afterwards.
    std::memset(c, 0, sizeof *c);
    c->numChans = st.numChans > 2 ? 2 : st.numChans;
    for (int i = 0; i < 4; ++i)
    {
        // Entries 0 and 1 are the colour halves of channels 0 and 1, entries 2 and 3 their alpha
        // halves, so i & 1 is the channel number. With one channel, entries 1 and 3 stay zero.
        if ((i & 1) >= c->numChans)
            continue;
        const GXHostChanCtrl& ch = st.chan[i];
        c->chan[i].enable = ch.enable ? 1 : 0;
        c->chan[i].matSrc = ch.matSrc;
        if (ch.enable)
        {
            c->chan[i].ambSrc = ch.ambSrc;
            c->chan[i].diffFn = ch.diffFn;
            c->chan[i].attnFn = ch.attnFn;
            c->chan[i].lightMask = static_cast<uint8_t>(ch.lightMask);
        }
    }
    c->numTexGens = st.numTexGens > GXH_MAX_TEXGENS ? GXH_MAX_TEXGENS : st.numTexGens;
    for (int i = 0; i < c->numTexGens; ++i)
    {
        c->texGen[i].type = st.texGen[i].type;
        c->texGen[i].src = st.texGen[i].src;
        c->texGen[i].normalize = st.texGen[i].normalize ? 1 : 0;
        // Just whether a post matrix applies is kept, not which one: the generated code reads
        // u_postMtx at the coordinate's own index.
        c->texGen[i].post = st.texGen[i].postMtx != GX_PTIDENTITY ? 1 : 0;
    }
    c->numIndStages = st.numIndStages > GXH_MAX_IND ? GXH_MAX_IND : st.numIndStages;
    for (int i = 0; i < c->numIndStages; ++i)
    {
        // An index out of range becomes 0 so that the source names a variable that exists. Even
        // with no texture coordinates at all this holds: ReadVaryings then asks for v_tc0, and the
        // vertex shader fills it from tc[0], which is (0, 0, 1).
        c->indCoord[i] = st.indCoord[i] < c->numTexGens ? st.indCoord[i] : 0;
        c->indMap[i] = st.indMap[i] < GXH_MAX_TEXMAPS ? st.indMap[i] : 0;
    }
    c->numStages = st.numTevStages < 1 ? 1 : (st.numTevStages > GXH_MAX_STAGES ? GXH_MAX_STAGES : st.numTevStages);
    for (int i = 0; i < c->numStages; ++i)
    {
        const GXHostTevStage& s = st.tev[i];
        GXHostShaderConfig::Stage& o = c->stage[i];
        o.colorIn = s.colorIn;
        o.alphaIn = s.alphaIn;
        o.colorOp = s.colorOp;
        o.alphaOp = s.alphaOp;
        // A stage counts as textured only with a usable map and a coordinate that is really
        // generated. Later code leans on this: a texCoord other than GX_TEXCOORD_NULL can index
        // texGen without another check.
        const bool textured = s.texEnabled && s.texMap < GXH_MAX_TEXMAPS && s.texCoord < c->numTexGens;
        o.texCoord = textured ? s.texCoord : static_cast<uint8_t>(GX_TEXCOORD_NULL);
        o.texMap = textured ? s.texMap : static_cast<uint8_t>(GX_TEXMAP_NULL);
        // Indirect offsets need a coordinate even without a texture read.
        if (!textured && s.texCoord < c->numTexGens && s.ind.indStage < c->numIndStages)
            o.texCoord = s.texCoord;
        o.channel = s.channel;
        o.kcsel = s.kcsel;
        o.kasel = s.kasel;
        // The contents of the swap tables are stored, not their numbers. Two stages naming
        // different tables that hold the same order thus produce the same text.
        std::memcpy(o.rasSwap, st.swapTable[s.rasSwap & 3], 4);
        std::memcpy(o.texSwap, st.swapTable[s.texSwap & 3], 4);
        o.indirect = (s.ind.indStage < c->numIndStages && (s.ind.matrix != GX_ITM_OFF || s.ind.addPrev ||
                                                           s.ind.wrapS != GX_ITW_OFF || s.ind.wrapT != GX_ITW_OFF))
                         ? 1
                         : 0;
        // The indirect settings are copied only for a stage that uses them; elsewhere they stay
        // zero and cannot make two otherwise equal configs differ.
        if (o.indirect)
            o.ind = s.ind;
    }
    c->alphaComp0 = st.alphaComp0;
    c->alphaOp = st.alphaOp;
    c->alphaComp1 = st.alphaComp1;
    c->fogType = st.fogType;
    c->zTexOp = st.zTexOp;
    // A last projection row of 0, 0, 0, 1 passes the eye position's w through with nothing from
    // depth mixed in, as an orthographic projection does. The comparisons are exact, so a row that
    // is merely close keeps the perspective interpolation.
    c->wIsOne = st.projection[3][0] == 0.0f && st.projection[3][1] == 0.0f && st.projection[3][2] == 0.0f &&
                        st.projection[3][3] == 1.0f
                    ? 1
                    : 0;
    if (st.zTexOp != GX_ZT_DISABLE)
        c->zTexBytes = st.zTexFormat == GX_TF_Z8 ? 1 : st.zTexFormat == GX_TF_Z16 ? 2 : 3;
}

// Must name every attribute the vertex shader will mention. GXHost_GenerateShaders declares inputs
// from this mask, so a use added there without its bit here would refer to an undeclared variable
// and the program would not compile.
uint16_t GXHost_ReadAttributes(const GXHostShaderConfig& c)
{
    uint16_t read = 1u << GXH_ATTR_POS;
    for (int i = 0; i < 4; ++i)
    {
        const int colourIndex = i & 1;
        if (colourIndex >= c.numChans)
            continue;
        const GXHostShaderConfig::Chan& ch = c.chan[i];
        // The ambient source counts only with lighting on, since an unlit channel is its material
        // alone. Colour and alpha halves of a channel share one vertex colour, so either can set
        // the bit.
        if (ch.matSrc == GX_SRC_VTX || (ch.enable && ch.ambSrc == GX_SRC_VTX))
            read |= 1u << (GXH_ATTR_CLR0 + colourIndex);
        if (ch.enable && ch.lightMask != 0)
            read |= 1u << GXH_ATTR_NRM;
    }
    for (int i = 0; i < c.numTexGens; ++i)
    {
        const GXHostShaderConfig::TexGen& g = c.texGen[i];
        // Other coordinate types are made from a lit channel or from an earlier coordinate, so
        // they read no vertex attribute themselves.
        if (g.type != GX_TG_MTX3x4 && g.type != GX_TG_MTX2x4)
            continue;
        if (g.src == GX_TG_NRM)
            read |= 1u << GXH_ATTR_NRM;
        else if (g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7)
            read |= 1u << (GXH_ATTR_TEX0 + (g.src - GX_TG_TEX0));
    }
    return read;
}

namespace
{
// What the fragment stage reads of the vertex stage's outputs: only these are passed on, since a software rasteriser
// sets up and interpolates every output for each triangle and pixel.
struct Varyings
{
    bool color[2] = {false, false};
    uint8_t coords = 0; // a bit per texture coordinate
    bool eyeDepth = false;
};

// ---- One stage worked out in floating point ----------------------------------------------------------------------
// Menus and the HUD mostly draw with one stage reading the rasterised colour, a texture and constants into the
// pixel. Their program works on the same 8-bit values in floating point, where every intermediate (at most
// 255 * 256 * 2 + 128) is a whole number held exactly, and a division by 256 and floor() are the processor's shift:
// the same pixels, without the conversions to and from integers and the integer multiplies the general program pays
// for on a software rasteriser.

// A colour input of the plain form, as a vec3 of whole numbers 0 to 255; empty where the form does not take it
// (registers, whose values may lie outside 0 to 255 and are masked as read).
std::string PlainColorArg(uint8_t arg, uint8_t kcsel)
{
    // The names from ColorArg serve here too, because the plain program declares tex and ras as
    // vec4 holding whole numbers. Konstants are ints in u_konst and need the vec3 conversion.
    switch (arg)
    {
    case GX_CC_TEXC:
    case GX_CC_TEXA:
    case GX_CC_RASC:
    case GX_CC_RASA:
        return ColorArg(arg);
    case GX_CC_ONE:
        return "vec3(255.0)";
    case GX_CC_HALF:
        return "vec3(128.0)";
    case GX_CC_ZERO:
        return "vec3(0.0)";
    case GX_CC_KONST:
        return "vec3(" + KonstColor(kcsel) + ")";
    default:
        return {};
    }
}

std::string PlainAlphaArg(uint8_t arg, uint8_t kasel)
{
    switch (arg)
    {
    case GX_CA_TEXA:
    case GX_CA_RASA:
        return AlphaArg(arg);
    case GX_CA_ZERO:
        return "0.0";
    case GX_CA_KONST:
        return "float(" + KonstAlpha(kasel) + ")";
    default:
        return {};
    }
}

// The result must go to prev, which is what becomes the pixel. The clamp flag is not looked at:
// with it off a value could reach -1024 to 1023, but the pixel is cut to 0 to 255 in either case
// and nothing reads the register in between.
bool PlainOp(const GXHostTevOp& op)
{
    return (op.op == GX_TEV_ADD || op.op == GX_TEV_SUB) && op.bias == GX_TB_ZERO && op.scale == GX_CS_SCALE_1 &&
           op.reg == GX_TEVPREV;
}

// One side of the stage: (d * 256 +- (a * (256 - c') + b * c') + 128) >> 8 with c' = c + (c >> 7), as whole
// numbers, leaving out what constant inputs make nothing of, then clamped to the pixel's 0 to 255 where it can leave
// them. c0 and c255: c is the constant 0 or 255 (c' 0 or 256), where the lerp is a or b alone, with nothing to round.
std::string PlainSide(const GXHostTevOp& op, const char* type, const std::string& a, const std::string& b,
                      const std::string& c, const std::string& d, bool c0, bool c255, bool aZero, bool dZero)
{
    const char* sign = op.op == GX_TEV_SUB ? "-" : "+";
    std::string v;
    if (c0 || c255)
    {
        // a * 256 or b * 256: whole, nothing to round.
        const std::string& x = c0 ? a : b;
        v = dZero ? (op.op == GX_TEV_SUB ? "-" + x : x) : Fmt("%s %s %s", d.c_str(), sign, x.c_str());
    }
    else
    {
        // For whole numbers from 0 to 255, step(128.0, c) is 1 exactly where c >> 7 is 1, so this
        // is c' without integers.
        const std::string cp = Fmt("(%s + step(128.0, %s))", c.c_str(), c.c_str());
        const std::string lerp = aZero ? Fmt("%s * %s", b.c_str(), cp.c_str())
                                       : Fmt("%s * (256.0 - %s) + %s * %s", a.c_str(), cp.c_str(), b.c_str(), cp.c_str());
        // floor rounds negative values down as the arithmetic shift does. With a 0, b 200, c 128
        // and d 100, c' is 129 and the lerp 25800: adding gives 51528 / 256, floored to 201;
        // subtracting gives -72 / 256, floored to -1, which the clamp makes 0.
        v = Fmt("floor((%s%s %s (%s) + 128.0) * (1.0 / 256.0))", dZero ? "" : d.c_str(), dZero ? "" : " * 256.0",
                sign, lerp.c_str());
        if (dZero && op.op == GX_TEV_ADD)
            v = Fmt("floor((%s + 128.0) * (1.0 / 256.0))", lerp.c_str());
    }
    // A lone lerp of 0 to 255 needs no clamp.
    if (dZero && op.op == GX_TEV_ADD)
        return v;
    return Fmt("clamp(%s, %s(0.0), %s(255.0))", v.c_str(), type, type);
}

// The plain program's fragment shader, or empty where the configuration is not of the plain form: one stage into
// the pixel, of the inputs above, added or taken away without bias or scale, no alpha test, fog or depth texture.
std::string PlainFragment(const GXHostShaderConfig& c, const std::string& inputs)
{
    // An empty result is the signal to GXHost_GenerateShaders to write the general program. One
    // input outside the plain form is enough for it, even one that the arithmetic would multiply
    // by zero.
    if (c.numStages != 1 || c.numIndStages != 0 || c.fogType != GX_FOG_NONE || c.zTexOp != GX_ZT_DISABLE)
        return {};
    const bool alwaysPasses = AlphaTestAlwaysPasses(c);
    const GXHostShaderConfig::Stage& s = c.stage[0];
    if (!alwaysPasses || s.indirect || !PlainOp(s.colorOp) || !PlainOp(s.alphaOp))
        return {};
    const uint8_t cin[4] = {s.colorIn.a, s.colorIn.b, s.colorIn.c, s.colorIn.d};
    const uint8_t ain[4] = {s.alphaIn.a, s.alphaIn.b, s.alphaIn.c, s.alphaIn.d};
    std::string ca[4], aa[4];
    for (int i = 0; i < 4; ++i)
    {
        ca[i] = PlainColorArg(cin[i], s.kcsel);
        aa[i] = PlainAlphaArg(ain[i], s.kasel);
        if (ca[i].empty() || aa[i].empty())
            return {};
    }
    std::string f = "#version 330 core\n" + inputs;
    f += "uniform sampler2D u_tex[8];\nuniform ivec4 u_konst[4];\nout vec4 fragColor;\n";
    f += "void main() {\n";
    const char* ras = s.channel == GX_COLOR0A0 || s.channel == GX_COLOR0 || s.channel == GX_ALPHA0   ? "v_color0"
                      : s.channel == GX_COLOR1A1 || s.channel == GX_COLOR1 || s.channel == GX_ALPHA1 ? "v_color1"
                                                                                                       : nullptr;
    f += ras ? Fmt("  vec4 ras = round(clamp(%s, 0.0, 1.0) * 255.0).%s;\n", ras, Swizzle(s.rasSwap).c_str())
             : "  vec4 ras = vec4(0.0);\n";
    if (s.texCoord != GX_TEXCOORD_NULL && s.texMap != GX_TEXMAP_NULL)
    {
        const GXHostShaderConfig::TexGen& g = c.texGen[s.texCoord];
        // The vertex shader writes 1 as the third component for these two types, and 1
        // interpolates to 1, so the division can go. A post matrix or a normalisation can change
        // that component, which brings the division back.
        const bool flat = !g.post && !g.normalize && (g.type == GX_TG_MTX2x4 || g.type == GX_TG_SRTG);
        const std::string uv =
            flat ? Fmt("v_tc%d.xy", s.texCoord) : Fmt("v_tc%d.xy / v_tc%d.z", s.texCoord, s.texCoord);
        f += Fmt("  vec4 tex = round(texture(u_tex[%d], %s) * 255.0).%s;\n", s.texMap, uv.c_str(),
                 Swizzle(s.texSwap).c_str());
    }
    else
        f += "  vec4 tex = vec4(255.0);\n";
    // Says where c is the constant 255, letting PlainSide return b without a lerp. Alpha has no
    // input for one, so there the konstant's full value is the sole way to get it.
    const bool kc255 = cin[2] == GX_CC_ONE || (cin[2] == GX_CC_KONST && s.kcsel == GX_TEV_KCSEL_1);
    const bool ka255 = ain[2] == GX_CA_KONST && s.kasel == GX_TEV_KASEL_1;
    f += Fmt("  vec3 rgb = %s;\n", PlainSide(s.colorOp, "vec3", ca[0], ca[1], ca[2], ca[3], cin[2] == GX_CC_ZERO, kc255,
                                             cin[0] == GX_CC_ZERO, cin[3] == GX_CC_ZERO)
                                       .c_str());
    f += Fmt("  float a = %s;\n", PlainSide(s.alphaOp, "float", aa[0], aa[1], aa[2], aa[3], ain[2] == GX_CA_ZERO,
                                            ka255, ain[0] == GX_CA_ZERO, ain[3] == GX_CA_ZERO)
                                      .c_str());
    f += c.alphaOne ? "  fragColor = vec4(rgb * (1.0 / 255.0), 1.0);\n}\n"
                    : "  fragColor = vec4(rgb, a) * (1.0 / 255.0);\n}\n";
    return f;
}

// The program of a stage whose colour is its texel: that texel alone, one fetch (the cheapest shader a software
// rasteriser runs).
std::string TexelFragment(const GXHostShaderConfig& c, const std::string& inputs)
{
    // Takes for granted a config that GXHost_ColourIsTexel accepts: a valid coordinate and map,
    // and red, green and blue in their own order, as no swizzle is applied. The alpha written is
    // the texel's own, not the stage's result, so the blend must not count on the stage's alpha.
    const GXHostShaderConfig::Stage& s = c.stage[0];
    const GXHostShaderConfig::TexGen& g = c.texGen[s.texCoord];
    const bool flat = !g.post && !g.normalize && (g.type == GX_TG_MTX2x4 || g.type == GX_TG_SRTG);
    const std::string uv = flat ? Fmt("v_tc%d.xy", s.texCoord) : Fmt("v_tc%d.xy / v_tc%d.z", s.texCoord, s.texCoord);
    return "#version 330 core\n" + inputs + "uniform sampler2D u_tex[8];\nout vec4 fragColor;\n" +
           Fmt("void main() {\n  fragColor = texture(u_tex[%d], %s);\n}\n", s.texMap, uv.c_str());
}

// A null coordinate lies above numTexGens and drops out by the comparison. Coordinates of the
// indirect stages are added apart, since no colour stage need name them.
Varyings ReadVaryings(const GXHostShaderConfig& c)
{
    Varyings r;
    for (int i = 0; i < c.numStages; ++i)
    {
        const GXHostShaderConfig::Stage& s = c.stage[i];
        if (s.channel == GX_COLOR0A0 || s.channel == GX_COLOR0 || s.channel == GX_ALPHA0)
            r.color[0] = true;
        else if (s.channel == GX_COLOR1A1 || s.channel == GX_COLOR1 || s.channel == GX_ALPHA1)
            r.color[1] = true;
        if (s.texCoord < c.numTexGens)
            r.coords |= static_cast<uint8_t>(1u << s.texCoord);
    }
    for (int k = 0; k < c.numIndStages; ++k)
        r.coords |= static_cast<uint8_t>(1u << c.indCoord[k]);
    r.eyeDepth = c.fogType != GX_FOG_NONE;
    return r;
}
} // namespace

// The vertex source is built in full first, because all three fragment forms share it. Both sides
// take their declarations from the one string in passed, so what the vertex stage writes and the
// fragment stage reads always match by name and type.
GXHostShaderSource GXHost_GenerateShaders(const GXHostShaderConfig& c)
{
    const Varyings varyings = ReadVaryings(c);
    std::string passed; // the outputs' declarations, without their qualifier
    for (int i = 0; i < 2; ++i)
        if (varyings.color[i])
            passed += Fmt(" vec4 v_color%d;\n", i);
    for (int i = 0; i < GXH_MAX_TEXGENS; ++i)
        if (varyings.coords & (1u << i))
            passed += Fmt(" vec3 v_tc%d;\n", i);
    if (varyings.eyeDepth)
        passed += " float v_eyeDepth;\n";
    // With w 1 at every vertex, interpolating by w divides by one at every pixel: a software rasteriser would still
    // pay a reciprocal and a multiply per output component for it.
    const std::string interpolation = c.wIsOne ? "noperspective " : "";
    // Puts the qualifiers before each declaration in passed, whose lines start with a space for
    // that purpose. With wIsOne set, " vec4 v_color0;" becomes "noperspective out vec4 v_color0;"
    // in the vertex shader, and the same with "in" in the fragment shader.
    auto declare = [&](const char* qualifier)
    {
        std::string out;
        for (size_t at = 0; at < passed.size();)
        {
            const size_t end = passed.find('\n', at) + 1;
            out += interpolation + qualifier + passed.substr(at, end - at);
            at = end;
        }
        return out;
    };

    GXHostShaderSource out;

    // ---- vertex ----
    std::string& v = out.vertex;
    v += "#version 330 core\n";
    // Only the attributes read: a draw's vertices carry nothing else.
    const uint16_t read = GXHost_ReadAttributes(c);
    v += "layout(location = 0) in vec3 a_pos;\n";
    if (read & (1u << GXH_ATTR_NRM))
        v += "layout(location = 1) in vec3 a_nrm;\n";
    for (int i = 0; i < 2; ++i)
        if (read & (1u << (GXH_ATTR_CLR0 + i)))
            v += Fmt("layout(location = %d) in vec4 a_clr%d;\n", GXH_ATTR_CLR0 + i, i);
    for (int i = 0; i < 8; ++i)
        if (read & (1u << (GXH_ATTR_TEX0 + i)))
            v += Fmt("layout(location = %d) in vec2 a_tex%d;\n", GXH_ATTR_TEX0 + i, i);
    v += "uniform mat4 u_posMtx;\nuniform mat3 u_nrmMtx;\nuniform mat4 u_proj;\n";
    v += "uniform vec4 u_viewport;\nuniform vec2 u_depthRange;\nuniform vec2 u_efbSize;\n";
    v += "uniform mat4 u_texMtx[8];\nuniform mat4 u_postMtx[8];\n";
    v += "uniform vec3 u_lightPos[8];\nuniform vec3 u_lightDir[8];\nuniform vec4 u_lightCol[8];\n";
    v += "uniform vec3 u_lightA[8];\nuniform vec3 u_lightK[8];\n";
    v += "uniform vec4 u_ambColor[2];\nuniform vec4 u_matColor[2];\n";
    v += declare("out");
    // attnFn 1 divides a quadratic in the light's angle by one in its distance; 0 uses the cosine
    // between normal and light direction in both; other values leave 1. A divisor of zero or less
    // gives no light instead of a division by zero, and a light exactly at the vertex gets the
    // direction (0, 0, 1). With diffFn 1 the term may be negative and darken the sum.
    v += "float LightTerm(int i, vec3 pos, vec3 n, int diffFn, int attnFn) {\n"
         "  vec3 l = u_lightPos[i] - pos; float d = length(l); l = d > 0.0 ? l / d : vec3(0.0, 0.0, 1.0);\n"
         "  float nl = dot(n, l);\n"
         "  float diff = diffFn == 0 ? 1.0 : (diffFn == 1 ? nl : max(nl, 0.0));\n"
         "  float att = 1.0;\n"
         "  if (attnFn == 1) {\n"
         "    float cs = dot(-l, u_lightDir[i]);\n"
         "    float a = max(u_lightA[i].x + u_lightA[i].y * cs + u_lightA[i].z * cs * cs, 0.0);\n"
         "    float k = u_lightK[i].x + u_lightK[i].y * d + u_lightK[i].z * d * d;\n"
         "    att = k > 0.0 ? a / k : 0.0;\n"
         "  } else if (attnFn == 0) {\n"
         "    float cs = nl > 0.0 ? max(dot(n, u_lightDir[i]), 0.0) : 0.0;\n"
         "    float a = max(u_lightA[i].x + u_lightA[i].y * cs + u_lightA[i].z * cs * cs, 0.0);\n"
         "    float k = u_lightK[i].x + u_lightK[i].y * cs + u_lightK[i].z * cs * cs;\n"
         "    att = k > 0.0 ? a / k : 0.0;\n"
         "  }\n"
         "  return diff * att;\n}\n";
    v += "void main() {\n";
    v += "  vec4 eye = u_posMtx * vec4(a_pos, 1.0);\n";
    if (read & (1u << GXH_ATTR_NRM))
        v += "  vec3 n = normalize(u_nrmMtx * a_nrm + vec3(0.0, 0.0, 1e-20));\n";
    v += "  vec4 clip = u_proj * eye;\n";
    if (varyings.eyeDepth)
        v += "  v_eyeDepth = -eye.z;\n";
    // Viewport in frame-buffer pixels (rows from the top), then into the whole buffer's normalised space.
    v += "  float w = clip.w;\n";
    // The -0.5 turns y over, so that row 0 is the top. In a 640 by 480 viewport filling the
    // buffer, the clip centre lands at (320, 240) and a y of +1 at row 0.
    v += "  vec2 win = u_viewport.xy + (clip.xy / w * vec2(0.5, -0.5) + 0.5) * u_viewport.zw;\n";
    // Maps z / w from -1 to 0 onto the near to far depth range, not the -1 to 1 that OpenGL uses
    // itself.
    v += "  float depth = u_depthRange.x + (u_depthRange.y - u_depthRange.x) * (clip.z / w + 1.0);\n";
    // The position is multiplied by w again so that OpenGL's own division by w brings back the
    // values just computed, while perspective interpolation still gets the true w. Row 0 becomes y
    // -1, OpenGL's lowest row, which is how the buffer comes to hold its rows from the top.
    v += "  gl_Position = vec4((win / u_efbSize * 2.0 - 1.0) * w, (2.0 * depth - 1.0) * w, w);\n";
    v += "  vec4 chan[4];\n";
    for (int i = 0; i < 4; ++i)
    {
        const int colourIndex = i & 1;
        const bool alpha = i >= 2;
        if (colourIndex >= c.numChans)
        {
            v += Fmt("  chan[%d] = vec4(0.0);\n", i);
            continue;
        }
        const GXHostShaderConfig::Chan& ch = c.chan[i];
        const char* vtx = colourIndex == 0 ? "a_clr0" : "a_clr1";
        // The pointer taken from the inner Fmt is good until the end of this statement. Kept in a
        // variable for a later line, it would point to a destroyed string.
        v += Fmt("  { vec4 mat = %s;\n", ch.matSrc == GX_SRC_VTX ? vtx : Fmt("u_matColor[%d]", colourIndex).c_str());
        if (ch.enable)
        {
            v +=
                Fmt("    vec4 lit = %s;\n", ch.ambSrc == GX_SRC_VTX ? vtx : Fmt("u_ambColor[%d]", colourIndex).c_str());
            for (int l = 0; l < 8; ++l)
                if (ch.lightMask & (1u << l))
                    v += Fmt("    lit += LightTerm(%d, eye.xyz, n, %d, %d) * u_lightCol[%d];\n", l, ch.diffFn,
                             ch.attnFn, l);
            v += Fmt("    chan[%d] = mat * clamp(lit, 0.0, 1.0); }\n", i);
        }
        else
            v += Fmt("    chan[%d] = mat; }\n", i);
        (void)alpha;
    }
    // Joins the halves: rgb from the colour entry i and alpha from entry i + 2, which may have
    // been lit by different lights and sources.
    for (int i = 0; i < 2; ++i)
        if (varyings.color[i])
            v += Fmt("  v_color%d = vec4(chan[%d].rgb, chan[%d].a);\n", i, i, i + 2);
    v += "  vec3 tc[8];\n";
    // All eight elements are given a value, used or not, so that a later read of tc is defined
    // even where no coordinate was generated.
    for (int i = 0; i < 8; ++i)
    {
        if (i >= c.numTexGens)
        {
            v += Fmt("  tc[%d] = vec3(0.0, 0.0, 1.0);\n", i);
            continue;
        }
        const GXHostShaderConfig::TexGen& g = c.texGen[i];
        std::string src;
        if (g.src == GX_TG_POS)
            src = "vec4(a_pos, 1.0)";
        else if (g.src == GX_TG_NRM)
            src = "vec4(a_nrm, 1.0)";
        else if (g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7)
            src = Fmt("vec4(a_tex%d, 1.0, 1.0)", g.src - GX_TG_TEX0);
        else
            src = "vec4(0.0, 0.0, 1.0, 1.0)";
        std::string t;
        // The 3 x 4 form keeps its third component for the fragment shader to divide by; the 2 x 4
        // form sets it to 1. A coordinate built from another must name a lower index, since tc is
        // filled in order and a later element would not be set yet.
        if (g.type == GX_TG_MTX3x4)
            t = Fmt("(u_texMtx[%d] * %s).xyz", i, src.c_str());
        else if (g.type == GX_TG_MTX2x4)
            t = Fmt("vec3((u_texMtx[%d] * %s).xy, 1.0)", i, src.c_str());
        else if (g.type == GX_TG_SRTG)
            t = "vec3(chan[0].rg, 1.0)";
        else if (g.src >= GX_TG_TEXCOORD0 && static_cast<int>(g.src - GX_TG_TEXCOORD0) < i)
            // Bump coordinates follow the coordinate they read; the emboss offset is left out.
            t = Fmt("tc[%d]", g.src - GX_TG_TEXCOORD0);
        else
            t = "vec3(0.0, 0.0, 1.0)";
        v += Fmt("  { vec3 t = %s;\n", t.c_str());
        // The order matters: normalising comes before the post matrix, so that the matrix works on
        // a unit vector and its scale and offset survive.
        if (g.normalize)
            v += "    t = normalize(t);\n";
        if (g.post)
            v += Fmt("    t = (u_postMtx[%d] * vec4(t, 1.0)).xyz;\n", i);
        v += Fmt("    tc[%d] = t; }\n", i);
    }
    for (int i = 0; i < GXH_MAX_TEXGENS; ++i)
        if (varyings.coords & (1u << i))
            v += Fmt("  v_tc%d = tc[%d];\n", i, i);
    v += "}\n";

    // ---- fragment ----
    std::string& f = out.fragment;
    // texelOnly is taken on the caller's word and is not checked against the config here. Without
    // it the plain form is tried, and only when that comes back empty does the general program
    // follow.
    f = c.texelOnly ? TexelFragment(c, declare("in")) : PlainFragment(c, declare("in"));
    if (!f.empty())
        return out;
    f += "#version 330 core\n";
    f += declare("in");
    f += "uniform sampler2D u_tex[8];\nuniform vec2 u_texSize[8];\n";
    f += "uniform ivec4 u_konst[4];\nuniform ivec4 u_tevInit[4];\nuniform ivec2 u_alphaRef;\n";
    f += "uniform vec3 u_indMtx[6];\nuniform float u_indScale[3];\nuniform vec2 u_indCoordScale[4];\n";
    f += "uniform vec2 u_fogRange;\nuniform vec3 u_fogColor;\nuniform int u_zBias;\n";
    f += "out vec4 fragColor;\n";
    f += "ivec4 Fetch(int map, vec2 uv) {\n"
         "  vec4 t;\n";
    // The map is chosen by a chain of tests because GLSL 3.30 allows an array of samplers to be
    // indexed by constant expressions only, and map is a function parameter.
    for (int m = 0; m < 8; ++m)
        f += Fmt("  %sif (map == %d) t = texture(u_tex[%d], uv);\n", m ? "else " : "", m, m);
    // Every texture holds 8-bit normalised texels: what it gives lies in 0 to 1 already.
    f += "  else t = vec4(1.0);\n"
         "  return ivec4(round(t * 255.0));\n}\n";
    f += "void main() {\n";
    // The order of u_tevInit is the one RegIndex uses: prev, reg0, reg1, reg2.
    f += "  ivec4 prev = u_tevInit[0];\n  ivec4 reg0 = u_tevInit[1];\n  ivec4 reg1 = u_tevInit[2];\n"
         "  ivec4 reg2 = u_tevInit[3];\n";
    // tex and indPrev are declared outside the stage blocks because they carry over: a stage that
    // samples nothing sees the last texel fetched, or 255 throughout if there was none, and an
    // indirect stage may add the offset of the one before.
    f += "  ivec4 tex = ivec4(255);\n  ivec2 indPrev = ivec2(0);\n";
    // Indirect textures are read once, ahead of the stages, so several stages can use the same
    // sample without fetching it again.
    for (int k = 0; k < c.numIndStages; ++k)
    {
        f += Fmt("  vec3 indTc%d = v_tc%d;\n", k, c.indCoord[k]);
        f += Fmt("  ivec4 ind%d = Fetch(%d, indTc%d.xy / indTc%d.z * u_indCoordScale[%d]);\n", k, c.indMap[k], k, k, k);
    }
    // What the registers can hold: anything a register holds at first, then what the stages write.
    Range regs[4][2];
    for (auto& reg : regs)
        reg[0] = reg[1] = kAnyRegister;
    for (int i = 0; i < c.numStages; ++i)
    {
        const GXHostShaderConfig::Stage& s = c.stage[i];
        f += Fmt("  // stage %d\n  {\n", i);
        // rasterised colour
        const char* ras = "ivec4(0)";
        if (s.channel == GX_COLOR0A0 || s.channel == GX_COLOR0 || s.channel == GX_ALPHA0)
            ras = "ivec4(round(clamp(v_color0, 0.0, 1.0) * 255.0))";
        else if (s.channel == GX_COLOR1A1 || s.channel == GX_COLOR1 || s.channel == GX_ALPHA1)
            ras = "ivec4(round(clamp(v_color1, 0.0, 1.0) * 255.0))";
        f += Fmt("    ivec4 ras = (%s).%s;\n", ras, Swizzle(s.rasSwap).c_str());
        if (s.texCoord != GX_TEXCOORD_NULL)
        {
            // A 2 x 4 matrix and the colour coordinates leave the third coordinate 1: no division.
            const GXHostShaderConfig::TexGen& g = c.texGen[s.texCoord];
            const bool flat = s.texCoord < c.numTexGens && !g.post && !g.normalize &&
                              (g.type == GX_TG_MTX2x4 || g.type == GX_TG_SRTG);
            if (flat)
                f += Fmt("    vec2 uv = v_tc%d.xy;\n", s.texCoord);
            else
                f += Fmt("    vec2 uv = v_tc%d.xy / v_tc%d.z;\n", s.texCoord, s.texCoord);
            if (s.indirect)
            {
                const int map = s.texMap != GX_TEXMAP_NULL ? s.texMap : 0;
                const GXHostIndirect& in = s.ind;
                // The offset's three components come from the texel's alpha, blue and green, in
                // that order; red is not used.
                f += Fmt("    ivec3 stu = ind%d.abg;\n", in.indStage);
                // Indexed by the indirect format: entries 1, 2 and 3 leave masks of 31, 15 and 7,
                // the low 5, 4 or 3 bits of each component.
                static const int kShift[4] = {0, 3, 4, 5};
                if (in.format != GX_ITF_8)
                    f += Fmt("    stu = stu & %d;\n", (0xFF >> kShift[in.format & 3]));
                // Bits 1, 2 and 4 of the bias setting pick x, y and z. An 8-bit sample is centred
                // on zero, so 200 becomes 72; the narrower formats have 1 added instead.
                const int biasValue = in.format == GX_ITF_8 ? -128 : 1;
                if (in.bias & 1)
                    f += Fmt("    stu.x += %d;\n", biasValue);
                if (in.bias & 2)
                    f += Fmt("    stu.y += %d;\n", biasValue);
                if (in.bias & 4)
                    f += Fmt("    stu.z += %d;\n", biasValue);
                // Indirect offsets are in texels, so uv is scaled up by the texture's size here
                // and divided by it again once the offset is added.
                f += Fmt("    vec2 size = u_texSize[%d];\n", map);
                f += "    vec2 texel = uv * size;\n";
                // Indexed by the wrap setting. The first and last entries are not read, as off and
                // zero are handled apart. A wrap of 64 turns texel 150 into 22, and it applies to
                // the coordinate before the offset is added.
                static const float kWrap[7] = {0, 256, 128, 64, 32, 16, 0};
                if (in.wrapS != GX_ITW_OFF && in.wrapS <= GX_ITW_0)
                    f += in.wrapS == GX_ITW_0 ? "    texel.x = 0.0;\n"
                                              : Fmt("    texel.x = mod(texel.x, %.1f);\n", kWrap[in.wrapS]);
                if (in.wrapT != GX_ITW_OFF && in.wrapT <= GX_ITW_0)
                    f += in.wrapT == GX_ITW_0 ? "    texel.y = 0.0;\n"
                                              : Fmt("    texel.y = mod(texel.y, %.1f);\n", kWrap[in.wrapT]);
                if (in.matrix >= GX_ITM_0 && in.matrix <= GX_ITM_2)
                {
                    // Each indirect matrix takes two rows of u_indMtx and one scale: matrix 1
                    // reads rows 2 and 3 and scale 1.
                    const int m = in.matrix - GX_ITM_0;
                    f += Fmt("    vec2 offset = vec2(dot(u_indMtx[%d], vec3(stu)), dot(u_indMtx[%d], vec3(stu))) * "
                             "u_indScale[%d];\n",
                             2 * m, 2 * m + 1, m);
                }
                else
                    f += "    vec2 offset = vec2(0.0);\n";
                // indPrev is written after this addition, so a run of stages with addPrev set
                // accumulates their offsets. What is carried on is cut to whole texels, while this
                // stage's own uv keeps the fraction.
                if (in.addPrev)
                    f += "    offset += vec2(indPrev);\n";
                f += "    indPrev = ivec2(offset);\n";
                f += "    uv = (texel + offset) / size;\n";
            }
            if (s.texMap != GX_TEXMAP_NULL)
                f += Fmt("    tex = Fetch(%d, uv).%s;\n", s.texMap, Swizzle(s.texSwap).c_str());
        }
        f += Fmt("    ivec4 konst = ivec4(%s, %s);\n", KonstColor(s.kcsel).c_str(), KonstAlpha(s.kasel).c_str());
        // These ranges describe the registers as the stage finds them. They must be read before
        // regs is updated at the end of the stage, as a stage may write a register it also reads.
        const Range ca = ColorArgRange(s.colorIn.a, regs), cb = ColorArgRange(s.colorIn.b, regs);
        const Range cc = ColorArgRange(s.colorIn.c, regs), cd = ColorArgRange(s.colorIn.d, regs);
        f += Fmt("    ivec3 CA = %s;\n    ivec3 CB = %s;\n", Masked(ColorArg(s.colorIn.a), ca).c_str(),
                 Masked(ColorArg(s.colorIn.b), cb).c_str());
        // D alone goes in unmasked: it keeps its full signed value, so a sum can build on a
        // negative or large result of an earlier stage. CA and CB have names of their own since
        // the alpha side declares new A and B but its comparisons still need the colour inputs.
        f += Fmt("    { ivec3 A = CA; ivec3 B = CB; ivec3 C = %s; ivec3 D = %s;\n",
                 Masked(ColorArg(s.colorIn.c), cc).c_str(), ColorArg(s.colorIn.d));
        f += Fmt("      ivec3 colorOut;\n");
        Range colorOut, alphaOut;
        f += StageMath(s.colorOp, false, "colorOut", MaskedRange(ca), MaskedRange(cb), MaskedRange(cc), cd, &colorOut);
        const Range aa = AlphaArgRange(s.alphaIn.a, regs), ab = AlphaArgRange(s.alphaIn.b, regs);
        const Range ac = AlphaArgRange(s.alphaIn.c, regs), ad = AlphaArgRange(s.alphaIn.d, regs);
        f += Fmt("    { int A = %s; int B = %s; int C = %s; int D = %s;\n", Masked(AlphaArg(s.alphaIn.a), aa).c_str(),
                 Masked(AlphaArg(s.alphaIn.b), ab).c_str(), Masked(AlphaArg(s.alphaIn.c), ac).c_str(),
                 AlphaArg(s.alphaIn.d));
        f += "      int alphaOut;\n";
        f += StageMath(s.alphaOp, true, "alphaOut", MaskedRange(aa), MaskedRange(ab), MaskedRange(ac), ad, &alphaOut);
        // Both results wait in colorOut and alphaOut until the two sides are computed, so each
        // side sees the registers as they were before the stage.
        f += Fmt("      %s.rgb = colorOut;\n", RegName(s.colorOp.reg));
        // The two closing braces end the alpha block and the colour block around it; printf takes
        // them as they stand, with no escaping.
        f += Fmt("      %s.a = alphaOut; }}\n", RegName(s.alphaOp.reg));
        f += "  }\n";
        // Later stages depend on this record to leave out masks. Colour and alpha may go to
        // different registers, so each half is entered by itself.
        regs[RegIndex(s.colorOp.reg)][0] = colorOut;
        regs[RegIndex(s.alphaOp.reg)][1] = alphaOut;
    }
    // The clamp goes only if both the colour and the alpha of prev are known to lie in 0 to 255. A
    // program whose last stage writes another register may still have prev at its starting range,
    // and then it stays.
    if (Within(regs[0][0], 0, 255) && Within(regs[0][1], 0, 255))
        f += "  ivec4 pixel = prev;\n";
    else
        f += "  ivec4 pixel = clamp(prev, ivec4(0), ivec4(255));\n";
    // alpha compare
    const bool alwaysPasses = AlphaTestAlwaysPasses(c);
    if (!alwaysPasses)
    {
        // The test works on the clamped whole-number alpha, so an equality is exact. It comes
        // ahead of fog, which changes colour and leaves alpha alone.
        f += "  { int a = pixel.a; int r = u_alphaRef.x;\n";
        f += Fmt("    bool t0 = %s;\n", CompareExpr(c.alphaComp0));
        f += "    r = u_alphaRef.y;\n";
        f += Fmt("    bool t1 = %s;\n", CompareExpr(c.alphaComp1));
        switch (c.alphaOp)
        {
        case GX_AOP_OR:
            f += "    bool pass = t0 || t1;\n";
            break;
        case GX_AOP_XOR:
            f += "    bool pass = t0 != t1;\n";
            break;
        case GX_AOP_XNOR:
            f += "    bool pass = t0 == t1;\n";
            break;
        default:
            f += "    bool pass = t0 && t1;\n";
            break;
        }
        f += "    if (!pass) discard; }\n";
    }
    // depth texture: the last stage's texel is a depth value added to (or replacing) the pixel's depth
    if (c.zTexOp != GX_ZT_DISABLE)
    {
        const double scale = c.zTexBytes == 1 ? 1.0 : c.zTexBytes == 2 ? 256.0 : 65536.0;
        f += Fmt("  { float z = float(tex.r) * %.1f + float(u_zBias);\n", scale);
        // 16777215 is the largest 24-bit value; it turns the window depth of 0 to 1 into the units
        // of z and back again on the next line.
        if (c.zTexOp == GX_ZT_ADD)
            f += "    z += gl_FragCoord.z * 16777215.0;\n";
        f += "    gl_FragDepth = clamp(z, 0.0, 16777215.0) / 16777215.0; }\n";
    }
    if (c.fogType != GX_FOG_NONE)
    {
        // A ramp from 0 at the start distance to 1 at the end; the 1e-6 keeps equal distances from
        // dividing by zero. The curves below bend it: at 0.25, case 4 gives 0.75, case 5 about
        // 0.29, case 6 about 0.016 and case 7 about 0.044. Other types use the ramp as it is.
        f += "  { float fz = clamp((v_eyeDepth - u_fogRange.x) / max(u_fogRange.y - u_fogRange.x, 1e-6), 0.0, 1.0);\n";
        switch (c.fogType & 7)
        {
        case 4:
            f += "    fz = 1.0 - exp2(-8.0 * fz);\n";
            break;
        case 5:
            f += "    fz = 1.0 - exp2(-8.0 * fz * fz);\n";
            break;
        case 6:
            f += "    fz = exp2(-8.0 * (1.0 - fz));\n";
            break;
        case 7:
            f += "    fz = exp2(-8.0 * (1.0 - fz) * (1.0 - fz));\n";
            break;
        default:
            break;
        }
        f += "    pixel.rgb = ivec3(round(mix(vec3(pixel.rgb), u_fogColor * 255.0, fz))); }\n";
    }
    f += c.alphaOne ? "  fragColor = vec4(vec3(pixel.rgb) / 255.0, 1.0);\n}\n"
                    : "  fragColor = vec4(pixel) / 255.0;\n}\n";
    return out;
}

namespace
{
// The range of a konstant alpha selection.
Range KonstAlphaRange(uint8_t sel, const GXColor kColor[4])
{
    // Mirrors KonstAlpha, but with the konstants' values at hand it returns a number, as a range
    // whose ends are equal. A change to the selections in one must be made in the other.
    if (sel <= GX_TEV_KASEL_1_8)
    {
        const int v = (8 - sel) * 32 - (sel == 0 ? 1 : 0);
        return {v, v};
    }
    if (sel >= GX_TEV_KASEL_K0_R && sel <= GX_TEV_KASEL_K3_A)
    {
        const GXColor& k = kColor[sel & 3];
        const uint8_t components[4] = {k.r, k.g, k.b, k.a};
        const int v = components[(sel - GX_TEV_KASEL_K0_R) / 4];
        return {v, v};
    }
    return {0, 0};
}
} // namespace

// Follows the alpha side of the stages with ranges in place of values, using the same arithmetic
// as the generator. A texel alpha of 0 to 255 multiplied by a konstant of 128 gives 0 to (255 *
// 129 + 128) >> 8, that is 0 to 128. The alpha test and alphaOne are not taken into account.
GXHostRange GXHost_PixelAlphaRange(const GXHostShaderConfig& c, const GXHostValueRanges& v)
{
    // Alpha of prev, reg0, reg1, reg2, as the stages go.
    Range regs[4];
    // Here the registers' starting values are known, so the ranges begin as single values and not
    // as the full register range the generator has to assume.
    for (int i = 0; i < 4; ++i)
        regs[i] = {v.tevReg[i].a, v.tevReg[i].a};
    Range tex = {255, 255}; // until a stage samples a texture
    for (int i = 0; i < c.numStages; ++i)
    {
        const GXHostShaderConfig::Stage& s = c.stage[i];
        Range ras = {0, 0};
        // The fourth entry of the swap table says which component feeds alpha, so that component's
        // range is the one to take. A channel that is neither 0 nor 1 gives 0, as in the shader.
        if (s.channel == GX_COLOR0A0 || s.channel == GX_COLOR0 || s.channel == GX_ALPHA0)
            ras = {v.ras[0][s.rasSwap[3] & 3].lo, v.ras[0][s.rasSwap[3] & 3].hi};
        else if (s.channel == GX_COLOR1A1 || s.channel == GX_COLOR1 || s.channel == GX_ALPHA1)
            ras = {v.ras[1][s.rasSwap[3] & 3].lo, v.ras[1][s.rasSwap[3] & 3].hi};
        // The same condition under which the general program samples a texture. A stage that fails
        // it leaves tex as the earlier stage set it, so the range carries over just as the texel
        // does.
        if (s.texCoord != GX_TEXCOORD_NULL && s.texMap != GX_TEXMAP_NULL)
        {
            const GXHostRange& t = v.tex[s.texMap & (GXH_MAX_TEXMAPS - 1)][s.texSwap[3] & 3];
            tex = {t.lo, t.hi};
        }
        auto input = [&](uint8_t arg) -> Range
        {
            switch (arg)
            {
            case GX_CA_APREV:
                return regs[0];
            case GX_CA_A0:
                return regs[1];
            case GX_CA_A1:
                return regs[2];
            case GX_CA_A2:
                return regs[3];
            case GX_CA_TEXA:
                return tex;
            case GX_CA_RASA:
                return ras;
            case GX_CA_KONST:
                return KonstAlphaRange(s.kasel, v.kColor);
            default:
                return {0, 0};
            }
        };
        // The first three inputs are narrowed to a byte and d is not, as in the shader. A
        // comparison widens the range to cover both outcomes, whatever the colours are, so no
        // colour range is needed.
        const Range r = StageValueRange(s.alphaOp, MaskedRange(input(s.alphaIn.a)), MaskedRange(input(s.alphaIn.b)),
                                        MaskedRange(input(s.alphaIn.c)), input(s.alphaIn.d));
        regs[RegIndex(s.alphaOp.reg)] = ClampedRange(s.alphaOp, r);
    }
    return {static_cast<int16_t>(std::clamp(regs[0].lo, 0, 255)), static_cast<int16_t>(std::clamp(regs[0].hi, 0, 255))};
}

// Tells whether the stage's colour equals the texel's for all pixels of the draw, given the ranges
// in v. False means merely that it could not be shown, and the draw then needs its full program; a
// wrong true would change the picture under texelOnly.
bool GXHost_ColourIsTexel(const GXHostShaderConfig& config, const GXHostValueRanges& v)
{
    if (config.numStages != 1 || config.numIndStages != 0 || config.fogType != GX_FOG_NONE ||
        config.zTexOp != GX_ZT_DISABLE || !AlphaTestAlwaysPasses(config))
        return false;
    const GXHostShaderConfig::Stage& s = config.stage[0];
    // The first three swap entries must be in plain order, because TexelFragment writes the texel
    // as fetched. The fourth is left free, as this question is about colour alone.
    if (s.indirect || s.texCoord >= config.numTexGens || s.texMap >= GXH_MAX_TEXMAPS || s.texSwap[0] != 0 ||
        s.texSwap[1] != 1 || s.texSwap[2] != 2)
        return false;
    const GXHostTevOp& op = s.colorOp;
    // The op's clamp is not tested: a texel lies in 0 to 255 and passes through either clamp
    // unchanged.
    if (op.op != GX_TEV_ADD || op.bias != GX_TB_ZERO || op.scale != GX_CS_SCALE_1 || op.reg != GX_TEVPREV)
        return false;
    // An input's value where it is 0 or 255 in every channel for every pixel; -1 otherwise.
    auto value = [&](uint8_t arg) -> int
    {
        if (arg == GX_CC_ZERO)
            return 0;
        if (arg == GX_CC_ONE || (arg == GX_CC_KONST && s.kcsel == GX_TEV_KCSEL_1))
            return 255;
        if (arg != GX_CC_RASC && arg != GX_CC_RASA)
            return -1;
        // The alpha-only channel selections are not taken here, and the input then counts as
        // unknown.
        const int chan = s.channel == GX_COLOR0A0 || s.channel == GX_COLOR0   ? 0
                         : s.channel == GX_COLOR1A1 || s.channel == GX_COLOR1 ? 1
                                                                              : -1;
        if (chan < 0)
            return -1;
        int found = -1;
        for (int i = 0; i < 3; ++i)
        {
            // An alpha read as a colour uses the fourth swap entry for all three components; a
            // colour uses one entry each. Vertices that are all white give 255 to 255 three times
            // and so 255, while white red and green with black blue give -1.
            const GXHostRange& r = v.ras[chan][s.rasSwap[arg == GX_CC_RASA ? 3 : i] & 3];
            if (r.lo != r.hi || (r.lo != 0 && r.lo != 255) || (found >= 0 && r.lo != found))
                return -1;
            found = r.lo;
        }
        return found;
    };
    const uint8_t a = s.colorIn.a, b = s.colorIn.b, c = s.colorIn.c, d = s.colorIn.d;
    const int va = value(a), vb = value(b), vc = value(c);
    // lerp(a, b, c) = (a * (256 - c') + b * c' + 128) >> 8 with c' = c + (c >> 7): a where c is 0, b where c is 255
    // (c' 256), and c itself where a is 0 and b 255 (255 * c' + 128 lies between 256 c and 256 c + 255 for every c:
    // the modulation of a texel by white).
    const bool lerpIsTexel = (vc == 0 && a == GX_CC_TEXC) || (vc == 255 && b == GX_CC_TEXC) ||
                             (va == 0 && vb == 255 && c == GX_CC_TEXC);
    // With the lerp zero the stage gives (256 * d + 128) >> 8, which is d itself, so a texel in d
    // comes through unchanged. In the other case d must be 0, or it would be added to the texel
    // the lerp yields.
    const bool lerpIsZero = (vc == 0 && va == 0) || (vc == 255 && vb == 0) || (va == 0 && vb == 0);
    return (lerpIsTexel && value(d) == 0) || (lerpIsZero && d == GX_CC_TEXC);
}
