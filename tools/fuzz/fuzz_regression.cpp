// Fuzzes the regression data readers. The first byte chooses the reader:
//   even: the input is a dBase table read as a regression's data set (the
//         first field the dependent, the next up to four the independents,
//         the byte's bits choosing the reading rules), then the design check;
//   odd:  the input is a work text file converted into the numerical
//         library's data set (three variables, free format), which is then
//         opened and read block by block.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/formats/DbfFile.h"
#include "mle/DesignCheck.h"
#include "mle/Errors.h"
#include "mle/RegFile.h"
#include "platform/Exceptions.h"
#include "routines/regression/RegressionData.h"

namespace {
void ReadTable(const std::string& path, uint8_t mode)
{
    CDbfFile table;
    std::vector<std::string> names;
    if (!table.Open(path, true))
        return;
    for (int f = 0; f < table.GetFieldCount() && f < 5; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        table.GetFieldInfo(f, name, width, decimals);
        names.push_back(name);
    }
    table.Close();
    if (names.size() < 2)
        return;
    CRegressionDataRequest request;
    request.path = path;
    request.dependent = names[0];
    request.independents.assign(names.begin() + 1, names.end());
    request.wholeDependent = mode & 2;
    request.refuseNegative = mode & 4;
    request.checkExposure = mode & 8;
    request.cache = mode & 16;
    if (mode & 32) {
        request.exposure = true;
        request.exposureName = names.back();
    }
    CRegressionData data;
    if (ReadRegressionData(request, data, nullptr).empty())
        (void)MLE::CheckDesign(data.x, request.independents, mode & 64);
}

void ConvertText(const std::string& path, const uint8_t* data, size_t size)
{
    if (!WriteScratch(path, data, size))
        return;
    const std::string base = ScratchFile("-reg");
    try {
        MLE::ASCIItoRegFile(path, base, "A,B,Y", -1, 7);
        MLE::RegFile file(base, 5);
        for (int block = 0; block < 100000 && !file.DataAtEnd(); ++block) {
            if (file.ReadBlock() == 0)
                break;
        }
    } catch (const MLE::BaseError&) {
    } catch (const std::exception&) {
    }
    for (const char* extension : {".rhd", ".rdt", ".rms"})
        std::remove((base + extension).c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    if (mode & 1) {
        static const std::string text = ScratchFile(".txt");
        ConvertText(text, data + 1, size - 1);
        return 0;
    }
    static const std::string path = ScratchFile(".dbf");
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    try {
        ReadTable(path, mode);
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
