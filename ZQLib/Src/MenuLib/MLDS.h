// Data stores: named variable sets through which a layout's controls read and write game state. Each game screen
// with dynamic content derives its own store; tables ask a store for its row count and make it fill its variables
// for one row at a time. The library keeps one global store of library-wide values.
#pragma once

#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tMLTableR;

class tMLDS : public tZQAssetEx
{
  public:
    // With Register the store becomes findable under its name (groups on the path are created).
    tMLDS(const char* pName, bool Register);
    ~tMLDS() override;

    // Reports a second store of the same name and registers this one all the same.
    void RegisterAsset(const char* pName);

    // Fills the variables for item Index of a table's row; the base does nothing.
    virtual void SetIndex(long Index, tMLTableR* pRow);
    // Every value becomes zero.
    virtual void SetEmpty();
    // The number of items a table bound to this store shows; the base has none.
    virtual long GetNumIndices(long SelectParam);
    virtual void SetMode(long SelectParam);
    tZQVars* GetInheritedVars() const override { return nullptr; }
};

// A variable ID: a four-character code as a big-endian word.
constexpr int32_t MLDS_ID(const char (&code)[5])
{
    return static_cast<int32_t>(ZQAsset_FourCC(code));
}

class tMLGlobalDS : public tMLDS
{
  public:
    static constexpr int32_t VAR_NEXT = MLDS_ID("NEXT");
    static constexpr int32_t VAR_PREV = MLDS_ID("PREV");
    static constexpr int32_t VAR_TOOLTIP = MLDS_ID("TTip");
    static constexpr int32_t VAR_DISPTITLE = MLDS_ID("DTit");
    static constexpr int32_t VAR_TITLE = MLDS_ID("Titl");
    static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
    static constexpr int32_t VAR_DISPPROGRESSBAR = MLDS_ID("DPBa");
    static constexpr int32_t VAR_PROGRESS = MLDS_ID("Prog");
    static constexpr int32_t VAR_SHORTCUTS = MLDS_ID("SCut");
    static constexpr int32_t VAR_CAPSLOCK = MLDS_ID("CLoc");
    static constexpr int32_t VAR_ALLOWACCENTS = MLDS_ID("Acce");
    static constexpr int32_t VAR_PLATFORM = MLDS_ID("Plat");
    static constexpr int32_t VAR_PLATFORMISPSP = 0x50535000; // "PSP" and a zero byte
    static constexpr int32_t VAR_TESTARRAY = MLDS_ID("TArr");
    static constexpr int32_t VAR_TESTSTRINGARRAY = MLDS_ID("TSAr");
    static constexpr int32_t VAR_HIGHLIGHTED = MLDS_ID("High");
    static constexpr int32_t VAR_ROWTEST = MLDS_ID("RowT");
    static constexpr int32_t VAR_MATRIX = MLDS_ID("Matr");
    static constexpr int32_t VAR_BUILDDATE = MLDS_ID("BldD");
    static constexpr int32_t VAR_WIDESCREEN = MLDS_ID("WScr");
    static constexpr int32_t VAR_TESTFLOAT = MLDS_ID("TFlo");
    static constexpr int32_t VAR_PLATFORMISPC = MLDS_ID("PlPC");
    static constexpr int32_t VAR_TOOLTIPPARENT = MLDS_ID("TTPa");
    static constexpr int32_t NUM_VARS = 23;
    static constexpr int32_t VALUE_BYTES = 188;

    tMLGlobalDS(const char* pName, bool Register);
    ~tMLGlobalDS() override;

    // Also turns the shortcut display on when either is possible.
    void SetNextPrev(bool Next, bool Prev);
    // On when asked or when the manager keeps user shortcuts visible.
    void SetShortcuts(bool On);
    // The texts are kept, not copied: they must outlive their use.
    void SetToolTip(const char* pText);
    const char* GetToolTip() const;
    void SetToolTipParentText(const char* pText);
    void SetCapsLock(long CapsLock);
    long GetPlatform() const;
    void SetBuildDate();
    const msmatrix* GetMatrix() const { return &m_Matrix; }
    // Stores the matrix and writes it to "Matr".
    void SetMatrix(const msmatrix& Matrix);

    // The store's own table behaviour, for trying table layouts: as many rows as asked, "RowT" = rows x index.
    long GetNumIndices(long SelectParam) override;
    void SetIndex(long Index, tMLTableR* pRow) override;
    void SetMode(long SelectParam) override;
    long DoGetSize() override;

  private:
    int32_t m_NumRows;
    char m_BuildDate[64];
    msmatrix m_Matrix;
};
