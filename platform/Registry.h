#pragma once
// The stand-in for the system registry: keys ("SOFTWARE\Vellacore\Zentrafel",
// "...\Options\Colors", "...\References") are sections of a settings file
// written with our INI engine; values are typed (text or 32-bit number).
//
// Files: the user's hive is "settings.ini" in the settings folder, which is
// $ZENTRAFEL_CONFIG_DIR when set, else $XDG_CONFIG_HOME/Vellacore/Zentrafel,
// else ~/.config/Vellacore/Zentrafel. The machine hive is
// /etc/xdg/Vellacore/Zentrafel/settings.ini, or "machine.ini" in the settings
// folder when that folder was chosen by the variable or SetRegistryFolder
// (tests point both at a temporary folder).
//
// Key paths use "\" (a "/" is taken as "\" too); key and value names are
// compared without regard to letter case. A value line reads
// "name=sz:text" or "name=dword:0000007b"; names and texts are escaped so
// that any name or text comes back as it was written.
#include <cstdint>
#include <string>

enum class RegistryHive { CurrentUser, LocalMachine };

struct RegistryValue {
    enum Type { String, Dword } type = String;
    std::string text; // String
    std::uint32_t number = 0; // Dword
};

// The settings folder in use (see above).
std::string GetRegistryFolder();
// Chooses the settings folder (empty: back to the environment's).
void SetRegistryFolder(const std::string& folder);
std::string GetRegistryFile(RegistryHive hive);

// Makes sure the key exists (creating the folder and file as needed).
bool RegistryCreateKey(RegistryHive hive, const std::string& key);
bool RegistryKeyExists(RegistryHive hive, const std::string& key);
// False when the key or the value does not exist.
bool RegistryQueryValue(RegistryHive hive, const std::string& key, const std::string& name, RegistryValue& value);
// Writing creates the key when it does not exist.
bool RegistrySetString(RegistryHive hive, const std::string& key, const std::string& name, const std::string& text);
bool RegistrySetDword(RegistryHive hive, const std::string& key, const std::string& name, std::uint32_t number);
bool RegistryDeleteValue(RegistryHive hive, const std::string& key, const std::string& name);
// The value at the index in the key's order of values; false past the last.
bool RegistryEnumValue(RegistryHive hive, const std::string& key, int index, std::string& name, RegistryValue& value);

// Escaping of names and texts in the settings file (exposed for tests).
std::string RegistryEscape(const std::string& text, bool name);
std::string RegistryUnescape(const std::string& text);
