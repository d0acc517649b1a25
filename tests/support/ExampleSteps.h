#pragma once
// The steps some example parameter files need before they compute, as the
// example sessions take them: other examples computed first (their outputs
// are read) and lines after the load (a street network, a browsed table).
// Each is script lines run from the repository's folder.
#include <map>
#include <string>

// The street network of the examples (one-way flags FROMONEWAY and TOONEWAY,
// node ids FNODE and TNODE, feet) in the Network Parameters dialog the page's
// button opened, as the sessions give it.
inline std::string StreetNetwork(const std::string& page, int button)
{
    return "select " + page + "\nclick " + page + " " + std::to_string(button)
        + "\nfile examples/streets.shp\n"
          "click Network Parameters 1358\n"
          "set Network Parameters 1256 3\n"
          "set Network Parameters 1257 4\n"
          "click Network Parameters 1721\n"
          "set Network Parameters 1258 1\n"
          "set Network Parameters 1266 2\n"
          "set Network Parameters 1437 2\n"
          "click Network Parameters 1\n";
}

// An example computed (its results window closed), with the lines that
// follow its load.
inline std::string ComputedFirst(const std::string& name, const std::string& afterLoad = "")
{
    return "load examples/" + name + ".param\n" + afterLoad + "compute\nwait 900\nclose-results\nwait 60\n";
}

// The trip-generation calibration of a normal model (the page's dependent
// type, the model and its dispersion as tripgen_mcmc.script sets them).
inline const char* const kNormalModel = "select Calibrate model\n"
                                        "set Calibrate model 1388 1\n"
                                        "set Calibrate model 1390 7\n"
                                        "click Calibrate model 1391\n"
                                        "set Calibrate model 1168 1\n";

// The CAR calibration with individual Phi values of tripgen_spatial.script,
// its tables into the folder.
inline std::string CarWithPhi(const std::string& folder)
{
    std::string lines = "select Calibrate model\n"
                        "click Calibrate model 11135\n"
                        "set Spatial regression parameter 11184 -0.5\n"
                        "click Spatial regression parameter 1\n"
                        "set Calibrate model 11169 1\n"
                        "set Calibrate model 11137 1\n"
                        "set Calibrate model 11158 0\n";
    for (int button : {1399, 1396, 1397})
        lines += "click Calibrate model " + std::to_string(button)
            + "\nset Save output 1140 1\nset Save output 1141 output/tripgen-spatial/" + folder
            + "/zones.dbf\nclick Save output 1\n";
    return lines;
}

// The conditional model's data set of Discrete Choice I, browsed ("Other"
// keeps no table in parameter files), with its choice variable, independent
// variables and case ID, as choice.script chooses them.
inline const char* const kChoiceDataSet = "select Discrete Choice I\n"
                                          "file output/choice/tables/choice_set.dbf\n"
                                          "click Discrete Choice I 11416\n"
                                          "set Discrete Choice I 11417 1\n"
                                          "click Discrete Choice I 11418\n"
                                          "set Discrete Choice I 11421 2\n"
                                          "click Discrete Choice I 11422\n"
                                          "set Discrete Choice I 11421 8\n"
                                          "click Discrete Choice I 11422\n"
                                          "set Discrete Choice I 11421 3\n"
                                          "click Discrete Choice I 11422\n"
                                          "set Discrete Choice I 11427 0\n";

// The head-bang table headbang_rate.param writes, browsed as the calculated
// head-bang file of the interpolation (as headbang.script does).
inline const char* const kHeadBangTable = "select Interpolation II\n"
                                          "file output/headbang/tables/RateHBzones.dbf\n"
                                          "click Interpolation II 1933\n";

// The files that need a step first: what runs before the load (other
// examples computed: their outputs are read) and the lines after it (a
// street network, a browsed table).
struct Step {
    std::string before;
    std::string afterLoad;
};

inline const std::map<std::string, Step>& Steps()
{
    static const std::map<std::string, Step> steps {
        {"assignment", {"", StreetNetwork("Measurement Parameters", 1348)}},
        {"assignment_alt", {"", StreetNetwork("Network assignment", 1627)}},
        {"gravity_network", {"", StreetNetwork("Measurement Parameters", 1348)}},
        {"mode_split", {"", StreetNetwork("Calibrate mode split:II", 1713)}},
        {"gravity_apply", {ComputedFirst("gravity_cali2"), ""}},
        {"headbang_interp_absolute", {ComputedFirst("headbang_rate"), kHeadBangTable}},
        {"headbang_interp_relative", {ComputedFirst("headbang_rate"), kHeadBangTable}},
        {"headbang_interp_probabilities", {ComputedFirst("headbang_rate"), kHeadBangTable}},
        {"od_trips_jtc",
            {ComputedFirst("od_trips")
                    + "select Describe origin-destination trips\n"
                      "click Describe origin-destination trips 1834\nwait 30\n"
                      "click Impedance calibration function 2\n",
                ""}},
        {"travel_predict", {ComputedFirst("travel") + ComputedFirst("travel_destinations"), ""}},
        {"tripgen_mcmc_predict", {ComputedFirst("tripgen_mcmc"), ""}},
        {"tripgen_mcmc_predict_normal", {ComputedFirst("tripgen_mcmc_normal", kNormalModel), ""}},
        {"tripgen_spatial_predict_gamma", {ComputedFirst("tripgen_spatial", CarWithPhi("gamma-car")), ""}},
        {"tripgen_spatial_predict_normal",
            {ComputedFirst("tripgen_spatial", kNormalModel + CarWithPhi("normal-car")), ""}},
        {"prediction", {ComputedFirst("prediction_mle"), ""}},
        {"choice_cl", {ComputedFirst("choice"), kChoiceDataSet}},
        {"choice_predict", {ComputedFirst("choice") + ComputedFirst("choice_cl", kChoiceDataSet), ""}},
    };
    return steps;
}
