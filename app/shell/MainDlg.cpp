#include "app/shell/MainDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QWidget>

#include "app/help/HelpWindow.h"
#include "app/setup/InputData.h"
#include "app/setup/MeasurementPage.h"
#include "app/setup/OptionsPage.h"
#include "app/setup/PrimaryFilePage.h"
#include "app/setup/ReferenceFilePage.h"
#include "app/shell/MainApp.h"
#include "app/shell/MainThread.h"
#include "app/shell/PageLinks.h"
#include "app/shell/PlaceholderPage.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/InputFileSet.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "platform/TempFiles.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"

namespace {
struct PageSpec {
    const char* title;
    unsigned templateId;
};

// The dialog's own groups: the data setup first, Options last; the tabs'
// groups stand between them in the order of their registrations.
const std::vector<PageSpec> kDataSetup = {{"Primary File", 142}, {"Secondary File", 142}, {"Reference File", 155}, {"Measurement Parameters", 135}};
const char* const kDataSetupTitle = "Data Setup";
const char* const kOptionsTitle = "Options";

std::mutex g_factoryMutex;
std::map<std::string, CMainDlg::PageFactory>& Factories()
{
    static std::map<std::string, CMainDlg::PageFactory> factories;
    return factories;
}

void RegisterMainTemplate()
{
    static const bool registered = RegisterDialogTemplate(IDD_MAIN_DIALOG, {"Zentrafel", false, [](CTemplateBuilder& b) {
        // The tab control and the buttons are placed by the dialog itself.
        b.Free();
        b.Tab(IDC_MAIN_TAB);
        b.Button(IDC_COMPUTE, "&Compute");
        b.Button(IDC_QUIT, "&Quit");
        b.Button(ID_HELP, "&Help");
        b.Label("", IDC_RUN_STATUS);
        b.Button(IDC_SHOW_RESULTS, "Show &Results");
    }});
    (void)registered;
}

// The default size of the main window (the work area may make it smaller).
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 720;
} // namespace

// ---------------------------------------------------------------------------
// Construction

void CMainDlg::SetPageFactory(const std::string& title, PageFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    if (factory)
        Factories()[title] = std::move(factory);
    else
        Factories().erase(title);
}

void CMainDlg::ClearPageFactories()
{
    std::lock_guard<std::mutex> guard(g_factoryMutex);
    Factories().clear();
}

CMainDlg::CMainDlg() : CAppDialog(IDD_MAIN_DIALOG, nullptr), m_manager(&m_tab, 0)
{
    RegisterMainTemplate();
    // The results windows of runs stay usable while the main window runs.
    SetModalToParentOnly(true);
    MapCommand(IDC_MAIN_TAB, TCN_SELCHANGE, [this] { m_manager.OnSelChange(); });
    MapCommand(IDC_COMPUTE, BN_CLICKED, [this] { OnCompute(); });
    MapCommand(ID_HELP, BN_CLICKED, [this] { OnHelp(); });
    MapCommand(IDC_SHOW_RESULTS, BN_CLICKED, [this] { ShowResultsWindow(); });
    MapMessage(WM_RUN_ENDED, [this](WPARAM, LPARAM) -> LRESULT {
        CollectRun();
        return 0;
    });
    MapMessage(WM_RUN_COMPUTED, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_pMainThread && !m_bRunClosing && !GetRunStatusText().empty())
            SetRunStatus(kRunComputedText);
        return 0;
    });
    BuildPages();
}

std::unique_ptr<CChildDlg> CMainDlg::MakePage(unsigned templateId, const std::string& title)
{
    PageFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryMutex);
        auto it = Factories().find(title);
        if (it != Factories().end())
            factory = it->second;
    }
    if (factory) {
        if (std::unique_ptr<CChildDlg> page = factory(this, templateId, title))
            return page;
    }
    // The data-setup pages that declare the primary and secondary input.
    if (title == "Primary File")
        return std::make_unique<CPrimaryFilePage>(this, this, title);
    if (title == "Secondary File") {
        auto page = std::make_unique<CPrimaryFilePage>(this, this, title);
        page->SetOfferedVariables(true, true, true, true, false, false, false);
        page->SetDependsOnPrimary(true);
        return page;
    }
    if (title == "Reference File")
        return std::make_unique<CReferenceFilePage>(this);
    if (title == "Measurement Parameters")
        return std::make_unique<CMeasurementPage>(this);
    return std::make_unique<CPlaceholderPage>(templateId, title, this);
}

std::unique_ptr<CChildDlg> CMainDlg::MakeTabPage(unsigned templateId)
{
    const CPageRegistration* found = FindPageRegistration(templateId);
    CPageRegistration registration;
    if (found)
        registration = *found;
    else
        registration.caption = Format("Page %u", templateId); // no tab registered the place
    registration.templateId = templateId;
    std::unique_ptr<CChildDlg> page;
    // A factory set for the caption (tests) comes first; then the tab's own.
    {
        PageFactory factory;
        {
            std::lock_guard<std::mutex> guard(g_factoryMutex);
            auto it = Factories().find(registration.caption);
            if (it != Factories().end())
                factory = it->second;
        }
        if (factory)
            page = factory(this, templateId, registration.caption);
    }
    if (!page && registration.create)
        page = registration.create(this);
    if (!page)
        page = std::make_unique<CPlaceholderPage>(templateId, registration.caption, this);
    m_registeredPages.push_back(RegisteredPage{page.get(), std::move(registration)});
    return page;
}

void CMainDlg::BuildPages()
{
    // The Options page first: the tab colours are its registry settings.
    auto options = std::make_unique<COptionsPage>(this);
    m_pOptions = options.get();
    for (const COptionsPage::GroupColour& group : m_pOptions->GetGroupColours())
        m_tab.SetTabColor(group.group, COptionsPage::GetGroupColor(group));

    auto own = [this](const PageSpec& spec) {
        m_ownedPages.push_back(MakePage(spec.templateId, spec.title));
        return m_ownedPages.back().get();
    };
    auto tab = [this](unsigned templateId) {
        m_ownedPages.push_back(MakeTabPage(templateId));
        return m_ownedPages.back().get();
    };
    // The groups with their pages in tab order; the page list (DDE topics
    // and the order of parameter files) follows the tree.
    m_groups.push_back(std::make_unique<CTabGroupPage>(kDataSetupTitle, this));
    for (const PageSpec& spec : kDataSetup) {
        m_pageList.push_back(own(spec));
        m_groups.back()->AddPage(m_pageList.back());
    }
    for (const CTabLayout& layout : GetTabLayouts()) {
        m_groups.push_back(std::make_unique<CTabGroupPage>(layout.name, this));
        CTabGroupPage* group = m_groups.back().get();
        const int groupIndex = static_cast<int>(m_groups.size()) - 1;
        std::vector<std::pair<unsigned, CChildDlg*>> innerPages;
        for (const CTabLayout::Item& item : layout.items) {
            if (item.innerGroup < 0) {
                m_pageList.push_back(tab(item.templateId));
                group->AddPage(m_pageList.back());
                continue;
            }
            const CTabLayout::InnerGroup& spec = layout.innerGroups[static_cast<std::size_t>(item.innerGroup)];
            auto inner = std::make_unique<CTabGroupPage>(spec.caption, this);
            for (unsigned id : spec.pages) {
                CChildDlg* page = tab(id);
                inner->AddPage(page);
                innerPages.emplace_back(id, page);
            }
            m_innerGroups.push_back(InnerGroup{inner.get(), groupIndex});
            m_pageList.push_back(inner.get());
            group->AddPage(inner.get());
            m_ownedPages.push_back(std::move(inner));
        }
        for (unsigned id : layout.innerLoadOrder)
            for (const auto& [pageId, page] : innerPages)
                if (pageId == id)
                    m_innerPages.push_back(page);
    }
    m_groups.push_back(std::make_unique<CTabGroupPage>(kOptionsTitle, this));
    m_groups.back()->AddPage(m_pOptions);
    m_pageList.push_back(m_pOptions);
    m_ownedPages.push_back(std::move(options));

    // The pages read again after the inner groups' pages, by their number.
    std::vector<std::pair<int, CChildDlg*>> again;
    for (const RegisteredPage& registered : m_registeredPages)
        if (const CPageRegistration* place = FindPagePlace(registered.registration.templateId))
            if (place->readAgainAfterInnerGroups > 0)
                again.emplace_back(place->readAgainAfterInnerGroups, registered.page);
    std::stable_sort(again.begin(), again.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : again)
        m_readAgain.push_back(entry.second);

    // Each coloured group's tabs, and those of its inner groups, take the
    // colour of the group's top tab.
    for (const COptionsPage::GroupColour& group : m_pOptions->GetGroupColours())
        ColourGroup(group.group, m_tab.GetTabColor(group.group));
}

bool CMainDlg::ColourGroup(int group, COLORREF colour)
{
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return false;
    m_groups[static_cast<std::size_t>(group)]->GetTabCtrl().SetDefaultColor(colour);
    for (const InnerGroup& inner : m_innerGroups)
        if (inner.group == group)
            inner.page->GetTabCtrl().SetDefaultColor(colour);
    return true;
}

const CPageRegistration* CMainDlg::PlaceOf(const CChildDlg* page) const
{
    for (const RegisteredPage& registered : m_registeredPages)
        if (registered.page == page)
            return FindPagePlace(registered.registration.templateId);
    return nullptr;
}

CMainDlg::~CMainDlg()
{
    Cleanup();
    FreeDataSets();
    m_groups.clear();
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Window

bool CMainDlg::OnInitDialog()
{
    if (QWidget* window = GetWidget())
        window->resize(kDefaultWidth, kDefaultHeight);
    CAppDialog::OnInitDialog();
    m_tab.Attach(GetDlgItem(IDC_MAIN_TAB));
    QFont font(ToQt(m_tabFont.family));
    font.setPixelSize(m_tabFont.height < 0 ? -m_tabFont.height : m_tabFont.height);
    font.setBold(m_tabFont.bold);
    m_tab.SetFont(font);
    for (auto& group : m_groups)
        m_manager.AddPage(group.get());
    m_tab.ApplyColors();
    SetRunStatus(nullptr);
    if (QWidget* window = GetWidget())
        Layout(window->width(), window->height());
    m_manager.Select(0);
    return true;
}

void CMainDlg::OnSize(int, int cx, int cy)
{
    Layout(cx, cy);
}

void CMainDlg::Layout(int cx, int cy)
{
    if (!m_tab.IsWindow())
        return;
    const int ids[3] = {IDC_COMPUTE, IDC_QUIT, static_cast<int>(ID_HELP)};
    QWidget* compute = GetDlgItem(IDC_COMPUTE);
    if (!compute)
        return;
    const int buttonHeight = compute->sizeHint().height();
    const int y = cy - buttonHeight - 39;
    int widths = 0;
    for (int id : ids)
        widths += GetDlgItem(id)->sizeHint().width();
    int gap = (cx - widths) / 4;
    if (gap < 0)
        gap = 0;
    int x = gap;
    for (int id : ids) {
        QWidget* button = GetDlgItem(id);
        const int width = button->sizeHint().width();
        button->setGeometry(x, y, width, buttonHeight);
        x += width + gap;
    }
    m_tab.MoveWindow(13, 13, cx - 39, y - 26);
    m_manager.Layout();
    // The run's line under the buttons: its text, then Show Results at the
    // right edge of the tabs.
    if (QWidget* show = GetDlgItem(IDC_SHOW_RESULTS)) {
        const int rowY = y + buttonHeight + 4;
        const int rowHeight = std::max(std::min(buttonHeight, cy - rowY - 2), 1);
        const int showWidth = show->sizeHint().width();
        show->setGeometry(cx - 26 - showWidth, rowY, showWidth, rowHeight);
        if (QWidget* status = GetDlgItem(IDC_RUN_STATUS))
            status->setGeometry(13, rowY, std::max(cx - 26 - showWidth - 8 - 13, 1), rowHeight);
    }
}

void CMainDlg::OnClose()
{
    if (ShowMessageBox(GetSafeHwnd(), "Exit program?", GetApplicationTitle(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Cleanup();
    EndDialog(IDCANCEL);
}

void CMainDlg::OnCancel()
{
    // The Quit button (and a quit asked through the scripting service) ends
    // the program without asking.
    Cleanup();
    EndDialog(IDCANCEL);
}

bool CMainDlg::PreWidgetEvent(QEvent* event)
{
    // A stray Escape does not end the session: it asks first.
    if (event->type() == QEvent::KeyPress && GetWidget() && GetWidget()->isWindow()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            OnClose();
            return true;
        }
        // F1: the manual at what is in front, as Help.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            OnHelp();
            return true;
        }
    }
    return CAppDialog::PreWidgetEvent(event);
}

std::string CMainDlg::GetComputeRefusal()
{
    if (m_pMainThread)
        return "A computation is running.";
    // The primary set is read at Compute; its files are opened and its
    // variables bound here, which is where a declaration without data fails.
    const CInputFileSet* files = GetInputFileSet(DATASET_PRIMARY);
    if (!files)
        return kNoPrimaryDataSet;
    try {
        CMultiFileSource source(*files, GetCoordinateType(), GetDistanceType(), GetDataUnit(), GetTimeUnit());
    } catch (const std::exception& e) {
        return std::string(kNoPrimaryDataSet) + " (" + e.what() + ")";
    }
    return std::string();
}

void CMainDlg::OnOK()
{
    // Enter does not end the program.
}

std::vector<std::string> CMainDlg::GetCaptionsInFront() const
{
    // The top tab's page, then the page in front of each group inside it.
    std::vector<std::string> outward;
    for (CChildDlg* page = m_manager.GetCurrentPage(); page;) {
        outward.push_back(page->GetTitle());
        auto* group = dynamic_cast<CTabGroupPage*>(page);
        page = group ? group->GetManager().GetCurrentPage() : nullptr;
    }
    return std::vector<std::string>(outward.rbegin(), outward.rend());
}

void CMainDlg::OnHelp()
{
    // The manual in the help window, at the section of the settings page in
    // front (or its tab's page).
    std::string why;
    if (!ShowHelpFor(GetCaptionsInFront(), std::string(), why))
        ShowMessageBox(
            GetSafeHwnd(), "Unable to open the manual: " + why + ".", GetApplicationTitle(), MB_OK | MB_ICONWARNING);
}

void CMainDlg::DoDataExchange(CDataExchange* dx)
{
    // The dialog's exchange takes every page's.
    if (!dx->m_bSaveAndValidate)
        return;
    for (const auto& page : m_ownedPages)
        if (page->IsWindow() && !page->UpdateData(true))
            dx->Fail();
}

// ---------------------------------------------------------------------------
// Accessors

int CoordinateTypeOfIndex(int index)
{
    switch (index) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return 3;
    }
}

int CMainDlg::GetCoordinateType() const
{
    return MapCoordinateType(m_nCoordinateIndex);
}

int CMainDlg::GetDistanceType() const
{
    return (m_nDistanceType >= 0 && m_nDistanceType <= 2) ? m_nDistanceType : 3;
}

int CMainDlg::GetDataUnit() const
{
    return (m_nDataUnit >= 0 && m_nDataUnit <= 5) ? m_nDataUnit : 6;
}

CRunContext CMainDlg::MakeRunContext() const
{
    CRunContext context;
    context.ofRun = true;
    context.coordinateIndex = m_nCoordinateIndex;
    context.coordinateType = GetCoordinateType();
    context.distanceType = GetDistanceType();
    context.dataUnit = GetDataUnit();
    context.timeUnit = GetTimeUnit();
    const double areaFactor = GetUnitFactor(context.dataUnit, static_cast<int>(m_nAreaUnit));
    const double lengthFactor = GetUnitFactor(context.dataUnit, static_cast<int>(m_nLengthUnit));
    context.studyArea = m_dStudyArea * areaFactor * areaFactor;
    context.networkLength = m_dNetworkLength * lengthFactor;
    if (auto* measurement = dynamic_cast<CMeasurementPage*>(GetPage(PAGE_MEASUREMENT)))
        context.networkWeightKind = measurement->GetNetworkDialog().m_nWeightKind;
    {
        std::lock_guard<std::mutex> guard(m_cacheMutex);
        context.network = m_network ? m_network->GetNetwork() : nullptr;
    }
    context.studyAreaSetting = m_dStudyArea;
    context.studyAreaUnit = static_cast<int>(m_nAreaUnit);
    if (const auto* reference = dynamic_cast<const CReferenceFilePage*>(GetPage(PAGE_REFERENCE_FILE))) {
        context.originOption = reference->m_nOriginOption;
        context.originX = reference->m_dOriginX;
        context.originY = reference->m_dOriginY;
    }
    if (m_pOptions) {
        context.dumpSimulatedData = m_pOptions->m_bDumpSimData;
        context.dumpFolder = m_pOptions->m_strDumpPath;
    }
    return context;
}

int CMainDlg::GetTimeUnit() const
{
    if (const auto* link = dynamic_cast<const CInputFilePageLink*>(GetPage(PAGE_PRIMARY_FILE)))
        return link->GetTimeUnit();
    return 0;
}

double CMainDlg::GetUnitFactor(int dataUnit, int outputUnit) const
{
    return DistanceUnitFactor(dataUnit, outputUnit);
}

const char* CMainDlg::GetDistanceTypeName(int type) const
{
    return DistanceTypeName(type);
}

const char* CMainDlg::GetDataUnitName(int unit) const
{
    return DataUnitName(unit, true);
}

const char* CMainDlg::GetMeasureUnitName(int unit) const
{
    return MeasureUnitName(unit, true);
}

const char* CMainDlg::GetTimeUnitName(int unit) const
{
    return TimeUnitName(unit, true);
}

CInputFileSet* CMainDlg::GetInputFileSet(int index)
{
    if (index != 0 && index != 1)
        return nullptr;
    if (auto* link = dynamic_cast<CInputFilePageLink*>(GetPage(index)))
        return link->GetInputFileSet();
    return nullptr;
}

bool CMainDlg::IsInputVariableAssigned(int fileSet, int slot)
{
    return InputVariableAssigned(GetInputFileSet(fileSet), slot);
}

CPrimaryFilePage* CMainDlg::InputPage(int fileSet) const
{
    if (fileSet != PAGE_PRIMARY_FILE && fileSet != PAGE_SECONDARY_FILE)
        return nullptr;
    return dynamic_cast<CPrimaryFilePage*>(GetPage(fileSet));
}

CVariableSource CMainDlg::GetInputVariableSource(int fileSet, int slot) const
{
    CVariableSource source;
    if (CPrimaryFilePage* page = InputPage(fileSet))
        page->GetSelector().GetVariableNames(slot, source.file, source.column);
    return source;
}

std::string CMainDlg::GetInputMissingValues(int fileSet, int slot) const
{
    const CPrimaryFilePage* page = InputPage(fileSet);
    return page && slot >= 0 && slot < VAR_COUNT ? page->GetMissingValueText(slot) : std::string();
}

int CMainDlg::GetInputFileCount(int fileSet) const
{
    CPrimaryFilePage* page = InputPage(fileSet);
    return page ? page->GetSelector().GetFileCount() : 0;
}

const CDataFileInfo* CMainDlg::GetInputFile(int fileSet, int index) const
{
    CPrimaryFilePage* page = InputPage(fileSet);
    return page ? page->GetSelector().GetFile(index) : nullptr;
}

bool CMainDlg::IsReferenceGridDefined() const
{
    const auto* reference = dynamic_cast<const CReferenceFilePage*>(GetPage(PAGE_REFERENCE_FILE));
    return reference && reference->IsReferenceDefined();
}

CPointSet* CMainDlg::GetReferenceGrid()
{
    // The page's members hold what was typed only once they are taken (a
    // Compute takes every page's): a page that asks before then, or after
    // an edit, gets the grid the user sees, not that of the page's old
    // values (zero corners at first: no grid, and the grid formats were not
    // offered).
    CChildDlg* reference = GetPage(PAGE_REFERENCE_FILE);
    if (reference && reference->IsWindow() && !reference->UpdateData(true))
        return nullptr;
    FreeDataSet(DATASET_REFERENCE);
    return GetDataSet(DATASET_REFERENCE);
}

CCoordinateValues CMainDlg::GetCoordinateValues() const
{
    return CCoordinateValues(m_nCoordinateIndex, m_nDataUnit);
}

bool CMainDlg::HasSphericalCoordinates() const
{
    return GetCoordinateType() == 1;
}

bool CMainDlg::MeasuresNetworkDistance() const
{
    return GetDistanceType() == 2;
}

std::optional<CNetworkDescription> CMainDlg::GetMeasurementNetwork() const
{
    if (auto* page = dynamic_cast<CMeasurementPage*>(GetPage(PAGE_MEASUREMENT)))
        return page->GetNetworkDialog().GetDescription();
    return std::nullopt;
}

CPointSet* CMainDlg::GetDataSet(int index)
{
    if (index < 0 || index > 2)
        return nullptr;
    // One set per index, built once, even when several threads ask at once.
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    auto& slot = m_dataSets[index];
    if (!slot)
        slot = BuildPointSet(index);
    return slot.get();
}

std::unique_ptr<CPointSet> CMainDlg::BuildPointSet(int index)
{
    if (index >= 0 && index <= 2)
        m_dataSetErrors[index].clear();
    try {
        if (index == DATASET_REFERENCE) {
            if (auto* link = dynamic_cast<CReferencePageLink*>(GetPage(PAGE_REFERENCE_FILE)))
                return link->BuildReferenceGrid(m_network ? m_network->GetNetwork() : nullptr);
            return nullptr;
        }
        // Network distances measure through the network of this computation.
        return BuildInputPointSet(GetInputFileSet(index), GetCoordinateType(), GetDistanceType(), GetDataUnit(), GetTimeUnit(),
                                  m_network ? m_network->GetNetwork() : nullptr);
    } catch (const std::exception& e) {
        // A set that cannot be read is no set; the reason (a reader's, such
        // as a file that cannot be opened) is kept for the run to show.
        if (index >= 0 && index <= 2)
            m_dataSetErrors[index] = e.what();
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

void CMainDlg::FreeDataSet(int index)
{
    if (index < 0 || index > 2)
        return;
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    m_dataSets[index].reset();
}

void CMainDlg::FreeDataSets()
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    for (auto& set : m_dataSets)
        set.reset();
    m_network.reset();
}

std::vector<std::unique_ptr<CPointSet>> CMainDlg::TakeDataSets()
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    std::vector<std::unique_ptr<CPointSet>> sets;
    for (auto& set : m_dataSets)
        if (set)
            sets.push_back(std::move(set));
    return sets;
}

CNetworkPointSet* CMainDlg::GetStreetNetwork() const
{
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    return m_network.get();
}

void CMainDlg::BuildStreetNetwork()
{
    auto* page = dynamic_cast<CMeasurementPage*>(GetPage(PAGE_MEASUREMENT));
    if (!page)
        return;
    std::unique_ptr<CNetworkPointSet> network = page->BuildStreetNetwork();
    if (!network->IsFinished())
        network->finishAdd();
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    m_network = std::move(network);
}

// ---------------------------------------------------------------------------
// Page list

std::string CMainDlg::GetPageTitle(int index) const
{
    CChildDlg* page = GetPage(index);
    return page ? page->GetTitle() : std::string();
}

CChildDlg* CMainDlg::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pageList[static_cast<std::size_t>(index)];
}

int CMainDlg::FindPageIndex(const std::string& title) const
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (EqualsIgnoringCase(m_pageList[static_cast<std::size_t>(i)]->GetTitle(), title))
            return i;
    return -1;
}

CChildDlg* CMainDlg::FindPage(const std::string& title) const
{
    return GetPage(FindPageIndex(title));
}

CTabGroupPage* CMainDlg::GetGroup(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_groups.size()))
        return nullptr;
    return m_groups[static_cast<std::size_t>(index)].get();
}

CTabGroupPage* CMainDlg::GetInnerGroup(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_innerGroups.size()))
        return nullptr;
    return m_innerGroups[static_cast<std::size_t>(index)].page;
}

void CMainDlg::ShowPage(int index)
{
    CChildDlg* page = GetPage(index);
    if (!page || !IsWindow())
        return;
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    BringWindowToTop();
    for (int g = 0; g < static_cast<int>(m_groups.size()); ++g) {
        CTabGroupPage* group = m_groups[static_cast<std::size_t>(g)].get();
        for (CChildDlg* child : group->GetPages()) {
            if (child != page)
                continue;
            group->SelectByCaption(page->GetTitle());
            m_manager.Select(g);
            return;
        }
    }
}

CChildDlg* CMainDlg::FindTabPage(unsigned templateId) const
{
    for (const RegisteredPage& registered : m_registeredPages)
        if (registered.registration.templateId == templateId)
            return registered.page;
    return nullptr;
}

std::vector<CChildDlg*> CMainDlg::GetSettingsPages() const
{
    std::vector<CChildDlg*> pages;
    for (const auto& page : m_ownedPages)
        pages.push_back(page.get());
    return pages;
}

void CMainDlg::ShowPageByTitle(const std::string& title)
{
    ShowPage(FindPageIndex(title));
}

void CMainDlg::SetGroupColor(int group, COLORREF colour)
{
    // Only the groups the Options page offers a colour for are coloured.
    const auto& coloured = m_pOptions ? m_pOptions->GetGroupColours() : std::vector<COptionsPage::GroupColour>();
    if (std::none_of(coloured.begin(), coloured.end(), [group](const auto& g) { return g.group == group; })
        || !ColourGroup(group, colour))
        return;
    m_tab.SetTabColor(group, colour);
    m_tab.Invalidate();
    m_groups[static_cast<std::size_t>(group)]->GetTabCtrl().Invalidate();
}

// ---------------------------------------------------------------------------
// Parameter files

int CMainDlg::PrimaryFileType() const
{
    if (const auto* link = dynamic_cast<const CInputFilePageLink*>(GetPage(PAGE_PRIMARY_FILE)))
        return link->GetLastFileType();
    return -1;
}

std::vector<CChildDlg*> CMainDlg::LoadSequence(int fileType) const
{
    // The pages inside the inner groups, and the pages read again after
    // them, are read only from files whose primary file is a dBase table.
    const bool dbase = fileType == 1;
    std::vector<CChildDlg*> pages;
    for (int i = PAGE_REFERENCE_FILE; i < GetPageCount(); ++i) {
        const CPageRegistration* place = PlaceOf(GetPage(i));
        if (place && place->loadsOnlyWithDbase && !dbase)
            continue;
        pages.push_back(GetPage(i));
    }
    if (dbase) {
        pages.insert(pages.end(), m_innerPages.begin(), m_innerPages.end());
        pages.insert(pages.end(), m_readAgain.begin(), m_readAgain.end());
    }
    return pages;
}

std::vector<CChildDlg*> CMainDlg::SaveSequence() const
{
    std::vector<CChildDlg*> pages(m_pageList.begin(), m_pageList.end());
    pages.insert(pages.end(), m_innerPages.begin(), m_innerPages.end());
    pages.insert(pages.end(), m_readAgain.begin(), m_readAgain.end());
    return pages;
}

std::vector<std::string> CMainDlg::GetLoadOrder(int fileType) const
{
    std::vector<std::string> titles;
    if (m_pageList.size() < 2)
        return titles;
    titles.push_back(GetPageTitle(0));
    titles.push_back(GetPageTitle(1));
    for (CChildDlg* page : LoadSequence(fileType))
        titles.push_back(page->GetTitle());
    return titles;
}

std::vector<std::string> CMainDlg::GetSaveOrder() const
{
    std::vector<std::string> titles;
    for (CChildDlg* page : SaveSequence())
        titles.push_back(page->GetTitle());
    return titles;
}

bool CMainDlg::LoadParameters(const std::string& file)
{
    if (IsUiThread())
        return LoadParametersHere(file);
    // The pages are the user-interface thread's: the load runs there while
    // the caller waits.
    LRESULT result = 0;
    if (!CallOnUiThread([&]() -> LRESULT { return LoadParametersHere(file) ? 1 : 0; }, &result))
        return false;
    return result != 0;
}

bool CMainDlg::SaveParameters(const std::string& file)
{
    if (IsUiThread())
        return SaveParametersHere(file);
    LRESULT result = 0;
    if (!CallOnUiThread([&]() -> LRESULT { return SaveParametersHere(file) ? 1 : 0; }, &result))
        return false;
    return result != 0;
}

bool CMainDlg::LoadParametersHere(const std::string& file)
{
    // Nothing to load into or save from once the pages are gone.
    if (m_pageList.empty())
        return false;
    FlushProfileCache(file);
    auto failed = [&](const std::string& why) {
        std::string text = "Failed to load parameters from: " + file;
        if (!why.empty())
            text += "\n" + why;
        ShowMessageBox(GetSafeHwnd(), text, GetApplicationTitle(), MB_OK);
        return false;
    };
    // A file that is none of ours (random bytes, another program's settings)
    // changes nothing.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failed("The file does not exist. Nothing was changed.");
    CIniFile profile;
    if (!profile.Load(file)) {
        // A file that cannot be opened says why (too many open files, no
        // permission); one that opens was refused by the engine, which says
        // why (too large to be a parameter file, a read that failed).
        const std::string why = WhyFileCannotBeOpened(file);
        if (!why.empty())
            return failed("The file cannot be read: " + why + ". Nothing was changed.");
        return failed(
            (profile.GetLoadError().empty() ? std::string("The file cannot be read.") : profile.GetLoadError())
            + " Nothing was changed.");
    }
    bool ours = false;
    for (const CChildDlg* page : SaveSequence())
        ours = ours || (page && profile.HasSection(page->GetTitle()));
    if (!ours)
        return failed("The file holds none of the program's sections; it is no parameter file. Nothing was changed.");

    // The pages' settings are kept aside: a load that fails half-way puts
    // them back, so the window never shows settings that Compute does not use.
    std::string snapshot;
    try {
        snapshot = CTemporaryFiles::Instance().NewFileName("zentrafel-pages", ".param");
        CProfileWriteBatch batch(snapshot);
        for (CChildDlg* page : SaveSequence())
            page->SaveParameters(snapshot);
        if (!batch.Commit()) { // no copy to put back
            std::remove(snapshot.c_str());
            snapshot.clear();
        }
    } catch (const std::exception&) {
        snapshot.clear();
    }
    const int lastFileType = m_nLastFileType;
    std::string why;
    const bool loaded = LoadPagesFrom(file, why);
    if (!loaded && !snapshot.empty()) {
        FlushProfileCache(snapshot);
        std::string ignored;
        LoadPagesFrom(snapshot, ignored);
        m_nLastFileType = lastFileType;
    }
    if (!snapshot.empty()) {
        FlushProfileCache(snapshot);
        std::remove(snapshot.c_str());
    }
    if (!loaded)
        return failed(why + (why.empty() ? "" : "\n") + "The settings were left as they were.");
    // Ticks the file set for routines whose variable the data setup lacks are
    // dropped now, in one message, rather than silently when a page opens.
    std::string dropped;
    for (CChildDlg* page : SaveSequence()) {
        const std::string line = page ? page->DropTicksAfterLoad() : std::string();
        if (!line.empty())
            dropped += (dropped.empty() ? "" : "\n") + line;
    }
    if (!dropped.empty())
        ShowMessageBox(GetSafeHwnd(), dropped, GetApplicationTitle(), MB_OK | MB_ICONINFORMATION);
    // Every page, shown or not, now holds what its routines read: a Compute
    // right after the load runs as one after each page was looked at.
    DeclareDataOnEveryPage();
    return true;
}

void CMainDlg::DeclareDataOnEveryPage()
{
    std::vector<CChildDlg*> declared;
    for (CChildDlg* page : SaveSequence())
        if (page && std::find(declared.begin(), declared.end(), page) == declared.end()) {
            declared.push_back(page);
            page->DeclareDataAfterLoad();
        }
}

bool CMainDlg::LoadPagesFrom(const std::string& file, std::string& why)
{
    auto refused = [&why](const CChildDlg* page) {
        why = page->GetLoadError();
        if (why.empty())
            why = "The settings of the page '" + page->GetTitle() + "' could not be read.";
        return false;
    };
    for (int i = 0; i < 2; ++i)
        if (!GetPage(i)->LoadParameters(file))
            return refused(GetPage(i));
    const int fileType = PrimaryFileType();
    if (fileType >= 0)
        m_nLastFileType = fileType;
    for (CChildDlg* page : LoadSequence(m_nLastFileType))
        if (!page->LoadParameters(file))
            return refused(page);
    return true;
}

bool CMainDlg::SaveParametersHere(const std::string& file)
{
    // Nothing to load into or save from once the pages are gone.
    if (m_pageList.empty())
        return false;
    // What the user typed last is saved too: the pages take their controls'
    // values first (a value that does not pass has been shown and saves
    // nothing).
    if (IsWindow() && !UpdateData(true))
        return false;
    FlushProfileCache(file);
    CProfileWriteBatch batch(file);
    bool saved = true;
    for (CChildDlg* page : SaveSequence()) {
        if (!page->SaveParameters(file)) {
            saved = false;
            break;
        }
    }
    // What the pages wrote before a refusal is kept, as it always was.
    if (!batch.Commit() || !saved) {
        ShowMessageBox(GetSafeHwnd(), "Failed to save parameters to: " + file, GetApplicationTitle(), MB_OK);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Closing

void CMainDlg::Cleanup()
{
    if (m_bCleanedUp)
        return;
    m_bCleanedUp = true;
    WaitForRunEnd();
    for (CChildDlg* page : m_pageList) {
        page->SetClosing(true);
        page->DestroyWindow();
    }
    for (CChildDlg* page : m_innerPages) {
        page->SetClosing(true);
        page->DestroyWindow();
    }
    m_pageList.clear();
    m_innerPages.clear();
    m_readAgain.clear();
    m_innerGroups.clear();
    m_pOptions = nullptr;
    m_ownedPages.clear();
}
