// Layout attribute values over any bytes: each line "Name=Value" is applied to a control of a small tree bound to a
// data store, and the tree is then evaluated and refreshed the way a screen does every frame.
#include "MenuLib/MLAttributes.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
tMLDS* Setup()
{
    static tMLDS* s_pStore = nullptr;
    if (s_pStore != nullptr)
        return s_pStore;
    tMLBaseControl::Initialise();
    tZQAssetPool::RegisterAssetType(tMLSelectFn::GetAssetType());
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
    tZQAssetPool::CreateGroup("//Fuzz", true);
    s_pStore = new tMLDS("Store", true);
    static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
        {tZQVars::tVar::TYPE_INTEGER, "Int", 0x496E7420, 0, 0},
        {tZQVars::tVar::TYPE_FLOAT, "Flt", 0x466C7420, 0, 0},
        {tZQVars::tVar::TYPE_STRING, "Str", 0x53747220, 0, 0},
        {tZQVars::tVar::TYPE_INTEGERARRAY, "Arr", 0x41727220, 0, 3},
        {tZQVars::tVar::TYPE_CONSTPSTRINGARRAY, "SArr", 0x53417272, 0, 2},
        {tZQVars::tVar::TYPE_MATRIX44, "Mat", 0x4D617420, 0, 0},
        {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    s_pStore->CreateVarsFromList(s_Vars);
    return s_pStore;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    tMLDS* pStore = Setup();
    tZQAssetPool::SetGroup("//Fuzz");
    tMLBaseControl* pRoot = new tMLBaseControl("croot", tMLBaseControl::CTRLTYPE_BASE, true);
    tMLBaseControl* pRow = new tMLBaseControl("row", tMLBaseControl::CTRLTYPE_TABLER, true);
    tMLBaseControl* pA = new tMLBaseControl("a", tMLBaseControl::CTRLTYPE_BASE, true);
    tMLBaseControl* pB = new tMLBaseControl("b", tMLBaseControl::CTRLTYPE_BASE, true);
    pRow->AddControlInside(pRoot);
    pA->AddControlInside(pRow);
    pB->AddControlInside(pRoot);
    pStore->IncRef();
    pRow->SetVariable(nullptr, pStore);

    // Lines alternate between the two controls, so that each may name the other.
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    bool second = false;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        if (name == "Row")
            pRow->SetSelectFnParam(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0)));
        else
            MLAttributes_Apply(second ? pB : pA, name.c_str(), value.c_str());
        second = !second;
    }
    for (int frame = 0; frame < 2; ++frame)
    {
        pRoot->SetTextFromData(true);
        for (tMLBaseControl* p : {pA, pB})
        {
            p->GetVisibleSetCache();
            p->Check();
            p->UpdateChecked();
            p->SetBoolVal(pA->GetVariable(), pA->GetValues(), p->GetCheckedLogic(), frame == 0, p->GetSelectFnParam());
        }
    }
    // Two controls whose visibility follows the other hold each other: the screen's tear-down does not undo such a
    // pair, so the run does before it lets them go.
    pA->SetVisible("true");
    pB->SetVisible("true");
    for (tMLBaseControl* p : {pB, pA, pRow, pRoot})
        p->Release();
    return 0;
}
