    // Extends text by n underscores; a negative n would become a huge count.
    text.append(static_cast<std::size_t>(n), '_');
