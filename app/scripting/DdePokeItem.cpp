/*
 * Splits the data of one poke into fields once, at construction, and then answers questions about
 * them without changing them. The number readers and FindField all fetch their text through
 * GetField, so the index is checked in one place. Word lookups end in one of the two Find
 * overloads, which compare through EqualNoCase.
 */
#include "app/scripting/DdePokeItem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/NumberText.h"

CDdePokeItem::CDdePokeItem(const std::string& item, const std::string& data) : m_item(item)
{
    std::size_t start = 0;
    // A start equal to the size is allowed: after a trailing bar, or with empty data, that last
    // pass finds an empty piece and stops.
    while (start <= data.size()) {
        std::size_t bar = data.find('|', start);
        std::size_t end = bar == std::string::npos ? data.size() : bar;
        if (end > start)
            m_fields.push_back(data.substr(start, end - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
}

bool CDdePokeItem::GetField(int index, std::string& text) const
{
    // The negative test must come before the cast below, which would turn -1 into a huge position.
    if (index < 0 || index >= GetFieldCount()) {
        text.clear();
        return false;
    }
    text = m_fields[static_cast<std::size_t>(index)];
    return true;
}

bool CDdePokeItem::GetIntField(int index, int& value) const
{
    std::string text;
    if (!GetField(index, text)) {
        value = 0;
        return false;
    }
    // As atoi reads: leading blanks, a sign and digits; anything else stops it.
    errno = 0;
    long parsed = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, the comparisons catch what ERANGE does not: "3000000000" gives
    // INT_MAX.
    if (errno == ERANGE || parsed > INT_MAX || parsed < INT_MIN)
        parsed = parsed < 0 ? INT_MIN : INT_MAX;
    value = static_cast<int>(parsed);
    return true;
}

bool CDdePokeItem::GetDoubleField(int index, double& value) const
{
    std::string text;
    // Unlike GetIntField, a failure leaves the caller's value untouched, so a default set
    // beforehand survives.
    if (!GetField(index, text))
        return false;
    double parsed = 0.0;
    if (!ParseDouble(text, parsed))
        return false;
    value = parsed;
    return true;
}

bool CDdePokeItem::EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded, whatever the locale; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int CDdePokeItem::Find(const std::string& word, const char* const* words)
{
    for (int i = 0; words && words[i] && words[i][0] != '\0'; ++i)
        if (EqualNoCase(word, words[i]))
            return i;
    return -1;
}

int CDdePokeItem::Find(const std::string& word, const std::vector<std::string>& words)
{
    // An empty entry hides every word after it.
    for (std::size_t i = 0; i < words.size() && !words[i].empty(); ++i)
        if (EqualNoCase(word, words[i]))
            return static_cast<int>(i);
    return -1;
}

int CDdePokeItem::FindField(int index, const char* const* words) const
{
    std::string text;
    return GetField(index, text) ? Find(text, words) : -1;
}

int CDdePokeItem::FindField(int index, const std::vector<std::string>& words) const
{
    std::string text;
    return GetField(index, text) ? Find(text, words) : -1;
}

int CDdePokeItem::FindItem(const char* const* words) const
{
    return Find(m_item, words);
}

int CDdePokeItem::FindItem(const std::vector<std::string>& words) const
{
    return Find(m_item, words);
}
