/*
 * Writes shapes to a layer file through a format-specific writer, with a lock held around each
 * operation on the open layer. Open picks the writer by output code and copies the projection into
 * its settings, so SetProjection must come before it. The coordinate system clause is instead
 * handed over before every write and may change between shapes. The write methods add the prefix
 * to the shape's name and forward to the writer, returning 0 while no layer is open. Close lets
 * the writer go, and the destructor calls it as a last resort.
 */
#include "data/formats/FileOutput.h"

#include "data/PathUtil.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"
#include "platform/HostServices.h"
#include "data/formats/DbfFile.h"

namespace {
// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}
} // namespace

CFileOutput::CFileOutput(const std::string& prefix, const std::string& path, int code)
    : m_prefix(prefix), m_path(path), m_code(code), m_lock(CreateNamedMutex("CFileOutput", this))
{
}

CFileOutput::~CFileOutput()
{
    // An exception leaving a destructor would end the program, so a failure here is swallowed.
    // Call Close directly to learn of one.
    try {
        Close();
    } catch (...) {
    }
}

// The first four match as beginnings, the last three only as the whole prefix: "ODT1" counts,
// "LOAD1" does not.
bool CFileOutput::IsODLayer(const std::string& prefix)
{
    return StartsWith(prefix, "ODT") || StartsWith(prefix, "PODT") || StartsWith(prefix, "TripMode") ||
           StartsWith(prefix, "ROUTE") || prefix == "DRAW" || prefix == "LOAD" || prefix == "TNET";
}

// Only three formats have an origin-destination form; other codes pass unchanged. So does a code
// already adjusted, which matters because Open stores the result and may run again after Close.
int CFileOutput::AdjustCode(const std::string& prefix, int code)
{
    if (!IsODLayer(prefix))
        return code;
    switch (code) {
    case OUTPUT_SHAPEFILE: return OUTPUT_OD_SHAPEFILE;
    case OUTPUT_BNA: return OUTPUT_OD_BNA;
    case OUTPUT_MIF: return OUTPUT_OD_MIF;
    default: return code;
    }
}

void CFileOutput::SetProjection(const std::string& name, int number, int datum)
{
    CSingleLock lock(m_lock.get(), true);
    m_projectionName = name;
    m_projectionNumber = number;
    m_datum = datum;
}

void CFileOutput::SetCoordSys(const std::string& clause)
{
    CSingleLock lock(m_lock.get(), true);
    m_coordSys = clause;
}

void CFileOutput::Open(int shapeType, bool withValue, bool withDistance, bool withFrequency)
{
    CSingleLock lock(m_lock.get(), true);
    // Opening again with the same shape type keeps the current writer, and the three flags of the
    // later call have no effect.
    if (m_open) {
        if (shapeType != m_shapeType)
            RaiseSpatialError("Trying to reopen file with a different shape type.");
        return;
    }
    if (m_path.empty())
        RaiseSpatialError("Invalid path.");
    std::string folder, name, extension;
    SplitPath(m_path, folder, name, extension);
    if (!FolderExists(folder)) {
        NoteMissingOutputFolder(m_path);
        RaiseSpatialError(kOutputPathWrong);
    }
    m_shapeType = shapeType;
    if (shapeType != 1 && shapeType != 3 && shapeType != 5 && shapeType != 8)
        RaiseSpatialError("Unknown shape type");
    m_code = AdjustCode(m_prefix, m_code);

    CLayerWriterSettings settings;
    settings.path = m_path;
    settings.shapeType = shapeType;
    settings.withValue = withValue;
    settings.withDistance = withDistance;
    settings.withFrequency = withFrequency;
    settings.observed = m_prefix == "LOAD";
    settings.projectionName = m_projectionName;
    settings.projectionNumber = m_projectionNumber;
    settings.datum = m_datum;
    CFileException error;
    std::unique_ptr<CLayerWriter> writer = CreateLayerWriter(m_code, settings, error);
    // The factory gives its reason through error. m_writer and m_open are still unchanged at this
    // point, so a later Open can try again.
    if (!writer)
        throw error;
    m_writer = std::move(writer);
    m_open = true;
}

int CFileOutput::WriteShape(const std::string& name, int pointCount, const double* points, int frequency)
{
    CSingleLock lock(m_lock.get(), true);
    if (!m_open || !m_writer)
        return 0;
    // Passed on each time, as SetCoordSys may have been called since the last shape.
    m_writer->SetCoordSys(m_coordSys);
    return m_writer->WriteShape(m_prefix + name, pointCount, points, frequency);
}

int CFileOutput::WriteShapeWithValue(const std::string& name, int pointCount, const double* points, double value,
                                     int frequency)
{
    CSingleLock lock(m_lock.get(), true);
    if (!m_open || !m_writer)
        return 0;
    m_writer->SetCoordSys(m_coordSys);
    return m_writer->WriteShapeWithValue(m_prefix + name, pointCount, points, value, frequency);
}

int CFileOutput::WriteODShape(const std::string& name, int pointCount, const double* points, const std::string& originId,
                              const std::string& destinationId, double trips)
{
    CSingleLock lock(m_lock.get(), true);
    if (!m_open || !m_writer)
        return 0;
    m_writer->SetCoordSys(m_coordSys);
    return m_writer->WriteODShape(m_prefix + name, pointCount, points, originId, destinationId, trips);
}

int CFileOutput::WriteShapeWithAttributes(const std::string& name, int pointCount, const double* points, double value,
                                          const std::string& originId, const std::string& destinationId, double trips)
{
    CSingleLock lock(m_lock.get(), true);
    if (!m_open || !m_writer)
        return 0;
    m_writer->SetCoordSys(m_coordSys);
    return m_writer->WriteShapeWithAttributes(m_prefix + name, pointCount, points, value, originId, destinationId,
                                              trips);
}

// The lock is held until the whole batch is written, so other threads' writes wait for it.
int CFileOutput::WriteTripLines(
    const std::string& name, int count, const double* ends, const double* trips, CExecutor* executor)
{
    CSingleLock lock(m_lock.get(), true);
    if (!m_open || !m_writer)
        return 0;
    m_writer->SetCoordSys(m_coordSys);
    return m_writer->WriteTripLines(m_prefix + name, count, ends, trips, executor);
}

void CFileOutput::Close()
{
    CSingleLock lock(m_lock.get(), true);
    // The writer is taken out and the layer marked closed before the writer's own Close runs. If
    // that throws, the writer is still destroyed, and a second Close finds nothing to do.
    std::unique_ptr<CLayerWriter> writer = std::move(m_writer);
    m_open = false;
    if (writer)
        writer->Close();
}
