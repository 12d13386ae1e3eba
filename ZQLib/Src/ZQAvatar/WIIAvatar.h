// The console's avatar: at load time its model is built by the composite model builder as a clone of the parent
// model, whose first material is replaced by a baked copy of its texture drawn through a white colour ramp. Each
// frame the animated node matrices are placed into the model, scaled by 10 and moved by the world matrix, and the
// model is drawn through its scene-graph interface. Loading, updating and drawing run on the main thread.
#pragma once

#include "ZQAvatar/ZQAvatar.h"

class tZQModel;
class tWIILight;

class tWIIAvatar : public tZQAvatar
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Avatar") {}
        tZQAsset* DoCreate(const char* pName) override;
    };

    static constexpr long MAX_LIGHTS = 2;

    static tType& GetAssetType();
    // Registers the avatar type with the pool; true on the first call only.
    static bool Initialise();

    explicit tWIIAvatar(const char* pName);
    ~tWIIAvatar() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    // Releases the model and deletes its group once that is empty; then the shared reset.
    void Reset() override;

    // Both model names must be given; the parent is the model named by m_pModelNameMale, found in the current
    // group or by its path. Ready on success; unloaded (with a report) otherwise.
    void Load(tCreationDescription* pDescription) override;
    void Unload() override { Reset(); }
    void InitialiseAnimation(tZQAnim* pTPose) override;
    // Places the nodes' matrices into the model; a model whose stack is smaller than the node count takes only
    // the nodes it has room for.
    void Update(msmatrix* pMatrixStack, tZQDisplayFrame* pFrame) override;
    void Render(bool bFirstPass) override;

    tZQModel* GetModel() const { return m_pModel; }
    long GetNodes() const { return m_Nodes; }
    const tCreationDescription& GetCreationDescription() const { return m_CreationDescription; }
    long GetNumLights() const { return m_NumLights; }
    tWIILight* GetLight(long i) const { return i >= 0 && i < m_NumLights ? m_pLights[i] : nullptr; }
    const msmatrix* GetMatrixStackIn() const { return m_pMatrixStack; }

    // The number the next load's group takes ("<parent group>_CMB_<n>").
    static long GetNextGroupNumber();

  private:
    int32_t m_Nodes;
    tCreationDescription m_CreationDescription;
    tZQModel* m_pModel;
    int32_t m_NumLights;
    tWIILight* m_pLights[MAX_LIGHTS];
    msmatrix* m_pMatrixStack;

    static bool s_bInitialised;
};
