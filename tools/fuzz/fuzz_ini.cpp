// Fuzzes the parameter-file engine: the input is parsed, written out and
// parsed again, which must give the same sections, keys and values (and
// writing that again the same text); then a key is set to a value taken
// from the input, and the written profile must read it back. A difference
// aborts.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace {
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "parameter-file round trip: %s\n", what);
        std::abort();
    }
}

// Every section with its keys and their values, as a reading.
std::string Reading(const CIniFile& ini)
{
    std::string out;
    for (const std::string& section : ini.GetSectionNames()) {
        out += "[" + section + "]\n";
        for (const std::string& key : ini.GetKeyNames(section)) {
            std::string value;
            ini.GetString(section, key, value);
            out += key + "=" + value + "\n";
        }
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last bytes (up to a zero byte) are a value to write; the rest is
    // the file's text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.rfind('\0');
    const std::string text = split == std::string::npos ? input : input.substr(0, split);
    const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);

    // Parse, write, parse again: the same reading.
    CIniFile first;
    first.Parse(text);
    CIniFile second;
    second.Parse(first.ToText());
    Check(Reading(first) == Reading(second), "the second reading differs");
    Check(second.ToText() == first.ToText(), "writing the second reading gives another text");

    // A value set and written reads back as set (line breaks, which no line
    // can hold, are written as blanks).
    const std::vector<std::string> sections = first.GetSectionNames();
    const std::string section = sections.empty() ? std::string("Fuzz") : sections.back();
    if (first.SetString(section, "fuzzvalue", value)) {
        std::string expected = value;
        for (char& c : expected)
            if (c == '\r' || c == '\n')
                c = ' ';
        const std::string written = first.ToText();
        CIniFile third;
        third.Parse(written);
        std::string read;
        Check(third.GetString(section, "fuzzvalue", read), "the value written is not found");
        Check(CIniFile::DecodeValue(CIniFile::EncodeValue(expected)) == read, "the value written reads back otherwise");
        CIniFile fourth;
        fourth.Parse(third.ToText());
        Check(Reading(third) == Reading(fourth), "the reading after a set differs once written again");
    }
    return 0;
}
