// The shader overloads' start-up hook, called once by the game at start-up. This platform overloads no shader, so
// there is nothing to set up.
#pragma once

class tMShaderOverload
{
  public:
    static void Init() {}
};
