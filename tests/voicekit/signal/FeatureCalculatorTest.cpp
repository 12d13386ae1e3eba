#include "MicTestSupport.h"
