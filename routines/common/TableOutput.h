#pragma once
// The dBase result tables of the distance-analysis routines, written aside and
// put in place only once complete, so that a failed write never leaves a
// broken table where a good one was.
#include <functional>
#include <string>

class CDbfFile;
class CFileReplacement;
class CReportWriter;
struct COutputSelection;

// The table's final name: the chosen name with the stem put in front of its
// file name and ".dbf" (mode 512: ".dat") in place of its extension.
std::string ResultTablePath(const std::string& chosen, const std::string& stem, int mode);

// Creates the table beside its final place, has `fill` add fields and
// records, closes it and so puts it in place (CFileReplacement). False with
// the reason in `error` (never empty) when any step fails (the partial file
// is removed).
bool WriteTableAside(const std::string& finalPath, int mode, const std::function<bool(CDbfFile&)>& fill,
                     std::string& error);

// A routine's result table: the selection's dBase table (none for another
// code) with the stem in front of its name, written
// aside by `fill`. One that cannot be written fails the run, named with the
// reason in the report ("Error: the table <file> was not written:
// <reason>"); false then.
bool WriteResultTable(CReportWriter report, const COutputSelection& selection, const std::string& stem,
    const std::function<bool(CDbfFile&)>& fill);

// The two ends of WriteTableAside for a writer that keeps its table open
// across other work (or puts it in a group of its own): every failure is
// noted for the session (NoteWriteFailure), so a scripted session ends with
// status 3 whatever way the writer then tells it.
// Creates the table (CDbfFile::Create, in the group when given); false with
// the reason in `error`.
bool CreateTableAside(CDbfFile& table, const std::string& path, std::string& error, CFileReplacement* group = nullptr);
// Completes a created table: when `ok`, closes it (and so puts it in place,
// or leaves it to its group); otherwise abandons it (the old file stays).
// False with the reason in `error` (the table's own, empty when it has none)
// when it was abandoned or could not be completed.
bool FinishTableAside(CDbfFile& table, bool ok, std::string& error);
