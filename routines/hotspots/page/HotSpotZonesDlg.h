#pragma once
// The "'Hot Spot' Analysis of Zones" page: the local Moran and local
// Getis-Ord statistics of zones and the zonal nearest-neighbour clustering,
// their output selectors, and for each local statistic a column of zone
// identifiers read from the first primary file. It holds the record its
// routines run with (ZoneSettings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/PageSelectors.h"
#include "app/shell/TabRegistry.h"
#include "data/formats/DataFileInfo.h"
#include "routines/common/page/RecordPage.h"
#include "routines/hotspots/ZoneSettings.h"

class CHotSpotZonesDlg : public CRecordPage<CHotSpotZonesSettings> {
public:
    // The output selectors.
    enum { LMORAN_OUT, GETIS_ORD_OUT, NNH_OUT, NNH_ELLIPSE, NNH_HULL, SELECTOR_COUNT };
    // The two identifier tables.
    enum { LOCAL_MORAN = 0, GETIS_ORD = 1 };
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CHotSpotZonesDlg(CPageOwner* owner);
    ~CHotSpotZonesDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    CSaveOutputDlg& GetSelector(int index) { return *m_selectors[index]; }

    // --- zone identifiers ---
    // The identifier texts of the local Moran and of the Getis-Ord (none
    // when never built); entry i belongs to record i of the first primary file.
    const std::vector<std::string>* GetLocalMoranIdTable() const;
    const std::vector<std::string>* GetGetisOrdIdTable() const;
    // The chosen entry of the respective "ID:" combo (the column's name).
    std::string GetLocalMoranIdField() const;
    std::string GetGetisOrdIdField() const;
    // The name of the Getis-Ord identifier column last chosen.
    const std::string& GetGetisOrdRememberedField() const { return m_fields.getisOrdIds.field; }
    // Fills the combo with the column names of the first primary file and
    // selects the first (empty when that file is neither a dBase table nor a
    // point shapefile: no column of it gives identifiers).
    void FillIdFieldCombo(unsigned combo);
    // Reads the column of the first primary file into the identifier table
    // of the local Moran (0) or the Getis-Ord (1); a file that is neither a
    // dBase table nor a point shapefile leaves the table as it was.
    void BuildIdTable(int column, int which);
    // When the primary file changed since it was last read: both combos
    // refilled, both tables rebuilt from the first column.
    void RefreshIdSources();

protected:
    bool OnInitDialog() override;
    // The selectors, ahead of the record's keys.
    bool LoadFirst(const std::string& file) override;
    bool SaveFirst(const std::string& file) override;
    // The identifier tables from the columns the file names.
    void AfterLoad() override;
    // The weight or intensity choice checked against the data, the
    // identifier sources against the primary file.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    // A weight or intensity choice whose variable is not assigned is no
    // choice (on a shown page).
    void DropUnassignedValue();
    // A local statistic's box was clicked: its identifier table is built
    // when it is ticked and has none.
    void OnLocalStatisticClicked(int which);
    void OnIdChanged(int which);
    // The first file of the primary input file set (none without one), and
    // the number of files of that set.
    const CDataFileInfo* PrimaryFile() const;
    int PrimaryFileCount() const;
    // The first primary file when it can give identifiers (a dBase table or
    // a point shapefile); none otherwise.
    const CDataFileInfo* IdSource() const;

    // The identifier table of the local Moran (0) or the Getis-Ord (1), and
    // the index of its column.
    CZoneIdTable& Table(int which);
    const CZoneIdTable& Table(int which) const;
    int& IdField(int which);

    CPageSelectors m_selectors;
    std::string m_strLastPrimaryFile;
};
