#pragma once
// What the text layer and grid writers share: making their file from the
// layer's path, and putting names into fields so that no name can break the
// format around it.
#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

// Opens a file in text mode that will replace folder + base name of the path
// + extension, so each "\n" written ends its line with CR LF. The file is
// written under a temporary name of the group and takes the place of the old
// one only when the group is finished (FinishReplacement). False, with the
// reason in error when given, when the path has no file name, the old file
// cannot be replaced or the temporary one cannot be made.
bool CreateTextOutput(CTextFile& file, CFileReplacement& group, const std::string& path, const char* extension,
                      CFileException* error);

// Runs finish, which completes the group's files (CTextFile::Finish,
// CDbfFile::Close...), then renames them over the old ones. When finish
// throws, or the renames fail, the old files stay as they were, the
// temporary ones are removed and the CFileException is passed on.
void FinishReplacement(CFileReplacement& group, const std::function<void()>& finish);

// The text between double quotes, each double quote inside doubled: a
// character field of a delimited line ("a,b" stays one field, a "q" stays text).
std::string QuoteField(const std::string& text);

// The text as XML character data: &, <, >, " and ' as entities; control
// characters that XML 1.0 does not allow are dropped; bytes that are not
// UTF-8 are taken as Latin-1 characters, so the result is always valid UTF-8.
std::string EscapeXml(const std::string& text);
