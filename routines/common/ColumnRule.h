#pragma once
// The rule under a report table's column headings: after the indent, one run
// of the character per column, `gap` blanks between the runs and `trailing`
// blanks after the last, as the stored reports lay them out.
#include <string>
#include <vector>

inline std::string ColumnRule(
    const std::string& indent, const std::vector<int>& widths, int gap = 1, int trailing = 0, char c = '-')
{
    std::string rule = indent;
    for (std::size_t k = 0; k < widths.size(); ++k) {
        if (k > 0)
            rule.append(static_cast<std::size_t>(gap), ' ');
        rule.append(static_cast<std::size_t>(widths[k]), c);
    }
    rule.append(static_cast<std::size_t>(trailing), ' ');
    return rule;
}
