/*
 * Writes point sets as KML placemarks, one document per Open. Opening creates the output through a
 * replacement object. Each write then appends placemarks, with the header put before the first,
 * and Close adds the closing tags and finishes the replacement. The mode given to Open picks both
 * the header's style and the placemark shape that Write produces, so it has to stay the same until
 * Close.
 */
#include "data/formats/KmlFile.h"

#include <vector>

#include "data/StringUtil.h"
#include "data/formats/TextOutput.h"

// An exception leaving a destructor would end the program, so a failure here is lost; call Close()
// first to learn of one.
CKmlFile::~CKmlFile()
{
    try {
        Close();
    } catch (...) {
    }
}

// Both modes define the same style id, which is the one the placemarks refer to.
std::string CKmlFile::Header(int mode)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
                       "<Document>\n"
                       "<name>Zentrafel Places</name>\n"
                       "<Style id=\"highlightPlacemark\"><IconStyle><Icon><href>placemark_highlight.png</href></Icon>"
                       "</IconStyle></Style>\n"
                       "<Style id=\"normalPlacemark\"><IconStyle><Icon><href>placemark_normal.png</href></Icon>"
                       "</IconStyle></Style>\n"
                       "<Style id=\"RedLineGreenPoly\">\n";
    if (mode == MODE_POINTS)
        text += "<PointStyle><color>ff0000ff</color><width>2</width></PointStyle></Style>\n";
    else
        text += "<LineStyle><color>ff0000ff</color><width>2</width></LineStyle><PolyStyle><color>7f00ff00</color>"
                "</PolyStyle></Style>\n";
    return text;
}

bool CKmlFile::Open(const std::string& path, int mode, CFileException* error)
{
    Close(); // the previous document is finished in its own mode
    m_path = path;
    m_mode = mode;
    auto file = std::make_unique<CTextFile>();
    if (!CreateTextOutput(*file, m_replacement, path, ".kml", error)) {
        m_replacement.Abandon();
        return false;
    }
    // Set only on success: after a failed Open there is no file, so Write returns 0 and Close does
    // nothing.
    m_file = std::move(file);
    return true;
}

int CKmlFile::Write(int pointCount, const double* points, const std::string& name)
{
    if (!m_file)
        return 0;
    // A negative count is taken as 0; in line mode that still writes a placemark, with no
    // coordinates.
    const std::size_t n = pointCount > 0 ? static_cast<std::size_t>(pointCount) : 0;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The input holds x,y pairs: for two points, x takes items 0 and 2, y items 1 and 3.
        x[i] = points[2 * i];
        y[i] = points[2 * i + 1];
    }
    if (m_mode == MODE_POINTS)
        WritePoints(static_cast<int>(n), x.data(), y.data(), name);
    else
        WriteLine(static_cast<int>(n), x.data(), y.data(), name);
    return 1;
}

void CKmlFile::BeginWrite()
{
    // The count also tells Close whether the header is out. Callers check m_file first, as it is
    // used unchecked here.
    if (m_writes == 0)
        m_file->WriteString(Header(m_mode));
    ++m_writes;
}

void CKmlFile::WritePoints(int count, const double* xValues, const double* yValues, const std::string& name)
{
    if (!m_file)
        return;
    BeginWrite();
    const std::string nameLine = "<name>" + EscapeXml(name) + "</name>\n";
    std::string text;
    // One placemark per point, all with the same name; 10.5 and 50.25 become
    // "10.500000,50.250000,0".
    for (int i = 0; i < count; ++i) {
        text += "<Placemark>\n" + nameLine +
                "<styleUrl>#RedLineGreenPoly</styleUrl>\n"
                "<altitudeMode>relativeToGround</altitudeMode><altitude>100</altitude>\n" +
                Format("<Point><coordinates> %f,%f,0</coordinates></Point>\n", xValues[i], yValues[i]) +
                "</Placemark>\n";
    }
    m_file->WriteString(text);
}

void CKmlFile::WriteLine(int count, const double* xValues, const double* yValues, const std::string& name)
{
    if (!m_file)
        return;
    BeginWrite();
    std::string text = "<Placemark>\n<name>" + EscapeXml(name) +
                       "</name>\n"
                       "<styleUrl>#RedLineGreenPoly</styleUrl>\n"
                       "<LineString><extrude>1</extrude><tessellate>1</tessellate><altitudeMode>relativeToGround"
                       "</altitudeMode><altitude>100</altitude>\n"
                       "<coordinates>\n";
    for (int i = 0; i < count; ++i)
        text += Format("%f,%f,20\n", xValues[i], yValues[i]);
    text += "</coordinates>\n</LineString></Placemark>\n";
    m_file->WriteString(text);
}

void CKmlFile::Close()
{
    // The members are cleared before any writing, so if that throws the object is already closed
    // and a second Close, such as the destructor's, returns early.
    std::unique_ptr<CTextFile> file = std::move(m_file);
    const int writes = m_writes;
    m_writes = 0;
    if (!file)
        return;
    // A document without placemarks still gets its header: it is complete.
    std::string end;
    if (writes == 0)
        end = Header(m_mode);
    end += "</Document></kml>";
    FinishReplacement(m_replacement, [&] {
        file->WriteString(end);
        file->Finish();
    });
}
