// The operators of a control's data-bound conditions (Visible, Checked, Disabled). A condition is a variable, an
// operator read from the front of the layout's text and the control's select parameter as the value compared with.
#pragma once

#include <cstdint>

enum tLogic : int32_t
{
    LOGIC_NORMAL = 0,
    LOGIC_NOT = 1,
    LOGIC_LT = 2,
    LOGIC_LE = 3,
    LOGIC_GT = 4,
    LOGIC_GE = 5,
    LOGIC_EQ = 6,
    LOGIC_NE = 7,
    LOGIC_AND = 8,
    LOGIC_OR = 9,
    LOGIC_NAND = 10,
    LOGIC_NEQROW = 11,
    LOGIC_SHIFT = 12,
    LOGIC_NSHIFT = 13,
    LOGIC_TRUE = 14,
    LOGIC_EQROW = 15,
};

// Reads the operator at the front of a condition's text and moves the pointer past it. "true" and "false" (their
// first four letters, any case) give LOGIC_EQ and LOGIC_NE and leave the text for the caller to compare, as does a
// null pointer (LOGIC_EQ) and a text without an operator (LOGIC_NORMAL).
tLogic MLLogic_Parse(const char** ppText);
