#pragma once
// The Discrete Choice I and II pages until their controls are built: each
// holds its place in the tab tree and keeps the settings record its routines
// run with, which parameter files (and so scripted sessions) set under the
// pages' keys and which a save writes back. The routine rows of both pages
// start from these records.
#include <memory>

#include "app/shell/PlaceholderPage.h"
#include "app/shell/TabRegistry.h"
#include "routines/regression/DiscreteChoiceSettings.h"

class CSaveOutputDlg;

inline constexpr const char* kDiscreteChoiceNote =
    "This page's controls are not available yet: its settings come from parameter files.";

class CDiscreteChoice1Page : public CPlaceholderPage {
public:
    static constexpr unsigned kTemplateId = 223;
    static const char* const kCaption;

    explicit CDiscreteChoice1Page(CPageOwner* owner);
    ~CDiscreteChoice1Page() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;
    const CDiscreteChoice1Settings& GetSettings() const { return m_settings; }

    static CPageRegistration Registration();

protected:
    bool OnInitDialog() override;

private:
    CDiscreteChoice1Settings m_settings;
    std::unique_ptr<CSaveOutputDlg> m_datasetOutput;
    std::unique_ptr<CSaveOutputDlg> m_resultOutput;
    std::unique_ptr<CSaveOutputDlg> m_coefficientOutput;
};

class CDiscreteChoice2Page : public CPlaceholderPage {
public:
    static constexpr unsigned kTemplateId = 224;
    static const char* const kCaption;

    explicit CDiscreteChoice2Page(CPageOwner* owner);
    ~CDiscreteChoice2Page() override;

    bool LoadParameters(const std::string& file) override;
    bool SaveParameters(const std::string& file) override;
    std::shared_ptr<const CRoutineSettings> MakeRunSettings(const CRunContext& context) override;
    const CDiscreteChoice2Settings& GetSettings() const { return m_settings; }

    static CPageRegistration Registration();

protected:
    bool OnInitDialog() override;

private:
    // The model type, choices and parameters as the coefficient table says.
    void ReadCoefficientTable();

    CDiscreteChoice2Settings m_settings;
    std::unique_ptr<CSaveOutputDlg> m_predictionOutput;
};
