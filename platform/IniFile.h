#pragma once
// Our INI engine: parameter files (one section per settings page) and the
// settings file that stands in for the registry are read and written with it.
//
// Profile rules:
// - Section and key names are compared without regard to letter case (ASCII)
//   and without the blanks that surround them; a name keeps the spelling and
//   blanks it was first written with ("[Compare observed & predicted  ]").
// - Writing a key changes only that key's line (or adds it at the end of its
//   section, or adds the section at the end of the file); every other section,
//   key, comment and blank line of the file stays as it was.
// - A value read loses the blanks around it and one pair of matching quotes
//   ('...' or "...") around it. A value written in a form that reading would
//   change (blanks at either end, or quotes at both ends) is written inside
//   double quotes, so that what is read back is exactly what was written.
// - Line breaks inside a value cannot be kept in a line-based file; each
//   becomes one blank.
// - Files are written with CR LF line ends; LF alone is read as well.
// - A file larger than kMaxProfileFileSize is not read (it is no parameter or
//   settings file, and reading it whole could take all memory).
// - Sections and keys are found through an index: reading or writing each
//   of a file's n keys costs in all a time in proportion to n, not n * n.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The largest file the engine reads: the largest parameter file the program
// writes (every page, lists of names as long as a table's fields) is a few
// megabytes; the example files are about 50 KB.
constexpr std::size_t kMaxProfileFileSize = std::size_t(16) << 20;

// Why a file is too large to be read as a profile ("The file is 1.8 GB
// (1887436800 bytes); a parameter file is at most 16 MiB."), or empty when
// its size is fine or it cannot be looked at (the read then says why).
std::string ProfileFileSizeRefusal(const std::string& path);

class CIniFile {
public:
    CIniFile() = default;

    // Reads the file. A file that does not exist gives an empty profile and
    // true; false when the file exists but cannot be read (GetLoadError then
    // says why: a file over kMaxProfileFileSize is refused, naming its size,
    // before it is read).
    bool Load(const std::string& path);
    const std::string& GetLoadError() const { return m_loadError; }
    // Writes the whole profile (through a temporary file in the same folder,
    // then renamed over the old one). False when it cannot be written.
    bool Save(const std::string& path) const;

    void Parse(const std::string& text);
    std::string ToText() const;

    // The value of the key; false (and value untouched) when the section or
    // the key is missing.
    bool GetString(const std::string& section, const std::string& key, std::string& value) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Sets the key, adding the key or the section when missing. False when a
    // name is empty or cannot stand in a line (a key with "=" or a line break,
    // a section with a line break).
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    bool HasSection(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // Names as written in the file, in file order.
    std::vector<std::string> GetSectionNames() const;
    std::vector<std::string> GetKeyNames(const std::string& section) const;

    bool IsEmpty() const { return m_sections.empty(); }

    // Name comparison used by the profile (case-insensitive, surrounding blanks ignored).
    static bool NamesEqual(const std::string& a, const std::string& b);
    // The text a value is written as (quoted when reading would change it).
    static std::string EncodeValue(const std::string& value);
    // The value a written text reads as.
    static std::string DecodeValue(const std::string& text);
    // How many sections and lines the lookups of every profile have looked
    // at since the program started: a lookup by the index counts one. (The
    // tests hold the cost of reading and writing long lists to it.)
    static std::uint64_t LookupSteps();

private:
    struct Line {
        enum Kind { Other, Entry } kind = Other;
        std::string raw; // the line as read (Other) or the key as written (Entry)
        std::string value; // decoded value (Entry)
    };
    struct Section {
        bool hasHeader = true; // false for the lines before the first section
        std::string headerLine; // the header as read, e.g. "[Options]"
        std::string name;
        // The lines up to the last key (empty when there is none), then the
        // lines after it: a new key goes between the two.
        std::vector<Line> lines;
        std::vector<Line> tail;
        // Each key's first line in lines, by its folded name (see Fold).
        std::unordered_map<std::string, std::size_t> keys;
    };

    // A name as the index holds it: without surrounding blanks, in lower case.
    static std::string Fold(const std::string& name);
    static void AddEntry(Section& section, Line entry);
    static void IndexKeys(Section& section);
    void IndexSections();
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    static Line* FindKey(Section& section, const std::string& key);
    static const Line* FindKey(const Section& section, const std::string& key);

    std::vector<Section> m_sections;
    // Each section's first place in m_sections, by its folded name.
    std::unordered_map<std::string, std::size_t> m_sectionIndex;
    bool m_byteOrderMark = false; // the text began with a UTF-8 byte-order mark
    std::string m_loadError;
};

// Profile functions on files by name, as the settings pages use them. The
// parsed files are cached and re-read when the file changes on disk (time,
// size or identity); every write goes to the file at once unless a write
// batch (below) is open on it. Safe to call from any thread.
// The value of the key; false (value untouched) when it is missing.
bool LookupProfileString(
    const std::string& section, const std::string& key, const std::string& file, std::string& value);
std::string ReadProfileString(
    const std::string& section, const std::string& key, const std::string& defaultValue, const std::string& file);
bool WriteProfileString(
    const std::string& section, const std::string& key, const std::string& value, const std::string& file);
bool DeleteProfileKey(const std::string& section, const std::string& key, const std::string& file);
bool DeleteProfileSection(const std::string& section, const std::string& file);
// Forgets the cached copy of the file (every file when the name is empty);
// a file with an open write batch keeps its copy.
void FlushProfileCache(const std::string& file = std::string());

// Many writes to one file, written once: while a batch is open, the profile
// writes to its file change the cached copy only (and the copy is not read
// again from disk); Commit, or the end of the scope, writes the file if
// anything changed. Saving every page's settings writes thousands of keys;
// one whole-file write per key made that quadratic in the file's size.
// Batches on one file may nest: the last to end writes.
class CProfileWriteBatch {
public:
    explicit CProfileWriteBatch(std::string file);
    ~CProfileWriteBatch();
    CProfileWriteBatch(const CProfileWriteBatch&) = delete;
    CProfileWriteBatch& operator=(const CProfileWriteBatch&) = delete;
    // False when the file could not be written (it is then read again at
    // the next call, as after a failed single write).
    bool Commit();

private:
    std::string m_file;
    bool m_open = false;
    bool m_written = true;
};
