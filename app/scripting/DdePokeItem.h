#pragma once
// One poke of a DDE client: the item name and the fields of its data, which
// is split at every "|" with empty pieces dropped ("a||b" gives two fields;
// a leading or trailing bar adds none). Fields are numbered from 0.
#include <string>
#include <vector>

class CDdePokeItem {
public:
    CDdePokeItem(const std::string& item, const std::string& data);

    const std::string& GetItem() const { return m_item; }
    const std::vector<std::string>& GetFields() const { return m_fields; }
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }

    // The field's text; false (and empty text) when there is no such field.
    bool GetField(int index, std::string& text) const;
    // The field as a decimal integer; text that is no number reads as 0.
    // False only when the field is missing.
    bool GetIntField(int index, int& value) const;
    // True only when the whole field is a number.
    bool GetDoubleField(int index, double& value) const;
    // Position of the field (or of the item name) in the word list, found
    // without regard to letter case; the list ends at its first empty word
    // (or null pointer). -1 when the field is missing or not in the list.
    int FindField(int index, const char* const* words) const;
    int FindField(int index, const std::vector<std::string>& words) const;
    int FindItem(const char* const* words) const;
    int FindItem(const std::vector<std::string>& words) const;

    static bool EqualNoCase(const std::string& a, const std::string& b);

private:
    static int Find(const std::string& word, const char* const* words);
    static int Find(const std::string& word, const std::vector<std::string>& words);

    std::string m_item;
    std::vector<std::string> m_fields;
};
