// The release build checks nothing in a shader script, yet skips what stands out of its context as the
// development build does: nothing is written through a missing pass or stage.
#include "ShaderScriptCases.h"

#include "ZQFile/ZQFile.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/FileStartUp.h"

namespace
{
TEST(ShaderScriptRelease, ElementsOutOfTheirContextAreSkipped)
{
    tWIIShader::Initialise();
    tScriptFiles files;
    int count = 0;
    for (const tContextCase& c : ContextCases())
    {
        SCOPED_TRACE(c.Name);
        const std::string name = "context" + std::to_string(++count);
        files.Add("MShader/MS" + name + ".tev", c.Script);
        tWIIShader* pShader = MakeScriptedShader(name);
        ASSERT_NE(pShader, nullptr);
        c.Check(*pShader);
    }
    DropAssetGroup("//Shd");
    ReleaseEverythingLeftInThePool();
}
} // namespace
