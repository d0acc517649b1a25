#pragma once
// The program's few persistent settings under its registry key
// ("SOFTWARE\Vellacore\Zentrafel"): the helpers the application object and
// the data-setup and Options pages keep them with.
#include <cstdint>
#include <string>

// The key under which every registry value of the program lives.
extern const char* const kRegistryKey;

// --- registry helpers (subkey may be null; machine 1: the machine's hive) ---
bool ReadRegString(const std::string& value, std::string& text, const char* defaultText = nullptr,
    const char* subkey = nullptr, int machine = 0);
bool ReadRegDword(const std::string& value, std::uint32_t& number, const char* subkey = nullptr, int machine = 0);
bool WriteRegString(const std::string& value, const std::string& text, const char* subkey = nullptr, int machine = 0);
bool WriteRegDword(const std::string& value, std::uint32_t number, const char* subkey = nullptr, int machine = 0);
bool DeleteRegValue(const std::string& value, const char* subkey = nullptr, int machine = 0);
// The name and data (text; numbers in decimal) of the value at the index;
// false past the last.
bool EnumRegValue(int index, std::string& name, std::string& data, const char* subkey = nullptr, int machine = 0);
