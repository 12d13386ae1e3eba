// Avatars: a player's animated character model, asset type 'AVAT' ("Avatar"). tZQAvatar holds what every platform
// shares (the load state, the world matrix and the expression) and the hooks a platform may fill; the console's
// tWIIAvatar (WIIAvatar.h) builds its model at load time as a composite of a parent model.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tZQAnim;
class tZQDisplayFrame;

class tZQAvatar : public tZQAssetReferenceable
{
  public:
    enum tAvatarState : int32_t
    {
        AvatarUnloaded = 0,
        AvatarLoading = 1,
        AvatarReady = 2,
        AvatarUnloading = 3,
    };

    // How a player's avatar is made. Assignment copies the name pointers, not the text.
    struct tCreationDescription
    {
        bool m_bConsole = false;
        bool m_bGuest = false;
        int32_t m_InputUser = -1;
        int32_t m_Index = -1;
        bool m_bRandomize = false;
        const char* m_pModelNameMale = nullptr;
        const char* m_pModelNameFemale = nullptr;
    };

    static constexpr uint32_t TypeID() { return ZQAsset_FourCC("AVAT"); }

    explicit tZQAvatar(const char* pName);
    ~tZQAvatar() override;

    // Unloaded, identity world matrix, expression 0.
    void Reset() override;

    virtual void Load(tCreationDescription* pDescription) = 0;
    virtual void Unload() = 0;
    virtual void InitialiseAnimation(tZQAnim* pTPose) = 0;
    virtual void Update(msmatrix* pMatrixStack, tZQDisplayFrame* pFrame) = 0;
    virtual void Render(bool bFirstPass) = 0;
    virtual void RenderHead() {}
    virtual void PreRender() {}
    virtual void PreRenderHead() {}
    virtual void PostRender() {}
    virtual void PostRenderHead() {}
    virtual bool IsMale() { return true; }
    // Writes an empty string when OutSize is not 0; there is no nickname.
    virtual bool GetNickname(char* pOut, long OutSize);
    virtual float GetHeight() { return 0.0f; }

    tAvatarState GetAvatarState() const { return m_AvatarState; }
    const msmatrix& GetWorldMatrix() const { return m_WorldMatrix; }
    void SetWorldMatrix(const msmatrix& rMatrix) { m_WorldMatrix = rMatrix; }
    long GetExpression() const { return m_Expression; }
    void SetExpression(long Expression) { m_Expression = static_cast<int32_t>(Expression); }

  protected:
    tAvatarState m_AvatarState;
    msmatrix m_WorldMatrix;
    int32_t m_Expression;
};
