// Setting layers: keyed values without time, kept in byte order of their keys, at most one per key.
#pragma once

#include "voicekit/annotation/AnnotationElement.h"
#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/annotation/DataType.h"
#include "voicekit/foundation/MemoryManager.h"

#include <set>

namespace Tivrel::AnnotationLibrary
{

template <class T> class Setting : public AnnotationElement<T>
{
  public:
    Setting(const TivString& key, const T& value)
    {
        m_oKey = key;
        this->m_oValue = value;
    }

    TivString GetKey() const { return m_oKey; }

  private:
    TivString m_oKey;
};

// By the bytes of the keys (case matters: B before a), not by their hashes.
template <class T> struct SettingCompare
{
    bool operator()(const Setting<T>* a, const Setting<T>* b) const { return a->GetKey() < b->GetKey(); }
};

template <class T> class SettingLayer : public AnnotationLayer
{
  public:
    using Set = std::set<Setting<T>*, SettingCompare<T>, Foundation::STLAllocator<Setting<T>*>>;
    using Position = typename Set::const_iterator;

    SettingLayer(const TivString& name, const TivString& units, const TivString& description)
        : AnnotationLayer(name, units, description)
    {
    }
    ~SettingLayer() override { Clear(); }

    // Adds the setting unless one with the same key text is present; the one added first stays.
    void AddSetting(const TivString& key, const T& value)
    {
        Setting<T>* setting = ZR_NEW(Setting<T>, key, value);
        if (setting == nullptr)
            return;
        if (!m_oSettings.insert(setting).second)
            Foundation::ZR_DELETE(setting);
    }

    Position Begin() const { return m_oSettings.begin(); }
    Position End() const { return m_oSettings.end(); }

    void Clear() override
    {
        for (Setting<T>* setting : m_oSettings)
            Foundation::ZR_DELETE(setting);
        m_oSettings.clear();
    }
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_oSettings.size()); }
    uint32_t GetLayerType() const override { return 2; }
    const char* GetDataTypeName() const override { return DataType<T>::GetDataName(); }
    // Settings carry no time: every date question is answered with zero and every date change ignored.
    bool IsDatable() const override { return false; }
    TivDate GetFirstDate() const override { return TivDate::ZeroTime; }
    void SetFirstDate(TivDate) override {}
    TivDate GetLastDate() const override { return TivDate::ZeroTime; }
    void SetLastDate(TivDate) override {}
    void Offset(TivDate, uint8_t) override {}

  private:
    Set m_oSettings;
};

#define ZAL_EXTERN_SETTING(T)                                                                                          \
    extern template class Setting<T>;                                                                                  \
    extern template class SettingLayer<T>;
ZAL_FOR_EACH_DATA_TYPE(ZAL_EXTERN_SETTING)
#undef ZAL_EXTERN_SETTING

} // namespace Tivrel::AnnotationLibrary
