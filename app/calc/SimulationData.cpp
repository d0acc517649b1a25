/*
 * Makes the random point sets that simulation runs compute on and, when a dump is asked for,
 * passes them through a dBase table so that the run works on the values as the table stores them.
 * DrawUniformRunSet draws a set in the box from MakeSimulationBox, and DumpRunSet hands it to
 * DumpSimulatedData, which writes it and reads it back. A failed dump comes back as null with its
 * reason in the run's record, and the run then goes on with the set in memory.
 */
#include "app/calc/SimulationData.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/calc/RunSettings.h"
#include "app/calc/Simulation.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "platform/HostServices.h"

// Bounds of 0 to 10 on both axes with a study area of 400 give a factor of sqrt(400 / 100) = 2
// about the centre 5, so the box runs from -5 to 15 on both axes.
CSimulationBox MakeSimulationBox(const CPointSet& real, double studyArea)
{
    CSimulationBox box;
    real.GetBounds(box.minX, box.minY, box.maxX, box.maxY);
    real.GetTimeRange(box.minTime, box.maxTime);
    // The four bounds go in as the real set's and come out scaled, so GetBounds has to run first.
    const bool hasArea = ScaleBoxToArea(real, studyArea, box.minX, box.minY, box.maxX, box.maxY);
    box.flat = !hasArea;
    return box;
}

std::string SimulatedDataPath(const std::string& folder, const std::string& shortName, int runNumber)
{
    return JoinPath(folder, Format("sim_data_%s_%d.dbf", shortName.c_str(), runNumber));
}

std::unique_ptr<CPointSet> DumpSimulatedData(const CPointSet& set, const std::string& path, std::string* error)
{
    // Gives each failure the same exit: the reason goes to the caller's string, if there is one,
    // and the result is null.
    auto fail = [error](const std::string& text) -> std::unique_ptr<CPointSet> {
        if (error)
            *error = text;
        return nullptr;
    };
    const int n = set.GetCount();
    std::string written;
    try {
        CDbfFile table;
        table.SetMode(CDbfFile::MODE_DBF);
        CFileException createError;
        // The table's own message is preferred; the exception's text stands in when the table has
        // none.
        if (!table.Create(path, &createError))
            return fail(table.GetErrorText().empty() ? createError.what() : table.GetErrorText());
        // The path the table reports is the one opened again for reading, so the two passes work
        // on the same file.
        written = table.GetFilePath();
        // The order of these calls fixes the field numbers 0, 1 and 2 that WriteDouble uses below.
        // Digits past the sixth decimal do not survive the round trip.
        if (!table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6) || !table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6) ||
            !table.AddField("T", CDbfFile::FIELD_DECIMAL, 15, 6))
            return fail("the fields could not be made");
        for (int i = 0; i < n; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            const int record = table.AppendRecord();
            if (record < 0 || !table.WriteDouble(record, 0, p->x) || !table.WriteDouble(record, 1, p->y) ||
                !table.WriteDouble(record, 2, p->time))
                return fail("a record could not be written");
        }
        // Closed before the file is opened again, so that the second pass reads a finished table.
        table.Close();
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // The run goes on with what the file holds.
    CDbfFile table;
    if (!table.Open(written, true))
        return fail(table.GetErrorText());
    // Records and points are matched by position below, so the counts have to agree before any
    // value is taken over.
    if (table.GetRecordCount() != n)
        return fail("the table holds a different number of records");
    const int fx = table.FindField("X");
    const int fy = table.FindField("Y");
    const int ft = table.FindField("T");
    if (fx < 0 || fy < 0 || ft < 0)
        return fail("the table lacks its fields");
    auto copy = std::make_unique<CPointCollector>(set);
    copy->Reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Starts from the whole source point, because the table carries just x, y and time.
        CDataPoint record = *set.GetPoint(i);
        record.x = table.ReadDouble(i, fx);
        record.y = table.ReadDouble(i, fy);
        record.time = table.ReadDouble(i, ft);
        copy->Add(record);
    }
    table.Close();
    copy->Finish();
    return copy;
}

std::unique_ptr<CPointSet> DumpRunSet(
    const CRunContext& context, const std::string& shortName, const CPointSet& set, int run, CSimulationRecord& record)
{
    const std::string path = SimulatedDataPath(context.dumpFolder, shortName, run);
    std::string error;
    std::error_code folderError;
    std::unique_ptr<CPointSet> dumped;
    // The folder is tested first so that a missing one gets its own reason, and the error_code
    // form returns false where the other would throw. The second condition also assigns the dumped
    // set; its general reason is used when DumpSimulatedData gave none.
    if (!std::filesystem::is_directory(context.dumpFolder, folderError))
        error = "the folder does not exist";
    else if (!(dumped = DumpSimulatedData(set, path, &error)) && error.empty())
        error = "the table could not be written";
    if (dumped)
        return dumped;
    // Noted for each failed dump, while the record keeps the first reason and later failures do
    // not overwrite it.
    NoteWriteFailure();
    if (record.dumpError.empty())
        record.dumpError = path + ": " + error;
    return nullptr;
}

std::unique_ptr<CPointSet> DrawUniformRunSet(const CPointSet& real, double studyArea, const CRunContext& context,
    const std::string& shortName, int run, CRandomStream& stream, CSimulationRecord& record)
{
    const CSimulationBox box = MakeSimulationBox(real, studyArea);
    std::unique_ptr<CPointSet> simulated = std::make_unique<CRandomPointSet>(stream, real.GetCount(), box.minX,
        box.minY, box.maxX, box.maxY, box.minTime, box.maxTime, real.GetCoordinateCode(), real.GetDistanceType(),
        real.GetDataUnit(), real.GetTimeUnit(), real.GetNetwork());
    simulated->SetStudyArea(real.GetStudyArea());
    if (!context.dumpSimulatedData)
        return simulated;
    std::unique_ptr<CPointSet> dumped = DumpRunSet(context, shortName, *simulated, run, record);
    // DumpRunSet has already recorded the failure, so the drawn set is returned with its full
    // precision.
    if (!dumped)
        return simulated;
    // The set read back is another object than the drawn one, so it is given the study area too.
    dumped->SetStudyArea(real.GetStudyArea());
    return dumped;
}

std::string FlatSimulationBoxNote(double studyArea)
{
    // Zero and negative areas both count as not given, as they do for the box.
    return studyArea > 0.0 ? "    Note: the points have no area (one point, or points on one line); the simulated "
                             "points are drawn in a box opened about their centre to the study area."
                           : "    Note: the points have no area (one point, or points on one line) and no study "
                             "area was given; the simulated points lie on the points' own spot or line.";
}
