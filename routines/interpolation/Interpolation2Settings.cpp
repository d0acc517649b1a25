/*
 * Describes the head-bang page's options as five tables: the switches with the type, one block for
 * each of the three types, and a list of keys that are written but not read back. Separate blocks
 * let the page put the chosen type's first. Each table is a function-local static, built on the
 * first call to its method and then shared by reference, so its rows reach values through member
 * pointers or fixed numbers and hold no record's state.
 */
#include "routines/interpolation/Interpolation2Settings.h"

#include <utility>

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::Fields()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table {
        Field("m_bHBStat", IDC_HB_STAT, &S::hbStat),
        Field("m_bIHBStat", IDC_IHB_STAT, &S::ihbStat),
        Field("m_nRate", IDC_HB_RATE, &S::type).Radio(),
    };
    return table;
}

// The baselines have no row of a control: their boxes take typed powers too
// (the page exchanges them itself).
const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::RateFields()
{
    using S = CInterpolation2Settings;
    // ID and neighbour rows hold list indices, not names or counts: the default neighbour choice 2
    // means 2 + 4 = 6 neighbours, and 36, the last of the 37 entries, means 40.
    static const CFieldTable<S> table {
        Field("m_nHBRateFile", 0, &S::rateFile),
        Field("m_nHBRateID", IDC_HB_RATE_ID, &S::rateID).EntriesFromData(),
        Field("m_bHBRateWeight", IDC_HB_RATE_WEIGHT, &S::rateWeight),
        Field("m_nHBRateNeighbor", IDC_HB_RATE_NEIGHBOR, &S::rateNeighbor).Combo(kNeighbourCounts),
        Field("m_nHBRateBaseline", 0, &S::rateBaseline),
    };
    return table;
}

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::VolumeFields()
{
    using S = CInterpolation2Settings;
    // A count has neither weight nor baseline, so its block is the shortest of the three.
    static const CFieldTable<S> table {
        Field("m_nRm_nHBVolumeFileate", 0, &S::volumeFile),
        Field("m_nHBVolumeID", IDC_HB_VOLUME_ID, &S::volumeID).EntriesFromData(),
        Field("m_nHBVolumeNeighbor", IDC_HB_VOLUME_NEIGHBOR, &S::volumeNeighbor).Combo(kNeighbourCounts),
    };
    return table;
}

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::CreatedRateFields()
{
    using S = CInterpolation2Settings;
    // Numerator and denominator share one ID column but have their own neighbour choices: the
    // defaults 2 and 4 mean 6 and 8 neighbours.
    static const CFieldTable<S> table {
        Field("m_nHBCreateRateNumFile", 0, &S::numFile),
        Field("m_nHBCreateRateNumID", IDC_HB_CREATE_ID, &S::createID).EntriesFromData(),
        Field("m_nHBCreateRateNUMField", IDC_HB_NUM_FIELD, &S::numField).EntriesFromData(),
        Field("m_nHBCreateRateDENField", IDC_HB_DEN_FIELD, &S::denField).EntriesFromData(),
        Field("m_bHBRateWeight2", IDC_HB_CREATE_WEIGHT, &S::rateWeight2),
        Field("m_nHBCreateRateNumNeighbor", IDC_HB_NUM_NEIGHBOR, &S::numNeighbor).Combo(kNeighbourCounts),
        Field("m_nHBCreateRateDenNeighbor", IDC_HB_DEN_NEIGHBOR, &S::denNeighbor).Combo(kNeighbourCounts),
        Field("m_nHBCreateRateBaseline", 0, &S::createRateBaseline),
    };
    return table;
}

const CFieldTable<CInterpolation2Settings>& CInterpolation2Settings::OlderKeys()
{
    using S = CInterpolation2Settings;
    static const CFieldTable<S> table = [] {
        // An ID column none, a neighbour count or baseline the third choice,
        // anything else 0.
        const std::pair<const char*, int> keys[] = {{"m_nIRate", -1}, {"m_nIHBRateFile", 0}, {"m_nIHBRateID", -1},
            {"m_bIHBRateWeight", 0}, {"m_bIHBRateWeight2", 0}, {"m_nIHBRateNb", 2}, {"m_nIHBRateBaseline", 2},
            {"m_nIHBVolumeFile", 0}, {"m_nIHBVolumeID", -1}, {"m_nIHBVolumeNb", 2}, {"m_nCreateRateNumFile", 0},
            {"m_nIHBCRateNumID", -1}, {"m_nCreateRateNumNb", 2}, {"m_nCreateRateDenFile", 0}, {"m_nIHBCRateDenID", -1},
            {"m_nIHBCRateBaseline", 2}, {"m_nIHBCRateDenWeight", 0}, {"m_nCreateRateDenNb", 2},
            {"m_nHBCreateRateDenID", -1}, {"m_nHBCreateRateDenWeight", 0}};
        CFieldTable<S> rows;
        // No member stands behind these keys, so the rows are put together by hand: the getter
        // ignores the record and returns the listed number, and the setter drops what it is given.
        // Each getter keeps its own copy of the number because the array is gone once this lambda
        // returns.
        for (const auto& [key, value] : keys) {
            CSettingsField<S> row;
            row.key = key;
            row.get = [value](const S&) { return FieldValue(value); };
            row.set = [](S&, const FieldValue&) {};
            row.writeOnly = true;
            rows.push_back(std::move(row));
        }
        return rows;
    }();
    return table;
}
