/*
 * Builds on disk the inputs that the regression tests read, and reads results back as raw bytes or
 * floats. A test takes its base paths from TestFolder; MakeDataSet turns rows of numbers into
 * text, stores it through WriteText and has ASCIItoRegFile convert it under the same base.
 * ReadBytes feeds Floats, and HexOf makes bytes printable for comparison.
 */
#pragma once
// A private folder per test and small file helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mle/RegFile.h"

namespace MLETest {

// Owns its directory: destruction deletes the whole tree, so no path from it may be used after
// that.
class TestFolder {
public:
    TestFolder()
    {
        // Null outside a running test, so build the object in a fixture or a test body, not as a
        // global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The object's address keeps two folders alive in the same test apart.
        path = std::filesystem::temp_directory_path() /
               ("zmle_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TestFolder() { std::filesystem::remove_all(path); }
    std::string operator()(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

inline void WriteText(const std::string& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string HexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Unsigned, so a byte of 128 or more cannot give a negative index; 0xA7 becomes "a7".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::vector<float> Floats(const std::string& file)
{
    const std::string bytes = ReadBytes(file);
    // Whole floats only: 10 bytes give 2 values and the last 2 bytes are dropped.
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Writes the rows as a free-format text file and converts it.
inline void MakeDataSet(const std::string& base, const std::string& names, const std::vector<std::vector<double>>& rows)
{
    std::string text;
    char buf[64];
    for (const auto& row : rows) {
        for (double v : row) {
            // Nine significant digits bring a float back exactly, but not a double.
            std::snprintf(buf, sizeof buf, "%.9g ", v);
            text += buf;
        }
        text += "\n";
    }
    WriteText(base + ".txt", text);
    MLE::ASCIItoRegFile(base + ".txt", base, names, -1, 7);
}

} // namespace MLETest
