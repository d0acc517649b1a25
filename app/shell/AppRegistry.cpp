/*
 * Reads, writes, deletes and lists the program's registry values as text or 32-bit numbers. Each
 * call builds the full key path from kRegistryKey and the optional subkey, picks the hive and goes
 * to the platform's registry functions. Reading, deleting and listing go through RegistryCreateKey
 * first and report failure when it fails.
 */
#include "app/shell/AppRegistry.h"

#include <cstdlib>

#include "platform/Registry.h"

const char* const kRegistryKey = "SOFTWARE\\Vellacore\\Zentrafel";

namespace {
std::string RegistryKeyPath(const char* subkey)
{
    std::string key = kRegistryKey;
    // The subkey "Pages" gives a path ending in "Zentrafel\Pages"; null and "" both give the
    // program's own key.
    if (subkey && *subkey) {
        key += '\\';
        key += subkey;
    }
    return key;
}

RegistryHive Hive(int machine)
{
    return machine == 1 ? RegistryHive::LocalMachine : RegistryHive::CurrentUser;
}

// Registry values are read into buffers of this many bytes.
constexpr std::size_t kRegistryBuffer = 1024;
} // namespace

bool ReadRegString(
    const std::string& value, std::string& text, const char* defaultText, const char* subkey, int machine)
{
    const std::string key = RegistryKeyPath(subkey);
    RegistryValue stored;
    if (RegistryCreateKey(Hive(machine), key) && RegistryQueryValue(Hive(machine), key, value, stored)
        && stored.type == RegistryValue::String) {
        std::string read = stored.text;
        // One byte is left for a terminator: a text of 1024 bytes or more is cut to 1023.
        if (read.size() >= kRegistryBuffer)
            read.resize(kRegistryBuffer - 1);
        // An empty stored string counts as not found, so the caller gets the default and false.
        if (!read.empty()) {
            text = read;
            return true;
        }
    }
    text = defaultText ? defaultText : "";
    return false;
}

bool ReadRegDword(const std::string& value, std::uint32_t& number, const char* subkey, int machine)
{
    // A failed read leaves this value behind, but a stored number can equal it too: only the
    // result tells them apart.
    number = 0xFFFFFFFFu;
    const std::string key = RegistryKeyPath(subkey);
    RegistryValue stored;
    if (!RegistryCreateKey(Hive(machine), key) || !RegistryQueryValue(Hive(machine), key, value, stored))
        return false;
    // A value held as text is read as a decimal number: "42" gives 42, and text that starts with
    // no number gives 0, still with true.
    if (stored.type == RegistryValue::Dword)
        number = stored.number;
    else
        number = static_cast<std::uint32_t>(std::atoi(stored.text.c_str()));
    return true;
}

bool WriteRegString(const std::string& value, const std::string& text, const char* subkey, int machine)
{
    return RegistrySetString(Hive(machine), RegistryKeyPath(subkey), value, text);
}

bool WriteRegDword(const std::string& value, std::uint32_t number, const char* subkey, int machine)
{
    return RegistrySetDword(Hive(machine), RegistryKeyPath(subkey), value, number);
}

bool DeleteRegValue(const std::string& value, const char* subkey, int machine)
{
    const std::string key = RegistryKeyPath(subkey);
    return RegistryCreateKey(Hive(machine), key) && RegistryDeleteValue(Hive(machine), key, value);
}

bool EnumRegValue(int index, std::string& name, std::string& data, const char* subkey, int machine)
{
    const std::string key = RegistryKeyPath(subkey);
    RegistryValue stored;
    if (!RegistryCreateKey(Hive(machine), key) || !RegistryEnumValue(Hive(machine), key, index, name, stored))
        return false;
    data = stored.type == RegistryValue::Dword ? std::to_string(stored.number) : stored.text;
    if (name.size() >= kRegistryBuffer)
        name.resize(kRegistryBuffer - 1);
    if (data.size() >= kRegistryBuffer)
        data.resize(kRegistryBuffer - 1);
    return true;
}
