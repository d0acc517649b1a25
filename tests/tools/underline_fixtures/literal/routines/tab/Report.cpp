    // Appends a fixed dashed rule, indented by four spaces, to the lines.
    lines.push_back("    ------------");
