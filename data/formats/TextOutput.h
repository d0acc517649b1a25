#pragma once
// What the text layer and grid writers share: making their file from the
// layer's path, and putting names into fields so that no name can break the
// format around it.
#include <string>

#include "platform/Exceptions.h"
#include "platform/TextFile.h"

// Creates folder + base name of the path + extension (an existing file is
// replaced) for writing in text mode, so each "\n" written ends its line with
// CR LF. False, with the reason in error when given, when the path has no file
// name or the file cannot be made.
bool CreateTextOutput(CTextFile& file, const std::string& path, const char* extension, CFileException* error);

// The text between double quotes, each double quote inside doubled: a
// character field of a delimited line ("a,b" stays one field, a "q" stays text).
std::string QuoteField(const std::string& text);

// The text as XML character data: &, <, >, " and ' as entities; control
// characters that XML 1.0 does not allow are dropped; bytes that are not
// UTF-8 are taken as Latin-1 characters, so the result is always valid UTF-8.
std::string EscapeXml(const std::string& text);
