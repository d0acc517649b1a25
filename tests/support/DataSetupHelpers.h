#pragma once
// Helpers of the tests of the data-setup dialogs and pages: driving a modal
// dialog, a plain settings page for parameter files, a scratch folder, the
// shared input fixtures and small SQLite databases reached through ODBC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "app/shell/ChildDlg.h"
#include "data/formats/ShapeFile.h"
#include "platform/System.h"
#include "tests/support/OdbcDatabase.h"

// Runs the action on the next modal dialog once it shows.
inline void WhenModalShows(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

template <class T>
T* ControlOf(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QStringLiteral("control%1").arg(id));
}

// A settings page with nothing of its own: parameter files are read and
// written in its section.
class CPlainSettingsPage : public CChildDlg {
public:
    explicit CPlainSettingsPage(const std::string& title) : CChildDlg(0, title, nullptr) {}
    void EnableControls(bool, bool, bool, bool, bool, bool, bool) override {}
};

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = GetTemporaryFolder() + "/zsetup-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(*this / name, std::ios::binary);
        out << bytes;
        return *this / name;
    }

private:
    std::string m_path;
};

// The input fixtures of the data tests: incidents.shp (points, attributes
// KIND, INTENS, HOUR), incidents.dbf (the same three fields), offenders.dbf
// (WEIGHT, NAME, AGE) and points.xlsx (active sheet: "X coord", "Y", "When").
inline std::string DataFixture(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../data/fixtures/" + name;
}

// A folder of small delimited text files that the pages' file pokes name
// (a poke of a text file that cannot be read is refused): Crimes.txt,
// Police.txt, a.txt, A.txt, b.txt and "Crimes/Burglary 2024.txt". The path
// ends with a separator; the folder lasts as long as the test program.
inline const std::string& PokedTextFolder()
{
    static const std::string folder = [] {
        std::string pattern = GetTemporaryFolder() + "/zentrafel-poked-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return std::string("/nonexistent/");
        std::filesystem::create_directory(pattern + "/Crimes");
        for (const char* name : {"Crimes.txt", "Police.txt", "a.txt", "A.txt", "b.txt", "Crimes/Burglary 2024.txt"})
            std::ofstream(pattern + "/" + name) << "1,2,3\n4,5,6\n";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(PokedTextFolder(), ec);
        });
        return pattern + "/";
    }();
    return folder;
}

// A polygon layer of one square.
inline bool WritePolygonShapefile(const std::string& path)
{
    CShapeFile shape;
    if (!shape.Create(path, 5, false))
        return false;
    const double ring[] = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    const int start = 0;
    const bool written = shape.WriteShape(5, 1, &start, ring, "square", 1) >= 0;
    shape.Close();
    return written;
}
