// Ini files: "[section]" headers, "name = value ; comment" lines. Sections and variables are kept newest first,
// so where a name occurs twice the later occurrence is found. Names are compared ignoring case.
#pragma once

#include "ZQDLList/ZQDLList.h"

#include <cstdint>

class tZQIni
{
  public:
    // A node of its section's list of variables.
    class tVariable : public tZQPrevNext
    {
      public:
        tVariable(const char* name, const char* value, const char* comment);
        ~tVariable() override;
        tVariable(const tVariable&) = delete;
        tVariable& operator=(const tVariable&) = delete;

        const char* GetName() const { return m_pName; }
        const char* GetString() const { return m_pValue; }
        const char* GetComment() const { return m_pComment; }
        // "TRUE"/"YES" give 1, "FALSE"/"NO" give 0 (any case); otherwise the decimal number at the start of the
        // value, 0 when there is none or no value.
        int32_t GetInteger() const;

        // Each replaces the string with a copy of the argument (null: none).
        void SetName(const char* name);
        void SetString(const char* value);
        void SetComment(const char* comment);

        tVariable* GetNext() const { return static_cast<tVariable*>(tZQPrevNext::GetNext()); }

      private:
        friend class tZQIni;
        char* m_pName;
        char* m_pComment;
        char* m_pValue;
    };

    // A node of the ini's list of sections.
    class tSection : public tZQPrevNext
    {
      public:
        explicit tSection(const char* name);
        ~tSection() override;
        tSection(const tSection&) = delete;
        tSection& operator=(const tSection&) = delete;

        const char* GetName() const { return m_pName; }
        tVariable* GetVariable(const char* name) const;
        tVariable* GetFirstVariable() const { return m_pVariable; }
        tSection* GetNext() const { return static_cast<tSection*>(tZQPrevNext::GetNext()); }

      private:
        friend class tZQIni;
        char* m_pName;
        tVariable* m_pVariable;
    };

    // Reads the file; a file that cannot be read gives an empty ini.
    explicit tZQIni(const char* fileName);
    ~tZQIni();
    tZQIni(const tZQIni&) = delete;
    tZQIni& operator=(const tZQIni&) = delete;

    tSection* GetSection(const char* name) const;
    tSection* GetFirstSection() const { return m_pRootSection; }

    // The default ini ("Config.ini" from start-up on).
    static void SetDefault(const char* fileName);
    static tZQIni* GetDefault() { return m_pDefault; }
    static tVariable* GetDefaultVar(const char* section, const char* name);

  private:
    void Parse();

    tSection* m_pRootSection;
    char* m_pTextStart;
    char* m_pTextEnd;
    // The file being parsed, named in reports of its faults.
    const char* m_pFileName = nullptr;

    static tZQIni* m_pDefault;
};
