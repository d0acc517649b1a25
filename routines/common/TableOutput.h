#pragma once
// The dBase result tables of the distance-analysis routines, written aside and
// put in place only once complete, so that a failed write never leaves a
// broken table where a good one was.
#include <functional>
#include <string>

class CDbfFile;

// The table's final name: the chosen name with the stem put in front of its
// file name and ".dbf" (mode 512: ".dat") in place of its extension.
std::string ResultTablePath(const std::string& chosen, const std::string& stem, int mode);

// Creates the table beside its final place, has `fill` add fields and
// records, closes it and so puts it in place (CFileReplacement). False with
// the reason in `error` when any step fails (the partial file is removed).
bool WriteTableAside(const std::string& finalPath, int mode, const std::function<bool(CDbfFile&)>& fill,
                     std::string& error);
