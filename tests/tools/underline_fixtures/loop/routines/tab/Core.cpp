    // Appends n dashes to the text, none when n is zero or negative.
    for (int i = 0; i < n; ++i) text += '-';
