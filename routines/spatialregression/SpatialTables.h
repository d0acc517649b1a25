#pragma once
// The tables of the spatial regressions: "Phi" (each valid record's ID and
// the posterior mean of its spatial effect). "RegOut" (the fields of every
// valid record, its prediction and its residual) and "RegCoeff" are the
// regressions' shared writers (WriteRegOutTable with the valid records
// alone, WriteRegCoeffTable).
#include <string>
#include <vector>

#include "routines/regression/RegressionData.h"

// The IDs of the valid records: the cached field named idName (any case),
// its kind as the table has it; none usable (no such field, no cache): the
// record numbers from 1, as integers, and usable = false.
struct CPhiIds {
    int kind = CRegressionTableCache::KIND_INTEGER;
    std::vector<std::string> texts;
    bool usable = false;
};
CPhiIds PhiIds(const CRegressionData& data, const std::string& idName);

// "ID" (text 32, integer 12 or decimal 15.6 by kind) and "Phi" (15.6).
bool WritePhiTable(const std::string& path, const CPhiIds& ids, const std::vector<double>& phi,
                   std::vector<std::string>& failure);
