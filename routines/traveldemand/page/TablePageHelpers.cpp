/*
 * Gives the zone-model pages one way to find a table, list its fields and drive their output
 * selectors. The path of a table comes from the page's owner: RefreshZoneTable asks
 * InputXTablePath for it and reads the field names when the path differs from the one held. The
 * helpers keep no state of their own; the caller owns the table name, the field list and the
 * selectors passed in.
 */
#include "routines/traveldemand/page/TablePageHelpers.h"

#include "app/setup/SaveOutputDlg.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/CommonDialogs.h"
#include "routines/common/DecayFunction.h"
#include "routines/traveldemand/WorksheetSettings.h"
#include "routines/traveldemand/page/ProjectDirDlg.h"

const char* const kDbaseTableFilter = "Dbase File (*.dbf)|*.dbf|All Files (*.*)|*.*||";
const std::vector<std::string> kDistanceUnitNames = {"Miles", "Nautical miles", "Feet", "Kilometers", "Meters"};
// The five decay functions' names.
const std::vector<std::string> kImpedanceDistributions = [] {
    // The names come as an array closed by a null pointer, so the loop needs no count and follows
    // any change in that array.
    std::vector<std::string> names;
    for (const char* const* name = GetDecayFunctionNames(); *name; ++name)
        names.emplace_back(*name);
    return names;
}();
const char* const kCalibrationFileFilter =
    "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||";

std::string InputXTablePath(const CChildDlg& page, int fileSet)
{
    // A page without an owner gives an empty path, which RefreshZoneTable treats as no table.
    return page.GetOwner() ? page.GetOwner()->GetInputVariableSource(fileSet, VAR_X).file : std::string();
}

std::string BrowseTable(CChildDlg& page, const std::string& initial)
{
    return ChooseFileToOpen(page.GetSafeHwnd(), kDbaseTableFilter, initial);
}

int FirstNamed(const std::vector<std::string>& fields, const std::string& name)
{
    // The first match wins. The fallback 0 cannot be told from a match in the first place; with an
    // empty list FieldAt(fields, 0) then gives an empty name.
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (EqualsIgnoringCase(fields[k], name))
            return static_cast<int>(k);
    return 0;
}

std::string FieldAt(const std::vector<std::string>& fields, int index)
{
    // The sign is tested before the cast, since -1 turned into std::size_t would be a huge index.
    return index >= 0 && index < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(index)]
                                                                 : std::string();
}

void SetZoneFileCount(int fileNum, std::vector<std::string>& entries, InputFile& originFile, InputFile& destFile)
{
    // With two files the choices of both sides stay as they are; with one, a side left on
    // Secondary would name an entry that is gone.
    if (fileNum == 2) {
        entries = {"Primary", "Secondary"};
    } else if (fileNum == 1) {
        entries = {"Primary"};
        originFile = InputFile::Primary;
        destFile = InputFile::Primary;
    }
}

bool RefreshZoneTable(const CChildDlg& page, InputFile file, std::string& table, std::vector<std::string>& fields)
{
    const std::string name = IsInputFile(file) ? InputXTablePath(page, static_cast<int>(file)) : std::string();
    // Tables are compared by path alone, so the same path keeps its fields without reading the
    // file again.
    if (name == table)
        return false;
    table = name;
    fields.clear();
    // Losing the table also counts as a change: the list is left empty and the result is true.
    if (!name.empty())
        fields = CDbfFile::ReadFieldNames(name);
    return true;
}

namespace {
// Every selector with its prefix, in order, until one fails.
template <class Step>
bool EachSelector(std::span<const std::unique_ptr<CSaveOutputDlg>> selectors, std::span<const char* const> prefixes,
                  Step step)
{
    // The prefixes are matched by position, so there must be at least as many as selectors. After
    // a failure the later selectors are not visited, while the earlier ones keep what they did.
    for (std::size_t k = 0; k < selectors.size(); ++k)
        if (!step(*selectors[k], prefixes[k]))
            return false;
    return true;
}
} // namespace

bool LoadSelectors(const CChildDlg& page, std::span<const std::unique_ptr<CSaveOutputDlg>> selectors,
                   std::span<const char* const> prefixes, const std::string& file)
{
    return EachSelector(selectors, prefixes, [&](CSaveOutputDlg& s, const char* p) { return s.LoadParameters(&page, p, file); });
}

bool SaveSelectors(const CChildDlg& page, std::span<const std::unique_ptr<CSaveOutputDlg>> selectors,
                   std::span<const char* const> prefixes, const std::string& file)
{
    return EachSelector(selectors, prefixes, [&](CSaveOutputDlg& s, const char* p) { return s.SaveParameters(&page, p, file); });
}

void OpenZoneOutputSelector(const CChildDlg& page, CSaveOutputDlg& selector, bool layer, ProjectStage stage)
{
    // Only a layer has its KML choice set here, before the selector opens; without an owner it is
    // set to off.
    if (layer) {
        selector.EnableKml(page.GetOwner() && page.GetOwner()->HasSphericalCoordinates());
    }
    OpenStageOutputSelector(page, selector, stage);
}
