/*
 * Builds the container in memory as one string: header, stream sectors, one directory sector, then
 * the allocation table (FAT). Sector numbers count from the end of the header, so the stream
 * starts at sector 0.
 */
#pragma once
// A compound file (the container of .xls workbooks) that holds one stream
// named "Workbook": what the .xls fuzz target and its regression test wrap a
// BIFF stream in. Sectors of 512 bytes; the stream is padded with zeros to
// at least 4096 bytes, so that it lies in ordinary sectors.
#include <cstdint>
#include <string>

// Returns an empty string when the stream needs more than 109 FAT sectors, that is, beyond 13842
// stream sectors.
inline std::string PackCompoundFile(std::string stream)
{
    // Numbers are stored low byte first, whatever the host's byte order.
    auto put32 = [](std::string& out, std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    auto put16 = [](std::string& out, std::size_t at, uint16_t value) {
        out[at] = static_cast<char>(value & 0xFF);
        out[at + 1] = static_cast<char>(value >> 8);
    };
    const uint32_t end = 0xFFFFFFFE, unused = 0xFFFFFFFF;
    if (stream.size() < 4096)
        stream.resize(4096, '\0');
    // Rounds up to whole sectors: 4097 bytes become 4608, while 4096 stay as they are.
    stream.resize((stream.size() + 511) / 512 * 512, '\0');
    const uint32_t streamSectors = static_cast<uint32_t>(stream.size() / 512);
    uint32_t fatSectors = 1;
    // A FAT sector holds 128 entries and must also cover the directory and the FAT itself: 126
    // stream sectors fit in one, 127 need two.
    while (fatSectors * 128 < streamSectors + 1 + fatSectors)
        ++fatSectors;
    if (fatSectors > 109)
        return std::string();
    const uint32_t directory = streamSectors;
    std::string header(512, '\0');
    header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    put16(header, 0x18, 0x3E);
    put16(header, 0x1A, 3);
    put16(header, 0x1C, 0xFFFE);
    // Sector sizes are given as powers of two: 9 stands for 512 bytes.
    put16(header, 0x1E, 9);
    put16(header, 0x20, 6);
    put32(header, 0x2C, fatSectors);
    put32(header, 0x30, directory);
    put32(header, 0x38, 4096);
    put32(header, 0x3C, end);
    put32(header, 0x44, end);
    // The header's 109 slots list the FAT sectors, which follow the directory.
    for (uint32_t i = 0; i < 109; ++i)
        put32(header, 0x4C + 4 * i, i < fatSectors ? directory + 1 + i : unused);
    std::string entries(512, '\0');
    auto entry = [&](std::size_t at, const char* name, char type, uint32_t child, uint32_t start, uint32_t size) {
        std::size_t n = 0;
        for (; name[n]; ++n)
            entries[at + 2 * n] = name[n];
        // The name length counts bytes with the terminator: 18 for "Workbook".
        put16(entries, at + 0x40, static_cast<uint16_t>(2 * (n + 1)));
        entries[at + 0x42] = type;
        entries[at + 0x43] = 1;
        put32(entries, at + 0x44, unused);
        put32(entries, at + 0x48, unused);
        put32(entries, at + 0x4C, child);
        put32(entries, at + 0x74, start);
        put32(entries, at + 0x78, size);
    };
    entry(0, "Root Entry", 5, 1, end, 0);
    entry(128, "Workbook", 2, unused, 0, static_cast<uint32_t>(stream.size()));
    // The sector's two spare entries keep type 0 and link to nothing.
    for (std::size_t at = 256; at < 512; at += 128) {
        put32(entries, at + 0x44, unused);
        put32(entries, at + 0x48, unused);
        put32(entries, at + 0x4C, unused);
    }
    std::string fat(fatSectors * 512, '\xFF');
    // Each entry names the next sector: with 8 sectors, entry 0 holds 1 and entry 7 ends the
    // chain.
    for (uint32_t s = 0; s < streamSectors; ++s)
        put32(fat, 4 * s, s + 1 < streamSectors ? s + 1 : end);
    put32(fat, 4 * directory, end);
    for (uint32_t i = 0; i < fatSectors; ++i)
        put32(fat, 4 * (directory + 1 + i), 0xFFFFFFFD);
    // This order must match the sector numbers written above.
    return header + stream + entries + fat;
}
