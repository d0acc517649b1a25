    /* Appends a rule of 26 dashes, indented by four spaces. */
    lines.push_back("    " + std::string(26, '-'));
