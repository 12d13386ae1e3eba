#include "ZQSys/ZQSys.h"

tMSSystem __ZQSys = {ZQSYS_ENGLISH, ZQSYS_DEFAULTLOCALITY, 0, 0, nullptr};
