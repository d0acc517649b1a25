#pragma once
// Variants of the sample Jet and ACE databases (tests/data/fixtures/jet),
// made at run time.
#include <string>

// The database's bytes with a table renamed as a system table ("MSys" in
// place of its first four characters) wherever its name is written, in
// 8-bit and in UTF-16 characters: with its one table so renamed, a database
// that lists no user table. Unchanged when the name is not found.
inline std::string RenamedAsSystemTable(std::string bytes, const std::string& table)
{
    if (table.size() < 4)
        return bytes;
    const std::string renamed = "MSys" + table.substr(4);
    auto wide = [](const std::string& text) {
        std::string out;
        for (char ch : text)
            out += std::string {ch, '\0'};
        return out;
    };
    for (const auto& [from, to] : {std::pair {table, renamed}, std::pair {wide(table), wide(renamed)}})
        for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    return bytes;
}
