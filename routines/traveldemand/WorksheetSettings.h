#pragma once
// The five file worksheets of the travel-demand tab ("File Worksheet1",
// "File Worksheet 2", "File Worksheet3" to "File Worksheet5"): the user's
// record of the model's files, stage by stage, with a few choices and mode
// names. Nothing reads them but their pages and the parameter files; no
// routine starts from them. Members carry their keys' names.
//
// No Qt here.
#include <string>

#include "app/calc/SettingsFields.h"

// The control of the item at a position of a page's field table (a file's
// "Browse" button is the next id; a radio group's buttons follow the first).
constexpr int WorksheetControl(int page, int position)
{
    return 2100 + 100 * (page - 1) + 4 * position;
}

// The names of the "Mathematical formula" lists, in list order.
const char* const* GetWorksheetFunctionNames();
// The buttons of each of the pages' radio groups.
constexpr int kWorksheetRadioButtons = 2;

// "File Worksheet1".
struct CWorksheet1Settings {
    static constexpr int kTemplateId = 200;
    static constexpr const char* kCaption = "File Worksheet1";
    int tgbodoriginconst = 0;
    std::string tgcodestfile;
    std::string tgcooriginfile;
    std::string tgcosavedoutputfile;
    std::string tgcosavedparamfile;
    std::string tgmpdatafile;
    std::string tgmpparamfile;
    std::string tgmpsavedpvalue;
    std::string tgbodsavedoord;
    std::string tgbodsavedoord2;

    // Every key in the order the page saves and loads them; each control
    // is WorksheetControl(page, position in this table).
    static const CFieldTable<CWorksheet1Settings>& Fields();
};

// "File Worksheet 2".
struct CWorksheet2Settings {
    static constexpr int kTemplateId = 201;
    static constexpr const char* kCaption = "File Worksheet 2";
    std::string tddoddestfile;
    std::string tddodincicimpedfile;
    std::string tddodincicodfile;
    std::string tddodoriginfile;
    std::string tddodsavedlinkfile;
    std::string tddodsavedodfile;
    std::string tdsoddestfile;
    std::string tdsodimpedfile;
    int tdsodmathformular = 0;
    std::string tdsodoriginfile;
    int tdsodmathfunc = 2;
    std::string tdsodcalifuncfile;

    // Every key in the order the page saves and loads them; each control
    // is WorksheetControl(page, position in this table).
    static const CFieldTable<CWorksheet2Settings>& Fields();
};

// "File Worksheet3".
struct CWorksheet3Settings {
    static constexpr int kTemplateId = 202;
    static constexpr const char* kCaption = "File Worksheet3";
    std::string tdcodobservedtripfile;
    std::string tdcodpredtripfile;
    std::string tdodsavedapplyodfile;
    std::string tdodsavedcaliodfile;
    std::string tdodsavedgraphfile;
    std::string tdodsavedpredodfile;
    std::string tdcodsavedcompare;

    // Every key in the order the page saves and loads them; each control
    // is WorksheetControl(page, position in this table).
    static const CFieldTable<CWorksheet3Settings>& Fields();
};

// "File Worksheet4".
struct CWorksheet4Settings {
    static constexpr int kTemplateId = 203;
    static constexpr const char* kCaption = "File Worksheet4";
    std::string msdestfile;
    std::string msoriginfile;
    std::string msodtripfile;
    bool msmode1 = false;
    bool msmode2 = false;
    bool msmode3 = false;
    int msmode1califunc = 1;
    int msmode2califunc = 1;
    int msmode3califunc = 1;
    std::string msmode1califuncname;
    std::string msmode2califuncname;
    std::string msmode3califuncname;
    int msmode1mathfunclist = 0;
    int msmode2mathfunclist = 0;
    int msmode3mathfunclist = 0;
    std::string msmode1name;
    std::string msmode2name;
    std::string msmode3name;

    // Every key in the order the page saves and loads them; each control
    // is WorksheetControl(page, position in this table).
    static const CFieldTable<CWorksheet4Settings>& Fields();
};

// "File Worksheet5".
struct CWorksheet5Settings {
    static constexpr int kTemplateId = 204;
    static constexpr const char* kCaption = "File Worksheet5";
    std::string mssavedfile;
    std::string mssavedgraphfile;
    std::string naalternetfile;
    int nameasurepage = 0;
    std::string naodfile;
    std::string nasavedgraphfile;
    bool msmode4 = false;
    bool msmode5 = false;
    int msmode4califunc = 1;
    int msmode5califunc = 1;
    std::string msmode4califuncname;
    std::string msmode5califuncname;
    int msmode4mathfunclist = 0;
    int msmode5mathfunclist = 0;
    std::string msmode4name;
    std::string msmode5name;

    // Every key in the order the page saves and loads them; each control
    // is WorksheetControl(page, position in this table).
    static const CFieldTable<CWorksheet5Settings>& Fields();
};
