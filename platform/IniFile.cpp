#include "platform/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/StringTrim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::atomic<std::uint64_t> g_lookupSteps {0};

void CountSteps(std::uint64_t steps)
{
    g_lookupSteps.fetch_add(steps, std::memory_order_relaxed);
}

// "1.8 GB", "400.0 MB", "20.0 MB" (units of 1000 bytes: what file listings show).
std::string SizeText(unsigned long long bytes)
{
    char text[64];
    if (bytes >= 1000ULL * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string TooLarge(unsigned long long bytes)
{
    return "The file is " + SizeText(bytes) + " (" + std::to_string(bytes) + " bytes); a parameter file is at most "
        + std::to_string(kMaxProfileFileSize >> 20) + " MiB.";
}

// Reads the file whole, unless it is larger than a profile may be (its size
// is looked at before a byte is read, and the read stops past the limit for
// a file that grows or tells no size). why says what went wrong.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& why)
{
    missing = false;
    why.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        missing = errno == ENOENT;
        if (!missing)
            why = std::string("The file cannot be read (") + std::strerror(errno) + ").";
        return false;
    }
    struct stat st { };
    if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode)
        && static_cast<unsigned long long>(st.st_size) > kMaxProfileFileSize) {
        std::fclose(file);
        why = TooLarge(static_cast<unsigned long long>(st.st_size));
        return false;
    }
    text.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (text.size() > kMaxProfileFileSize) {
            std::fclose(file);
            text.clear();
            why = "The file holds more than " + std::to_string(kMaxProfileFileSize >> 20)
                + " MiB; a parameter file is at most that.";
            return false;
        }
    }
    const bool ok = !std::ferror(file);
    if (!ok)
        why = std::string("The file cannot be read (") + std::strerror(errno) + ").";
    std::fclose(file);
    return ok;
}

// Writes next to the target and renames (see CFileReplacement), so that a
// failed write never leaves half a file behind and the old file stays as it
// was. Symbolic links are followed: the file they name is replaced.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    try {
        // Settings are written key by key: each write is complete on its
        // own, without waiting for the disk.
        ReplaceFileContent(target, text, false);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}
} // namespace

std::string ProfileFileSizeRefusal(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<unsigned long long>(st.st_size) <= kMaxProfileFileSize)
        return std::string();
    return TooLarge(static_cast<unsigned long long>(st.st_size));
}

std::uint64_t CIniFile::LookupSteps()
{
    return g_lookupSteps.load(std::memory_order_relaxed);
}

std::string CIniFile::Fold(const std::string& name)
{
    std::size_t begin = 0, end = name.size();
    while (begin < end && IsBlank(name[begin]))
        ++begin;
    while (end > begin && IsBlank(name[end - 1]))
        --end;
    std::string folded(name, begin, end - begin);
    for (char& c : folded)
        c = Lower(c);
    return folded;
}

void CIniFile::AddEntry(Section& section, Line entry)
{
    // The lines between the last key and this one are the section's own.
    for (Line& line : section.tail)
        section.lines.push_back(std::move(line));
    section.tail.clear();
    section.keys.emplace(Fold(entry.raw), section.lines.size()); // the first of a name is the one read
    section.lines.push_back(std::move(entry));
}

void CIniFile::IndexKeys(Section& section)
{
    // The lines after the last key belong to the tail.
    while (!section.lines.empty() && section.lines.back().kind != Line::Entry) {
        section.tail.insert(section.tail.begin(), std::move(section.lines.back()));
        section.lines.pop_back();
    }
    section.keys.clear();
    for (std::size_t i = 0; i < section.lines.size(); ++i)
        if (section.lines[i].kind == Line::Entry)
            section.keys.emplace(Fold(section.lines[i].raw), i);
    CountSteps(section.lines.size());
}

void CIniFile::IndexSections()
{
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].hasHeader)
            m_sectionIndex.emplace(Fold(m_sections[i].name), i);
    CountSteps(m_sections.size());
}

bool CIniFile::NamesEqual(const std::string& a, const std::string& b)
{
    std::size_t ab = 0, ae = a.size(), bb = 0, be = b.size();
    while (ab < ae && IsBlank(a[ab]))
        ++ab;
    while (ae > ab && IsBlank(a[ae - 1]))
        --ae;
    while (bb < be && IsBlank(b[bb]))
        ++bb;
    while (be > bb && IsBlank(b[be - 1]))
        --be;
    if (ae - ab != be - bb)
        return false;
    for (std::size_t i = 0; i < ae - ab; ++i)
        if (Lower(a[ab + i]) != Lower(b[bb + i]))
            return false;
    return true;
}

std::string CIniFile::EncodeValue(const std::string& value)
{
    std::string clean = value;
    for (char& c : clean)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (clean.empty())
        return clean;
    const bool blankAtEnd = IsBlank(clean.front()) || IsBlank(clean.back());
    const bool quoted
        = clean.size() >= 2 && (clean.front() == '"' || clean.front() == '\'') && clean.back() == clean.front();
    // A lone quote at the start would be taken for an opening quote only with
    // a matching one at the end, which the test above catches.
    if (blankAtEnd || quoted)
        return "\"" + clean + "\"";
    return clean;
}

std::string CIniFile::DecodeValue(const std::string& text)
{
    std::string value = TrimSpaces(text);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

void CIniFile::Parse(const std::string& text)
{
    m_sections.clear();
    m_sectionIndex.clear();
    std::size_t start = 0;
    // One byte-order mark at the start is not part of the first line; it is
    // written back as it was. A second mark is text of the first line.
    m_byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (m_byteOrderMark)
        start = 3;
    Section* current = nullptr;
    while (start < text.size()) {
        // Lines end with LF, CR LF or a lone CR (files of old systems); CRs
        // before the LF belong to the line end. A CR kept inside a value
        // would be written as a blank, and the file would read otherwise.
        const std::size_t found = text.find_first_of("\r\n", start);
        const std::size_t end = found == std::string::npos ? text.size() : found;
        std::string line = text.substr(start, end - start);
        start = end;
        while (start < text.size() && text[start] == '\r')
            ++start;
        if (start < text.size() && text[start] == '\n')
            ++start;

        std::string trimmed = TrimSpaces(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            std::size_t close = trimmed.rfind(']');
            if (close != std::string::npos && close > 0) {
                Section section;
                section.headerLine = line;
                section.name = trimmed.substr(1, close - 1);
                m_sectionIndex.emplace(Fold(section.name), m_sections.size());
                m_sections.push_back(std::move(section));
                current = &m_sections.back();
                continue;
            }
        }
        if (!current) {
            Section preamble;
            preamble.hasHeader = false;
            m_sections.push_back(std::move(preamble));
            current = &m_sections.back();
        }
        Line entry;
        std::size_t eq = line.find('=');
        if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos
            && !TrimSpaces(line.substr(0, eq)).empty()) {
            entry.kind = Line::Entry;
            entry.raw = TrimSpaces(line.substr(0, eq));
            entry.value = DecodeValue(line.substr(eq + 1));
            AddEntry(*current, std::move(entry));
        } else {
            entry.raw = line;
            current->tail.push_back(std::move(entry));
        }
    }
}

std::string CIniFile::ToText() const
{
    std::string out;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            out += section.headerLine + "\r\n";
        for (const std::vector<Line>* part : {&section.lines, &section.tail})
            for (const Line& line : *part) {
                if (line.kind == Line::Entry)
                    out += line.raw + "=" + EncodeValue(line.value) + "\r\n";
                else
                    out += line.raw + "\r\n";
            }
    }
    // A text that starts with a mark of its own (a first key beginning with
    // one) gets the file's mark before it, so that reading takes off only
    // the added one and the key comes back whole.
    static const std::string kMark = "\xEF\xBB\xBF";
    if (m_byteOrderMark || out.compare(0, kMark.size(), kMark) == 0)
        out.insert(0, kMark);
    return out;
}

bool CIniFile::Load(const std::string& path)
{
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing, m_loadError)) {
        m_sections.clear();
        m_sectionIndex.clear();
        m_byteOrderMark = false;
        return missing;
    }
    Parse(text);
    return true;
}

bool CIniFile::Save(const std::string& path) const
{
    return WriteWholeFile(path, ToText());
}

CIniFile::Section* CIniFile::FindSection(const std::string& name)
{
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const CIniFile::Section* CIniFile::FindSection(const std::string& name) const
{
    CountSteps(1);
    const auto found = m_sectionIndex.find(Fold(name));
    return found == m_sectionIndex.end() ? nullptr : &m_sections[found->second];
}

CIniFile::Line* CIniFile::FindKey(Section& section, const std::string& key)
{
    return const_cast<Line*>(FindKey(std::as_const(section), key));
}

const CIniFile::Line* CIniFile::FindKey(const Section& section, const std::string& key)
{
    CountSteps(1);
    const auto found = section.keys.find(Fold(key));
    return found == section.keys.end() ? nullptr : &section.lines[found->second];
}

bool CIniFile::GetString(const std::string& section, const std::string& key, std::string& value) const
{
    const Section* s = FindSection(section);
    if (!s)
        return false;
    const Line* line = FindKey(*s, key);
    if (!line)
        return false;
    value = line->value;
    return true;
}

std::string CIniFile::GetString(
    const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    std::string value;
    return GetString(section, key, value) ? value : defaultValue;
}

bool CIniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    if (TrimSpaces(section).empty() || TrimSpaces(key).empty() || HasLineBreak(section) || HasLineBreak(key)
        || key.find('=') != std::string::npos)
        return false;
    // A key that starts like a comment or a section would not read back as a key.
    const std::string trimmedKey = TrimSpaces(key);
    if (trimmedKey.front() == ';' || trimmedKey.front() == '[')
        return false;
    Section* s = FindSection(section);
    if (!s) {
        // A blank line between the last section and the new one.
        if (!m_sections.empty()) {
            Section& last = m_sections.back();
            const Line* lastLine = !last.tail.empty() ? &last.tail.back()
                : !last.lines.empty()                 ? &last.lines.back()
                                                      : nullptr;
            if (!lastLine || !TrimSpaces(lastLine->raw).empty() || lastLine->kind == Line::Entry)
                last.tail.push_back(Line {});
        }
        Section added;
        added.headerLine = "[" + section + "]";
        added.name = section;
        m_sectionIndex.emplace(Fold(section), m_sections.size());
        m_sections.push_back(std::move(added));
        s = &m_sections.back();
    }
    if (Line* line = FindKey(*s, key)) {
        line->value = value;
        return true;
    }
    // After the section's last key, so that blank lines and comments that
    // close the section stay where they are.
    Line entry;
    entry.kind = Line::Entry;
    entry.raw = trimmedKey;
    entry.value = value;
    s->keys.emplace(Fold(trimmedKey), s->lines.size());
    s->lines.push_back(std::move(entry));
    return true;
}

bool CIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    Section* s = FindSection(section);
    if (!s)
        return false;
    const auto found = s->keys.find(Fold(key));
    if (found == s->keys.end())
        return false;
    s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(found->second));
    IndexKeys(*s);
    return true;
}

bool CIniFile::DeleteSection(const std::string& section)
{
    const auto found = m_sectionIndex.find(Fold(section));
    if (found == m_sectionIndex.end())
        return false;
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(found->second));
    IndexSections();
    return true;
}

bool CIniFile::HasSection(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

std::vector<std::string> CIniFile::GetSectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections)
        if (section.hasHeader)
            names.push_back(section.name);
    return names;
}

std::vector<std::string> CIniFile::GetKeyNames(const std::string& section) const
{
    std::vector<std::string> names;
    if (const Section* s = FindSection(section))
        for (const Line& line : s->lines)
            if (line.kind == Line::Entry)
                names.push_back(line.raw);
    return names;
}

// ---------------------------------------------------------------------------
// Profile functions with a cache of parsed files.

namespace {
struct CachedFile {
    CIniFile profile;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified { };
    // Open write batches on the file: while there are any, writes change the
    // cached copy only (pending) and the copy is not read again from disk.
    int batches = 0;
    bool pending = false;
};

std::mutex g_cacheMutex;
std::map<std::string, CachedFile>& Cache()
{
    static std::map<std::string, CachedFile> cache;
    return cache;
}

bool SameStat(const CachedFile& cached, bool exists, const struct stat& st)
{
    if (cached.exists != exists)
        return false;
    if (!exists)
        return true;
    return cached.device == st.st_dev && cached.inode == st.st_ino && cached.size == st.st_size
        && cached.modified.tv_sec == st.st_mtim.tv_sec && cached.modified.tv_nsec == st.st_mtim.tv_nsec;
}

void Remember(CachedFile& cached, const std::string& file)
{
    struct stat st { };
    cached.exists = ::stat(file.c_str(), &st) == 0;
    cached.device = st.st_dev;
    cached.inode = st.st_ino;
    cached.size = st.st_size;
    cached.modified = st.st_mtim;
}

// The parsed file, read again when it changed; null when it cannot be read.
// Called with the cache mutex held.
CachedFile* Current(const std::string& file)
{
    struct stat st { };
    const bool exists = ::stat(file.c_str(), &st) == 0;
    auto& cache = Cache();
    auto it = cache.find(file);
    if (it != cache.end() && (it->second.batches > 0 || SameStat(it->second, exists, st)))
        return &it->second;
    CachedFile fresh;
    if (!fresh.profile.Load(file)) {
        if (it != cache.end())
            cache.erase(it);
        return nullptr;
    }
    Remember(fresh, file);
    CachedFile& slot = cache[file];
    slot = std::move(fresh);
    return &slot;
}

template <class Change> bool ChangeProfile(const std::string& file, Change change)
{
    if (file.empty())
        return false;
    std::lock_guard<std::mutex> guard(g_cacheMutex);
    CachedFile* cached = Current(file);
    if (!cached)
        return false;
    // A refused change leaves the profile as it was; a file that cannot be
    // written is read again at the next call.
    const int result = change(cached->profile); // -1 refused, 0 nothing to change, 1 changed
    if (result <= 0)
        return result == 0;
    if (cached->batches > 0) {
        cached->pending = true;
        return true;
    }
    if (!cached->profile.Save(file)) {
        Cache().erase(file);
        return false;
    }
    Remember(*cached, file);
    return true;
}
} // namespace

bool LookupProfileString(
    const std::string& section, const std::string& key, const std::string& file, std::string& value)
{
    if (file.empty())
        return false;
    std::lock_guard<std::mutex> guard(g_cacheMutex);
    CachedFile* cached = Current(file);
    return cached && cached->profile.GetString(section, key, value);
}

std::string ReadProfileString(
    const std::string& section, const std::string& key, const std::string& defaultValue, const std::string& file)
{
    std::string value;
    return LookupProfileString(section, key, file, value) ? value : defaultValue;
}

bool WriteProfileString(
    const std::string& section, const std::string& key, const std::string& value, const std::string& file)
{
    return ChangeProfile(file, [&](CIniFile& profile) { return profile.SetString(section, key, value) ? 1 : -1; });
}

bool DeleteProfileKey(const std::string& section, const std::string& key, const std::string& file)
{
    return ChangeProfile(file, [&](CIniFile& profile) { return profile.DeleteKey(section, key) ? 1 : 0; });
}

bool DeleteProfileSection(const std::string& section, const std::string& file)
{
    return ChangeProfile(file, [&](CIniFile& profile) { return profile.DeleteSection(section) ? 1 : 0; });
}

void FlushProfileCache(const std::string& file)
{
    // A file with an open write batch keeps its pending copy.
    std::lock_guard<std::mutex> guard(g_cacheMutex);
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end();) {
        if ((file.empty() || it->first == file) && it->second.batches == 0)
            it = cache.erase(it);
        else
            ++it;
    }
}

CProfileWriteBatch::CProfileWriteBatch(std::string file) : m_file(std::move(file))
{
    if (m_file.empty())
        return;
    std::lock_guard<std::mutex> guard(g_cacheMutex);
    if (CachedFile* cached = Current(m_file)) {
        ++cached->batches;
        m_open = true;
    }
}

CProfileWriteBatch::~CProfileWriteBatch()
{
    Commit();
}

bool CProfileWriteBatch::Commit()
{
    if (!m_open)
        return m_written;
    m_open = false;
    std::lock_guard<std::mutex> guard(g_cacheMutex);
    auto& cache = Cache();
    auto it = cache.find(m_file);
    if (it == cache.end())
        return m_written = false;
    CachedFile& cached = it->second;
    if (--cached.batches > 0 || !cached.pending)
        return m_written = true;
    cached.pending = false;
    if (!cached.profile.Save(m_file)) {
        cache.erase(it);
        return m_written = false;
    }
    Remember(cached, m_file);
    return m_written = true;
}
