/*
 * Keeps a copy of a point set whose intensities are reshuffled for permutation runs. The
 * constructor copies the locations once; Permute then overwrites the intensities in place, so the
 * points hold the latest run's values until the next call, and Dump writes whatever they hold at
 * that moment. PointIntensities reads a set's values in the order Permute expects.
 */
#include "routines/common/PermutationDataSet.h"

#include <filesystem>

#include "platform/HostServices.h"

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/formats/DbfFile.h"
#include "data/formats/PointListSource.h"
#include "data/statistics/Permutation.h"

CPermutationDataSet::CPermutationDataSet(const CPointSet& real)
{
    const int n = real.GetCount();
    CPointListSource source(
        n, real.GetCoordinateCode(), real.GetDistanceType(), real.GetDataUnit(), real.GetTimeUnit());
    // The permuted set measures through the real set's street network.
    source.m_network = real.GetNetwork();
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = real.GetPoint(i);
        source.Add(p->x, p->y, p->intensity, 1.0);
    }
    source.Clear();
    m_set = std::make_unique<CPointSet>(source);
    // Permute and its callers match values to points by index, so a set with fewer points would
    // pair them wrongly.
    if (m_set->GetCount() != n)
        throw CSpatialException("The permuted data set lost points");
}

CPermutationDataSet::~CPermutationDataSet() = default;

// Works on its own copy of the values, so a caller can pass the same real values for each run.
// There must be at least one value for each point.
std::vector<double> CPermutationDataSet::Permute(std::vector<double> values, CPermutationRandom& random)
{
    PermuteValues(values, random);
    for (int i = 0; i < m_set->GetCount(); ++i)
        m_set->GetWritablePoint(i)->intensity = values[static_cast<std::size_t>(i)];
    return values;
}

bool CPermutationDataSet::Dump(const std::string& path, std::string& error) const
{
    // A folder that is not there is said by the caller (once), not by a box
    // per run; the session learns that a write failed.
    std::error_code folderError;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A path without a folder part skips the test. The error code keeps is_directory from
    // throwing, and a failed look-up counts as no folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, folderError)) {
        error = path + ": its folder does not exist";
        NoteWriteFailure();
        return false;
    }
    try {
        CDbfFile table;
        table.SetMode(CDbfFile::MODE_DBF);
        CFileException createError;
        if (!table.Create(path, &createError)) {
            error = path + ": " + (table.GetErrorText().empty() ? createError.what() : table.GetErrorText());
            return false;
        }
        // The order matters: these become fields 0 to 3, which the writes below address by number.
        for (const char* field : {"X", "Y", "T", "I"})
            if (!table.AddField(field, CDbfFile::FIELD_DECIMAL, 15, 6)) {
                error = path + ": the fields could not be made";
                return false;
            }
        for (int i = 0; i < m_set->GetCount(); ++i) {
            const CDataPoint* p = m_set->GetPoint(i);
            const int record = table.AppendRecord();
            if (record < 0 || !table.WriteDouble(record, 0, p->x) || !table.WriteDouble(record, 1, p->y)
                || !table.WriteDouble(record, 2, p->time) || !table.WriteDouble(record, 3, p->intensity)) {
                error = path + ": a record could not be written";
                return false;
            }
        }
        // Closed inside the try block, so an exception from closing is reported as a failed dump
        // too.
        table.Close();
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

std::vector<double> PointIntensities(const CPointSet& set)
{
    std::vector<double> values(static_cast<std::size_t>(set.GetCount()));
    for (int i = 0; i < set.GetCount(); ++i)
        values[static_cast<std::size_t>(i)] = set.GetPoint(i)->intensity;
    return values;
}
