/*
 * Creates output files that take the place of old ones only at the end, and makes text fit for
 * delimited and XML output. CreateTextOutput registers the target with the caller's group and
 * opens the temporary file; after writing, the caller passes the same group to FinishReplacement,
 * which commits or abandons it. The two text functions keep no state.
 */
#include "data/formats/TextOutput.h"

#include <cerrno>
#include <cstring>

#include "data/PathUtil.h"

bool CreateTextOutput(CTextFile& file, CFileReplacement& group, const std::string& path, const char* extension,
                      CFileException* error)
{
    std::string folder, name;
    SplitPathNoExtension(path, folder, name);
    const std::string fileName = folder + name + extension;
    if (name.empty()) {
        if (error)
            *error = CFileException(fileName, ENOENT, "No file name was given");
        return false;
    }
    std::string temporary;
    try {
        temporary = group.Add(fileName);
    } catch (const CFileException& e) {
        if (error)
            *error = e;
        return false;
    }
    if (!file.Open(temporary, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText)) {
        // The error carries the target's name, not the temporary one. The entry already added to
        // the group is not taken back here.
        if (error)
            *error = CFileException(fileName, file.GetLastError(), std::strerror(file.GetLastError()));
        return false;
    }
    file.SetReportedName(fileName);
    return true;
}

void FinishReplacement(CFileReplacement& group, const std::function<void()>& finish)
{
    // Any exception from finish abandons the group before it is passed on. Commit stands outside
    // the try, so Abandon is not called here when Commit itself throws.
    try {
        finish();
    } catch (...) {
        group.Abandon();
        throw;
    }
    group.Commit();
}

std::string QuoteField(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    // The text a"b becomes "a""b", six characters from three; line breaks pass through unchanged.
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {
// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length;
    unsigned minimum;
    unsigned code;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would exceed 0x10FFFF, so
    // none of them is a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and U+FFFE and
    // U+FFFF, which XML 1.0 does not allow.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}
} // namespace

std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // The loop header has no increment because each branch advances i by the bytes it consumed.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // A Latin-1 byte: U+0080..U+00FF in two bytes.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            // Only one byte is consumed, so the next is tested afresh as a possible lead byte. A
            // lone 0xE9 has become C3 A9.
            ++i;
        }
    }
    return out;
}
