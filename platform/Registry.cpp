/*
 * Keeps typed settings in INI files, working out a hive's path on each call and loading that file
 * into a new CIniFile, so no values are held between calls. Setters go through SetStored to
 * ChangeHive, which loads, changes and saves under a HiveLock; queries go through ReadHive and
 * DecodeValue. Keys are normalised and names escaped the same way on both paths, so a query finds
 * the line a setter wrote. g_mutex guards the folder override and also serialises changes within
 * the process; FolderLocked and FileLocked expect it to be held.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/System.h"

namespace {
std::mutex g_mutex;
// Empty means no override, so the environment decides the folder.
std::string g_folderOverride; // guarded by g_mutex

const char* const kMachineFolder = "/etc/xdg/Vellacore/Zentrafel";

// An XDG or home folder leaves chosen false, which keeps the machine hive at its fixed place; only
// ZENTRAFEL_CONFIG_DIR moves both hives. Variables set to an empty text count as unset.
std::string EnvironmentFolder(bool& chosen)
{
    chosen = false;
    if (const char* dir = std::getenv("ZENTRAFEL_CONFIG_DIR"); dir && *dir) {
        chosen = true;
        return dir;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Vellacore/Zentrafel";
    return GetHomeFolder() + "/.config/Vellacore/Zentrafel";
}

// Folder and whether it was chosen (by the variable or the setter).
std::string FolderLocked(bool& chosen)
{
    if (!g_folderOverride.empty()) {
        chosen = true;
        return g_folderOverride;
    }
    return EnvironmentFolder(chosen);
}

// The caller holds g_mutex. With the folder chosen as /tmp/t, the user's hive is
// /tmp/t/settings.ini and the machine's /tmp/t/machine.ini, so the two never share a file.
std::string FileLocked(RegistryHive hive)
{
    bool chosen = false;
    std::string folder = FolderLocked(chosen);
    if (hive == RegistryHive::CurrentUser)
        return folder + "/settings.ini";
    return chosen ? folder + "/machine.ini" : std::string(kMachineFolder) + "/settings.ini";
}

// Creates each folder above the file, outermost first, and leaves the file itself alone:
// /a/b/s.ini makes /a, then /a/b. The search starts after the first character, so the root is not
// tried.
bool MakeFolders(const std::string& path)
{
    std::string folder;
    std::size_t pos = 0;
    while ((pos = path.find('/', pos + 1)) != std::string::npos) {
        folder = path.substr(0, pos);
        // A folder that is already there is the usual case, not a failure.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string FolderOf(const std::string& file)
{
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// "a/b\\c\\" -> "a\b\c": the section name of a key.
std::string NormalKey(const std::string& key)
{
    std::string out;
    for (char c : key) {
        char d = c == '/' ? '\\' : c;
        // Dropping a separator at the start or after another one leaves at most one at the end,
        // which the loop below removes.
        if (d == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += d;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// Holds the process lock and an advisory lock on the hive's lock file, so that
// two running copies do not interleave their read-change-write steps.
class HiveLock {
public:
    // The mutex is taken first and, being a member, is released only after the destructor body has
    // given up the file lock. g_mutex is not recursive, so the caller must not hold it here. The
    // lock file's folder must exist already.
    explicit HiveLock(const std::string& file) : m_guard(g_mutex)
    {
        // Hives kept in the same folder share this lock file, so changes to either wait for each
        // other.
        std::string lockName = FolderOf(file) + "/.settings.lock";
        m_fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~HiveLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    std::unique_lock<std::mutex> m_guard;
    int m_fd = -1;
};

// Splits a stored line into type and value by its prefix; a text without a known prefix is
// refused. "dword:0000007b" gives the number 123.
bool DecodeValue(const std::string& stored, RegistryValue& value)
{
    if (stored.compare(0, 3, "sz:") == 0) {
        value.type = RegistryValue::String;
        value.text = RegistryUnescape(stored.substr(3));
        value.number = 0;
        return true;
    }
    if (stored.compare(0, 6, "dword:") == 0) {
        std::string digits = stored.substr(6);
        if (digits.empty())
            return false;
        char* end = nullptr;
        // strtoul reports overflow only through errno, so an old error must be cleared first.
        errno = 0;
        unsigned long n = std::strtoul(digits.c_str(), &end, 16);
        // unsigned long may be wider than 32 bits, so the range needs its own check; the test on
        // end refuses trailing characters.
        if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFul)
            return false;
        value.type = RegistryValue::Dword;
        value.number = static_cast<std::uint32_t>(n);
        value.text.clear();
        return true;
    }
    return false;
}

// Runs one read-change-write step. The change works on the freshly loaded profile, so values
// written by another copy since the last call are kept.
template <class Change>
bool ChangeHive(RegistryHive hive, Change change)
{
    std::string file;
    {
        // Held just long enough to work out the path: HiveLock locks the same mutex below and
        // would deadlock if this guard were still alive.
        std::lock_guard<std::mutex> guard(g_mutex);
        file = FileLocked(hive);
    }
    // Comes before the lock because the lock file is created in this folder.
    if (!MakeFolders(file))
        return false;
    HiveLock lock(file);
    CIniFile profile;
    if (!profile.Load(file))
        return false;
    const int result = change(profile); // -1 refused, 0 unchanged, 1 changed
    if (result < 0)
        return false;
    // An unchanged profile counts as success without rewriting the file.
    return result == 0 || profile.Save(file);
}

bool ReadHive(RegistryHive hive, CIniFile& profile)
{
    std::string file;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        file = FileLocked(hive);
    }
    return profile.Load(file);
}

// Expects the value already encoded with its type prefix, but escapes the name itself. A key with
// nothing left after normalising, such as "\", is refused before any file is touched.
bool SetStored(RegistryHive hive, const std::string& key, const std::string& name, const std::string& stored)
{
    const std::string section = NormalKey(key);
    if (section.empty())
        return false;
    return ChangeHive(hive, [&](CIniFile& profile) {
        return profile.SetString(section, RegistryEscape(name, true), stored) ? 1 : -1;
    });
}
} // namespace

std::string RegistryEscape(const std::string& text, bool name)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters and pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool atEnd = i == 0 || i + 1 == text.size();
        bool escape = c == '%' || c == '\r' || c == '\n' || c < 0x20;
        // Names need more escaping than texts because they stand before the "=" and at the start
        // of a line: the name "a=b" becomes "a%3Db", while the text "a=b" stays as it is.
        if (name) {
            escape = escape || c == '=' || (atEnd && (c == ' ' || c == '\t'));
            escape = escape || (i == 0 && (c == ';' || c == '['));
        }
        if (escape) {
            // Exactly room for "%", two digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // An empty name (the key's default value) still needs a key in the file.
    if (name && out.empty())
        out = "%";
    return out;
}

std::string RegistryUnescape(const std::string& text)
{
    // The mark for an empty name; a real "%" is written as "%25", so the two cannot be confused.
    if (text == "%")
        return std::string();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            auto hexValue = [](char h) -> int {
                if (h >= '0' && h <= '9')
                    return h - '0';
                if (h >= 'A' && h <= 'F')
                    return h - 'A' + 10;
                if (h >= 'a' && h <= 'f')
                    return h - 'a' + 10;
                return -1;
            };
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string GetRegistryFolder()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    bool chosen = false;
    return FolderLocked(chosen);
}

void SetRegistryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_folderOverride = folder;
}

std::string GetRegistryFile(RegistryHive hive)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return FileLocked(hive);
}

bool RegistryCreateKey(RegistryHive hive, const std::string& key)
{
    const std::string section = NormalKey(key);
    if (section.empty())
        return false;
    return ChangeHive(hive, [&](CIniFile& profile) {
        // Returning 0 avoids a save when the key is already there.
        if (profile.HasSection(section))
            return 0;
        // A section appears in the file with its first key; a marker key that
        // no value name can produce (names are escaped) keeps an empty key.
        return profile.SetString(section, "%%key", "") ? 1 : -1;
    });
}

bool RegistryKeyExists(RegistryHive hive, const std::string& key)
{
    CIniFile profile;
    return ReadHive(hive, profile) && profile.HasSection(NormalKey(key));
}

// False also when the stored text has no valid type, in which case the value is left untouched.
bool RegistryQueryValue(RegistryHive hive, const std::string& key, const std::string& name, RegistryValue& value)
{
    CIniFile profile;
    std::string stored;
    if (!ReadHive(hive, profile) || !profile.GetString(NormalKey(key), RegistryEscape(name, true), stored))
        return false;
    return DecodeValue(stored, value);
}

bool RegistrySetString(RegistryHive hive, const std::string& key, const std::string& name, const std::string& text)
{
    return SetStored(hive, key, name, "sz:" + RegistryEscape(text, false));
}

bool RegistrySetDword(RegistryHive hive, const std::string& key, const std::string& name, std::uint32_t number)
{
    char digits[16];
    // Eight digits, padded with zeros: 123 is written as 0000007b.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
    return SetStored(hive, key, name, std::string("dword:") + digits);
}

bool RegistryDeleteValue(RegistryHive hive, const std::string& key, const std::string& name)
{
    const std::string section = NormalKey(key);
    bool existed = false;
    // The lambda records whether the value was there, since ChangeHive also returns true when
    // nothing changed.
    bool ok = ChangeHive(hive, [&](CIniFile& profile) {
        existed = profile.DeleteKey(section, RegistryEscape(name, true));
        return existed ? 1 : 0;
    });
    return ok && existed;
}

// Loads the file anew on each call, so an index holds only while the key's values stay the same;
// deleting one moves the later ones down.
bool RegistryEnumValue(RegistryHive hive, const std::string& key, int index, std::string& name, RegistryValue& value)
{
    if (index < 0)
        return false;
    CIniFile profile;
    if (!ReadHive(hive, profile))
        return false;
    const std::string section = NormalKey(key);
    int at = 0;
    for (const std::string& stored : profile.GetKeyNames(section)) {
        if (stored == "%%key")
            continue;
        RegistryValue decoded;
        if (!DecodeValue(profile.GetString(section, stored, std::string()), decoded))
            continue;
        // Counts only entries that decode, without the marker: with the marker, a and b stored,
        // index 1 gives b.
        if (at++ == index) {
            name = RegistryUnescape(stored);
            value = decoded;
            return true;
        }
    }
    return false;
}
