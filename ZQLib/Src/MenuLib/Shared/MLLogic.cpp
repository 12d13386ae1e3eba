/*
 * Turns the operator at the start of a layout's text into a tLogic value and moves the caller's
 * pointer past it, so that the operand is next to be read. Text with no known operator gives
 * LOGIC_NORMAL and leaves the pointer where it was.
 */
#include "MenuLib/MLLogic.h"

#include <strings.h>

tLogic MLLogic_Parse(const char** ppText)
{
    if (ppText == nullptr || *ppText == nullptr)
        return LOGIC_EQ;
    const char* p = *ppText;
    // "true" and "false" are left in the text: the caller compares the word itself.
    if (strncasecmp(p, "true", 4) == 0)
        return LOGIC_EQ;
    // Only four letters are compared, in either case, so a longer word with this beginning matches
    // too.
    if (strncasecmp(p, "fals", 4) == 0)
        return LOGIC_NE;
    tLogic logic = LOGIC_NORMAL;
    int length = 0;
    // Where an operator has a longer form, p[1] decides before the short form is taken: "(=5"
    // gives LOGIC_LE and "(5" gives LOGIC_LT, and both leave "5".
    switch (p[0])
    {
    case '*':
        logic = LOGIC_TRUE, length = 1;
        break;
    case '#':
        logic = LOGIC_AND, length = 1;
        break;
    case '!':
        switch (p[1])
        {
        case '=':
            logic = LOGIC_NE, length = 2;
            break;
        case '#':
            logic = LOGIC_NAND, length = 2;
            break;
        case '^':
            logic = LOGIC_NEQROW, length = 2;
            break;
        case '~':
            logic = LOGIC_NSHIFT, length = 2;
            break;
        default:
            logic = LOGIC_NOT, length = 1;
            break;
        }
        break;
    case '(': // the layouts' less-than sign
        if (p[1] == '=')
            logic = LOGIC_LE, length = 2;
        else if (p[1] == '>')
            logic = LOGIC_NE, length = 2;
        else
            logic = LOGIC_LT, length = 1;
        break;
    case '|':
        logic = LOGIC_OR, length = 1;
        break;
    case '>':
        if (p[1] == '=')
            logic = LOGIC_GE, length = 2;
        else
            logic = LOGIC_GT, length = 1;
        break;
    case '=':
        if (p[1] == '^')
            logic = LOGIC_EQROW, length = 2;
        else if (p[1] == '=')
            logic = LOGIC_EQ, length = 2;
        else
            logic = LOGIC_EQ, length = 1;
        break;
    case '~':
        logic = LOGIC_SHIFT, length = 1;
        break;
    default:
        break;
    }
    *ppText = p + length;
    return logic;
}
