#pragma once
// The enabling rules of the pages that apply a saved model to a data table
// (Regression II, Discrete Choice II): "Make prediction" waits for the
// primary input's X and Y, the prediction's controls for the box as well,
// "Remove" for a chosen variable too. A page adds the rules of its own
// controls, with PredictionActive as their first condition.
#include <initializer_list>

#include "routines/common/page/RecordPage.h"

// The box ticked and the primary input's X and Y declared.
template <class Record> bool PredictionActive(const Record& s, const CPageData& d)
{
    return s.makePrediction && d.primaryXY;
}

template <class Record>
typename CRecordPage<Record>::Rules PredictionRules(int box, int remove, std::initializer_list<int> controls)
{
    typename CRecordPage<Record>::Rules rules {
        EnableWhen<Record>(box, [](const Record&, const CPageData& d) { return d.primaryXY; }),
        EnableWhen<Record>(remove,
            [](const Record& s, const CPageData& d) { return PredictionActive(s, d) && s.GetIndependentCount() > 0; }),
    };
    for (int id : controls)
        rules.push_back(EnableWhen<Record>(id, PredictionActive<Record>));
    return rules;
}
