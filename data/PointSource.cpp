#include "data/PointSource.h"

void CPointSource::Next(double&, double&, double&, double&, double&)
{
    throw CArchiveException(CArchiveException::endOfFile);
}

long CPointSource::GetRecordCount()
{
    throw CArchiveException(CArchiveException::endOfFile);
}
