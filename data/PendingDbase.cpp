// TEMPORARY (not committed): until the dBase/shapefile layer lands.
#include "data/DataFileInfo.h"
#include "data/TableSource.h"
#include "data/TableStore.h"
// Empty definitions that make both types complete in this translation unit.
class CDbfFile {};
class CShapeFile {};
int CDataFileInfo::DescribeDbf(const std::string&) { return 0; }
int CDataFileInfo::DescribeShapefile(const std::string&) { return 0; }
CDbfTableSource::CDbfTableSource(const std::string&) {}
CDbfTableSource::~CDbfTableSource() = default;
// Leaves the caller's buffer untouched and returns 0 whatever the arguments are.
int CDbfTableSource::ReadRecord(double*, int, int, const std::string&) { return 0; }
// The count is -1 whatever file name the source was made with.
long CDbfTableSource::GetRecordCount() { return -1; }
CShapeTableSource::CShapeTableSource(const std::string&) {}
CShapeTableSource::~CShapeTableSource() = default;
int CShapeTableSource::ReadRecord(double*, int, int, const std::string&) { return 0; }
long CShapeTableSource::GetRecordCount() { return -1; }
// Leaves by the exception in each case, so no caller receives a null store.
std::unique_ptr<CTableStore> CTableStore::OpenDbase(const std::string&) { throw CTableStoreException("pending"); }
