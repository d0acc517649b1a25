    // Hands AddTimeLine a start-time label padded with dots up to its colon.
    AddTimeLine("    Start time..................:   ");
