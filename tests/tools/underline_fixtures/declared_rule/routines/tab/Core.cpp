    // Makes a rule of count equal signs, empty when count is 0.
    const std::string rule(count, '=');
