    // -------- a comment's rule
    lines.push_back(RuleText(26)); // a rule: ------
    if (c == '-') x = "a;b";
