#pragma once
// The Interpolation II settings page: head-bang smoothing of a rate, a count
// or a rate created from a numerator and a denominator, and the
// interpolation of head-bang values to the reference grid. The page lists the
// columns of the primary data set's dBase table, reads the ID texts and the
// numerator and denominator values when a column is chosen, and hands copies
// of them to its routines at Compute (Interpolation2Settings.h).
#include <memory>
#include <string>
#include <vector>

#include "app/setup/SaveOutputDlg.h"
#include "app/shell/TabRegistry.h"
#include "routines/common/page/DecayKernelDlg.h"
#include "routines/common/page/RecordPage.h"
#include "routines/interpolation/Interpolation2Settings.h"

class CInterpolation2Dlg : public CRecordPage<CInterpolation2Settings> {
public:
    static const char* const kCaption;
    static CPageRegistration Registration();

    explicit CInterpolation2Dlg(CPageOwner* owner);
    ~CInterpolation2Dlg() override;

    // The two switches, the chosen type's keys only while the smoothing is
    // on, then the selectors and the kernel; saved with the chosen type's
    // block first.
    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    void DoDataExchange(CDataExchange* dx) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;

    // Whether a parameter file was loaded (its lists are kept).
    bool IsLoaded() const { return m_bLoaded; }
    CSaveOutputDlg& GetHeadBangSelector() { return *m_hbOutput; }
    CSaveOutputDlg& GetInterpolatedSelector() { return *m_ihbOutput; }
    CDecayKernelDlg& GetKernelDialog() { return *m_kernel; }
    // The name of the data set's table (empty when the page has none) and
    // why its columns are not listed (empty when they are).
    std::string TableName(int file) const;
    const std::string& GetTableNote() const { return m_strNote; }
    // Reads "Z_MEDIAN" of a head-bang table; false (values kept) when it has
    // no numeric such field.
    bool ReadHeadBangFile(const std::string& path);

    // The page rules (the handlers use them).
    void FillColumnList(int id, int fileSetting, int index);
    void ReadIdTexts(int file, int column, HeadBangType type);
    void ReadValues(bool numerator);

protected:
    bool OnInitDialog() override;
    // A page not loaded lists the primary table's columns.
    void OnDataDeclared() override;

private:
    static Rules EnablingRules();
    void OnHeadBang();
    void OnInterpolated();
    void OnIdList(HeadBangType type);
    void OnCreateIdList();
    void OnSelectFile();
    void OnSaveInterpolated();
    void FillAllLists();
    // The number of columns of a data set's table (file 0 the primary, 1 the
    // secondary), -1 when they cannot be listed; and the columns a load read
    // judged against it.
    int ColumnCount(int file) const;
    void KeepColumnsToTables();
    bool AskGridDefined() const;
    // The controls' values taken, the rules run and the record shown.
    void Refresh();
    static bool IsDigits(const std::string& text);
    void OnBaselineTyped(int id);
    void OnBaselineChosen(int id);
    void ExchangeBaseline(CDataExchange* dx, int id, int& index, int& typed);

    std::unique_ptr<CSaveOutputDlg> m_hbOutput;
    std::unique_ptr<CSaveOutputDlg> m_ihbOutput;
    std::unique_ptr<CDecayKernelDlg> m_kernel;
    bool m_bLoaded = false;
    std::string m_strNote;
};
