/*
 * Gives a test its own folder and moves whole files between disk and strings, so that written
 * output can be compared or picked apart byte by byte. TestFolder makes the folder and joins names
 * to its path; FolderContent reads it back through ReadFileBytes. The At functions decode numbers
 * at a byte offset and the Put functions overwrite them in place, both independent of the
 * machine's own byte order except for the layout of a double.
 */
#pragma once
// A fresh folder per test for the file writers, removed with everything in it
// when the test ends, and small helpers to look at the bytes written.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/System.h"

class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = GetTemporaryFolder() + "/zentrafel-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TestFolder()
    {
        std::error_code ec;
        // The path is empty when mkdtemp failed, and then there is nothing to remove.
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The folder's path joined with a file name.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, just as an empty file does; FileExists tells
// the two apart.
inline std::string ReadFileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileBytes(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True for a folder as well as for a file.
inline bool FileExists(const std::string& name)
{
    return std::filesystem::exists(name);
}

// Every file of the folder with its bytes, by name.
inline std::map<std::string, std::string> FolderContent(const std::string& folder)
{
    // Keyed by name, so the result does not depend on the order in which the directory lists its
    // entries.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

// The files an earlier run left in the folder, each holding a line that
// names it.
inline void WriteEarlierOutputs(const TestFolder& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        WriteFileBytes(dir / name, "an earlier run's " + name);
}

// Bytes 01 02 00 00 give 513. The cast to unsigned char keeps a byte such as 0x80 from being
// sign-extended over the higher bits, and at() throws when the four bytes run past the end.
inline std::uint32_t Le32At(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1))) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 2))) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 3))) << 24);
}

inline unsigned Le16At(const std::string& b, std::size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(b.at(at))) |
           (static_cast<unsigned>(static_cast<unsigned char>(b.at(at + 1))) << 8);
}

// The highest byte comes first: 00 00 02 01 gives 513.
inline std::uint32_t Be32At(const std::string& b, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1))) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 2))) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 3)));
}

// The bits are gathered in an integer, lowest byte first, and copied into the double unchanged: 00
// 00 00 00 00 00 F0 3F gives 1.0.
inline double LeDoubleAt(const std::string& b, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b.at(at + i))) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// Overwrites four existing bytes and never lengthens the string: 0x0102 is stored as 02 01 00 00.
inline void PutLe32In(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The shift runs from 24 down to 0, so 0x0102 is stored as 00 00 01 02.
inline void PutBe32In(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}
