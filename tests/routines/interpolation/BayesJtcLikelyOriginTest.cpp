// The likely origin of one offender by the sixteen methods over the fixture
// of tools/verify/bayes_jtc_reference.py (numpy; the values below are the
// ones it prints): final surfaces, peaks, the accumulator table, the
// report, the weighted average, the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "tests/routines/interpolation/BayesJtcFixture.h"
#include "tests/routines/interpolation/RowReport.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// What one run through the page leaves behind. Without a result the surface stays empty and the
// peak stays -1, which is how the refusal tests see that nothing was computed.
struct Outcome {
    std::vector<double> surface, accumulator;
    std::vector<std::string> lines, messages;
    // Copied from the report's peakCell, so it counts from 1, unlike the indexes into the surface.
    int peak = -1;
    int stages = 0;
};

// Runs the routine as the page does and gathers its result, page lines and messages. The settings
// are copied so that the worker count can be set without touching the caller's. A null grid is
// allowed, as one of the refusals is about exactly that.
Outcome RunOrigin(const CBayesianJtcSettings& settings, const CPointSet* grid, CPointSet* primary, int workers = 0)
{
    CBayesianJtcSettings withWorkers = settings;
    withWorkers.threads = workers;
    auto routine = MakeRoutine(kLikelyOriginRoutine, withWorkers);
    // The run is over at the normal end line or at either style of error. Refusals print "
    // Error!" or "ERROR:", so without the last two markers a refused run would never meet its end
    // condition.
    const RoutineOutput run = RunRoutineToEnd(*routine, primary,
        {.workers = 4, .done = UntilPageShows({"    End time", "    Error!", "ERROR"}), .referenceGrid = grid});
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    Outcome out;
    // The result is optional and is absent after a refusal, in which case the defaults of Outcome
    // stand.
    if (const std::optional<CLikelyOriginReport>& r = routine->GetResult()) {
        out.surface = r->surface;
        out.accumulator = r->accumulator;
        out.peak = r->peakCell;
        out.stages = r->stages;
    }
    out.lines = run.pageAtEnd;
    // Messages are kept apart from the page lines: the unreadable calibration file is reported
    // here.
    out.messages = run.messages;
    return out;
}

auto MakeOriginRoutine(const CBayesianJtcSettings& settings)
{
    return MakeRoutine(kLikelyOriginRoutine, settings);
}

// The likely origin on no thread, its cells on `workers` workers (0: the
// program's count).
CLikelyOriginReport Origin(
    const CBayesianJtcSettings& settings, const CPointSet* grid, const CPointSet* primary, int workers = 0)
{
    // Calls the statistic directly, without a page, so there is no printed text to check. Tests of
    // refusals use RunOrigin instead.
    return CallRowStatistic(LikelyOrigin, primary, settings, {.referenceGrid = grid, .workers = workers});
}

// Writes the three tables under the names that BayesSettings expects. Create it before a run, and
// take the settings from its folder, because the settings hold paths and no rows.
struct Files {
    TestFolder folder;
    Files()
    {
        // EXPECT is used because the fatal ASSERT macros contain a return statement and cannot
        // stand in a constructor. A failed write is recorded and the test goes on.
        EXPECT_TRUE(WriteBayesTrips(folder / "trips.dbf"));
        EXPECT_TRUE(WriteBayesFilter(folder / "filter1.dbf", BayesFilter1()));
        EXPECT_TRUE(WriteBayesFilter(folder / "filter2.dbf", BayesFilter2()));
    }
};
} // namespace

// Checks every method twice: the direct call against the reference numbers, then the page run
// against the direct call. The second half proves that the printed peak and weights belong to the
// same surface.
TEST(CCalcBayJtcLikelyOrigin, TheSixteenMethodsMatchTheReference)
{
    struct Case {
        // Also the index into the stages table below and the value that is cast to BayesMethod.
        int method;
        int peak; // from 0
        // 25 probabilities, x fastest from the lower left, scaled so that they sum to 1.
        std::vector<double> surface;
    };
    // Method 2 with the weights 0.25 and 0.75.
    const std::vector<Case> cases = {
    {0, 17, {0.018526996834749294, 0.029851385204735695, 0.029966629232936397, 0.037899635200536526, 0.043221373018739601, 0.029310799382751312, 0.073398592410828661, 0.045908396336799537, 0.041480912698270228, 0.036544858272523628, 0.027277550506915795, 0.051528898464797877, 0.061541430978292816, 0.04329306373312157, 0.024981816593054974, 0.022320758446510543, 0.051402155097904675, 0.12363491062995204, 0.049288264294395284, 0.020947537478458133, 0.015046952776497563, 0.031442011889520297, 0.045765909960409822, 0.030882982027496404, 0.0145361785298013}},
    {1, 20, {0.029843246533104287, 0.076666357629689166, 0.034305609229655615, 0.020341699116985076, 0.015077219659167406, 0.025235985404149834, 0.038160127117995761, 0.035292475208627362, 0.03220654572635049, 0.033121406057055512, 0.024265714380528373, 0.031256110828277943, 0.043985382602375021, 0.044060207648189166, 0.080136558006601064, 0.040202806913818584, 0.036225073057328923, 0.035238380320522532, 0.040320866413255496, 0.039103255293910455, 0.093524067643788039, 0.042578934418797149, 0.032818058610371348, 0.050213266484483744, 0.025820645694971646}},
    {2, 20, {0.02701418410851554, 0.064962614523450798, 0.033220864230475808, 0.024731183137872939, 0.022113257999060457, 0.026254688898800203, 0.046969743441203984, 0.037946455490670411, 0.034525137469330426, 0.033977269110922539, 0.025018673412125228, 0.036324307737407927, 0.048374394696354468, 0.043868421669422272, 0.06634787265321454, 0.035732294796991575, 0.040019343567472859, 0.057337512897879903, 0.042562715883540443, 0.034564325840047372, 0.07390478892696542, 0.039794703786477939, 0.036055021447880968, 0.045380695370236909, 0.02299952890367906}},
    {3, 17, {0.014555977214286225, 0.060250352550244642, 0.027064082208232407, 0.020296096964412067, 0.017155765223453082, 0.019473239428716507, 0.07373739950334425, 0.042654466441557737, 0.035170838655683163, 0.031865836251311994, 0.017425639420335239, 0.042400997135199188, 0.071263350553081903, 0.050217505229746016, 0.052704169427160198, 0.023624117652213304, 0.049020853770471148, 0.1146957513943325, 0.052319508244062625, 0.021564339601162993, 0.037047782511051036, 0.035244827498848989, 0.039540782650437478, 0.040825167565254665, 0.0098811529054006701}},
    {4, 14, {0.017018015259113634, 0.040876442266828079, 0.023885956365298441, 0.017958491243177825, 0.014486567181242639, 0.018045586647444555, 0.030568905492138625, 0.03663634117497782, 0.034726816437869498, 0.033481067756383993, 0.021358623695887577, 0.035429403445025404, 0.070174062744359333, 0.052874960368047411, 0.079698377741782775, 0.03358066144839366, 0.037453496481190576, 0.045847305710274441, 0.051244821215172487, 0.04658130518049193, 0.071366777473122534, 0.038528811980525823, 0.03923496307384379, 0.068454260648271092, 0.040487978969135932}},
    {5, 17, {0.032502041369796141, 0.056009885326708905, 0.04305552109215037, 0.042945816314403085, 0.045001064787925614, 0.041005808471097561, 0.091661320268072971, 0.044241577040860056, 0.038485393662535429, 0.036166310016209777, 0.031002280357224323, 0.045476853697720004, 0.038589379651283832, 0.03608969892534946, 0.025128911254868266, 0.026732805027133474, 0.049735522368532778, 0.095063038721754978, 0.038796437798420423, 0.017591492600034207, 0.019726239969262326, 0.03476065503684677, 0.038295715973780273, 0.022662388075075778, 0.009273842192953196}},
    {6, 12, {0.064530747976324326, 0.044102745279048818, 0.023006938377195418, 0.016039857661443009, 0.0092337538623327459, 0.043304078193922721, 0.10072705962503736, 0.055503063323836123, 0.030340600325074643, 0.012726973446411776, 0.020942392910300381, 0.062298227398691619, 0.15356468452365274, 0.044640862045941962, 0.012272057591751191, 0.0094465761077408093, 0.03759734639922855, 0.12748390882005389, 0.042480417031142657, 0.014066641844759288, 0.0032146100091749123, 0.01094987555939028, 0.022482027304979377, 0.020738468553913571, 0.018306085828652008}},
    {7, 1, {0.11155505405924024, 0.12155910075340419, 0.028266210167141773, 0.009239196825687461, 0.0034568657155200377, 0.040013165972639472, 0.056201738570256496, 0.045791878734401201, 0.025281423647311511, 0.012379101780625982, 0.01999380853271426, 0.040554708285454218, 0.11779141751939179, 0.04875759818906103, 0.042247942813293429, 0.018260109142590221, 0.02843587842044927, 0.038995249460018533, 0.037295515580290178, 0.028180706691355563, 0.021442955022361265, 0.015913846229019261, 0.017301659790529951, 0.036187404966114826, 0.034897463131127862}},
    {8, 12, {0.04997957059688625, 0.087750623214165532, 0.020483478975794833, 0.008467739540438321, 0.0036130944169882168, 0.028361475469268368, 0.099755241428176336, 0.050836872707107746, 0.025359931260984132, 0.010939907700167673, 0.013188613453060102, 0.050534780383900205, 0.17529901699604197, 0.051045665118125187, 0.02552277103579367, 0.0098562238593152222, 0.035346483890938529, 0.11658725158411155, 0.044452724308628358, 0.014275229469184731, 0.0078024579148169102, 0.012099954217578845, 0.019148206928067624, 0.027025573047481481, 0.012267112482978028}},
    {9, 6, {0.11152995622686919, 0.081523917364981477, 0.032566343981566714, 0.017906287937592611, 0.009471565038955361, 0.059685073836205339, 0.12392637742514767, 0.05269563615188589, 0.027732627642916875, 0.012408585515347769, 0.023449511252353797, 0.054166960042458141, 0.094866041679365465, 0.036662048876979131, 0.01216147532425909, 0.011146261621643333, 0.035839485872667422, 0.096570652451830982, 0.03294248218483873, 0.011638027122998964, 0.0041518654219275314, 0.011926308224446854, 0.018533727948509361, 0.01499278617717449, 0.011505994677077736}},
    {10, 12, {0.013855804682693049, 0.017523965380537149, 0.01665626097886096, 0.016071242843713373, 0.0060301382324545209, 0.017206619730923519, 0.069148375920791511, 0.066831846718086327, 0.081500127864786651, 0.012751876309628943, 0.015161598475943436, 0.075013978238022791, 0.18937864168168014, 0.053752551137774378, 0.0088845630237541079, 0.0094650602189611348, 0.10099300956749492, 0.15350477150376268, 0.029162489772622077, 0.005589297064123565, 0.0020993133462038644, 0.010971301175971365, 0.016276242757132239, 0.0082403080054244144, 0.0039306153686530535}},
    {11, 12, {0.028692337550004273, 0.057858326509781843, 0.024513080882874943, 0.011089061687052504, 0.0027042267862534761, 0.019045014377257433, 0.046216516184877918, 0.066049053317558726, 0.081348073729780021, 0.014857635989960519, 0.01733907173338968, 0.058495090480131476, 0.17400627910343841, 0.070326732412620441, 0.03663834780798482, 0.021916134109355102, 0.091498167452439313, 0.056245766321471005, 0.030669314567290992, 0.013413134178513439, 0.016774332045228015, 0.019100104245125427, 0.015004380967430266, 0.017224071904896342, 0.0089757456552835724}},
    {12, 12, {0.010909374276795752, 0.035445347593366865, 0.015075255299863149, 0.0086249922216996913, 0.0023986702697198154, 0.011456127825046406, 0.069616761977303654, 0.062228252110337647, 0.069250746620827988, 0.011143070517161242, 0.0097064426941847522, 0.061858467813072492, 0.21976645038369819, 0.06248383012093589, 0.018784030280169339, 0.010039261802509846, 0.096521176444765044, 0.14271178571952356, 0.031022477447108662, 0.0057662322155296666, 0.0051799155159117502, 0.012324660024219138, 0.014092533222327118, 0.010916513131080189, 0.0026776244728420702}},
    {13, 12, {0.026525014820381124, 0.035879869307316244, 0.026114802355293811, 0.019872548569739284, 0.0068512492852444108, 0.026268274612628519, 0.094232048534342902, 0.070281368612476108, 0.08251334454534566, 0.013771152301076223, 0.01880405586915369, 0.072243706753790105, 0.12958343111441481, 0.048897008545163399, 0.0097522314639179163, 0.012370214654155059, 0.10663381357931857, 0.12879847588426072, 0.025049046414339263, 0.0051220660839780951, 0.0030032486592679614, 0.013235916917790006, 0.014862111711282806, 0.0065985446477162249, 0.0027364547576069695}},
    {14, 0, {0.14392168705215538, 0.061047193738268814, 0.031723821984007798, 0.017487593508238992, 0.0088276337027130732, 0.061047193738268814, 0.056705214093416528, 0.049956200554471843, 0.030223199332342025, 0.01439008719468092, 0.031723821984007798, 0.049956200554471843, 0.10310704277234162, 0.042606790548668609, 0.020298219219592805, 0.017487593508238992, 0.030223199332342025, 0.042606790548668609, 0.035613103055125869, 0.027747382642184598, 0.0088276337027130732, 0.01439008719468092, 0.020298219219592805, 0.027747382642184598, 0.052036708176621663}},
    {15, 12, {0.036824227346807036, 0.028905122591813045, 0.027368219240565681, 0.020879560438657942, 0.0068696660660423556, 0.028905122591813045, 0.046387521721083881, 0.071680043013697056, 0.096742410490044325, 0.017181248818331798, 0.027368219240565681, 0.071680043013697056, 0.15152012664097878, 0.061134684890097435, 0.017511323637956502, 0.020879560438657942, 0.096742410490044325, 0.061134684890097435, 0.02913318674369748, 0.013138056768226403, 0.0068696660660423556, 0.017181248818331798, 0.017511323637956502, 0.013138056768226403, 0.013314265636567738}},
    };
    // Indexed by method. Method 5 takes 3 stages and each filter adds one, so method 9 has 4 and
    // method 13 has 5. Methods 14 and 15, which use filters alone, take one stage more than their
    // number of filters.
    const int stages[16] = {1, 1, 2, 2, 1, 3, 2, 2, 3, 4, 3, 3, 4, 5, 2, 3};
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    for (const Case& c : cases) {
        CBayesianJtcSettings s = BayesSettings(files.folder.Path(), c.method);
        // The weights matter to method 2 alone. For cell 0 they give 0.25 * 0.018527 + 0.75 *
        // 0.029843 = 0.027014, the first number of its row.
        if (c.method == 2) {
            s.jtcWeight = 0.25;
            s.odWeight = 0.75;
        }
        const CLikelyOriginReport r = Origin(s, grid.get(), incidents.get());
        // Fatal, because the loop below indexes 25 cells and a shorter surface would be read past
        // its end.
        ASSERT_EQ(r.surface.size(), 25u) << c.method;
        for (std::size_t i = 0; i < 25; ++i)
            EXPECT_NEAR(r.surface[i], c.surface[i], 1e-12) << "method " << c.method << " cell " << i;
        // The table counts cells from 0 and the report from 1.
        EXPECT_EQ(r.peakCell, c.peak + 1) << c.method;
        // Exact equality is right here: the peak value has to be the surface element itself, not a
        // number worked out again.
        EXPECT_EQ(r.peakValue, r.surface[static_cast<std::size_t>(c.peak)]) << c.method;
        // The looser tolerance is enough for the total, since the cells have already been compared
        // one by one.
        EXPECT_NEAR(std::accumulate(r.surface.begin(), r.surface.end(), 0.0), 1.0, 1e-6) << c.method;
        EXPECT_EQ(r.stages, stages[c.method]) << c.method;
        // The page prints them.
        const Outcome out = RunOrigin(s, grid.get(), incidents.get());
        EXPECT_EQ(out.surface, r.surface);
        EXPECT_TRUE(Has(out.lines,
            std::string("    Probability method........: ") + BayesMethodName(static_cast<BayesMethod>(c.method))));
        EXPECT_TRUE(Has(out.lines, Format("    Peak likelihood location..: %d", r.peakCell))) << c.method;
        EXPECT_TRUE(Has(out.lines, Format("    Peak likelihood...........: %.6f", r.peakValue)));
        // Comparing two truth values checks both directions: the weight lines must appear for
        // method 2 and must be absent for the other methods.
        EXPECT_EQ(Has(out.lines, "    The weight for the Journey to crime estimate......: 0.250000"), c.method == 2);
        EXPECT_EQ(Has(out.lines, "    The weight for the Origin-destination estimate......: 0.750000"), c.method == 2);
    }
}

// Method 9 divides by P(O), which is 0 where no trip origin is within reach. Those cells must come
// out as 0, neither as a NaN nor as something that spoils the total.
TEST(CCalcBayJtcLikelyOrigin, RiskTimesF1KeepsTheCellsWhereAllOriginsAreOutOfReach)
{
    // Linear decay 1 - 0.008 d: P(O) is 0 in cells 3, 4, 5, 8, 10 and 16.
    const std::vector<double> expected =     {0, 0.29032258064516125, 0, 0, 0, 0, 0, 0.032258064516129038, 0, 0, 0, 0.032258064516129038, 0.32258064516129037, 0, 0, 0, 0, 0.32258064516129037, 0, 0, 0, 0, 0, 0, 0};
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    CBayesianJtcSettings s = BayesSettings(files.folder.Path(), 9);
    // The decay falls to 0 at 1 / 0.008 = 125 m, so a point reaches its own cell (1.0) and the
    // four side neighbours at 100 m (0.2), but not the diagonal ones at 141 m.
    s.function = DecayFunctionType::Linear;
    s.param[0] = 1.0;
    // The linear slope carries its own sign, unlike the rate of the negative exponential.
    s.param[1] = -0.008;
    // Before scaling, cell 12 is 0.4 from the two incidents at 100 m, times 1 for M5's matched
    // trip, times 2 for the filter, divided by M5's 3 trips: 0.267. Cell 17 is 2 * 0.2 * 0.4 /
    // 0.6, again 0.267. Cell 1 gives 0.2 * 4 * 0.6 / 2 = 0.24. With 0.0267 in cells 7 and 11 the
    // total is 0.827, so cell 12 becomes 0.3226.
    const CLikelyOriginReport out = Origin(s, grid.get(), incidents.get());
    // Fatal for the same reason as in the method loop: the comparison indexes all 25 cells.
    ASSERT_EQ(out.surface.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_NEAR(out.surface[i], expected[i], 1e-12) << i;
    // Two equal peaks: the first.
    EXPECT_EQ(out.peakCell, 13);
}

// Covers the two file outputs. The first run saves the surface of a single incident; the second
// saves the trip accumulator, which is read back from disk and compared with the one in memory.
TEST(CCalcBayJtcLikelyOrigin, OneIncidentAtACellCentreWritesTheLayerAndTheAccumulator)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::vector<TestRecord> one = {{250.0, 350.0, 1, 1, 0}};
    TestSource source(one, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    CPointSet incident(source);
    // Method 0 has its peak at the incident itself, since the decay is largest at distance 0.
    CBayesianJtcSettings s = BayesSettings(files.folder.Path(), 0);
    // The routine puts its own prefix before the file name, so "origin" is reported as
    // "BJtcorigin".
    s.output = COutputSelection(2, files.folder / "origin");
    Outcome out = RunOrigin(s, grid.get(), &incident);
    EXPECT_EQ(out.peak, 18); // the cell at (250, 350)
    EXPECT_NEAR(std::accumulate(out.surface.begin(), out.surface.end(), 0.0), 1.0, 1e-6);
    EXPECT_TRUE(Has(out.lines, "    Result saved to file...: '" + (files.folder / "BJtcorigin") + "'"));
    // The window of 45 cells shows the 25 cells.
    EXPECT_TRUE(Has(out.lines, "    Displaying 25 points(s) starting from 1"));
    // The printed cell number counts from 1, hence 19 beside the element at index 18.
    EXPECT_TRUE(Has(out.lines, Format("      %05d       %.6f", 19, out.surface[18])));

    // The accumulator of method 3: every distinct origin, in ID order,
    // with the trips of the matched destinations (two incidents at one
    // place count twice; (420, 80) takes the trips ending at (400, 100)).
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    // Fresh settings also drop the layer output of the first run, so this run asks for the
    // accumulator alone.
    s = BayesSettings(files.folder.Path(), 3);
    s.accumulatorOutput = COutputSelection(OUTPUT_DBF, files.folder / "acc.dbf");
    out = RunOrigin(s, grid.get(), incidents.get());
    // A1 has 3 trips to (150, 150) and 1 to (250, 350), where two incidents lie: 3 + 1 * 2 = 5.
    // A10 has 2 * 2 = 4. B2 and M5 lose their trips to unmatched places and keep 2 and 1. Z9
    // matches nothing but still has its row, with 0.
    const std::vector<double> w1 = {5, 4, 2, 4, 1, 0};
    // The sums are small whole numbers, which a double holds exactly, so no tolerance is needed.
    EXPECT_EQ(out.accumulator, w1);
    CDbfFile table;
    // The prefix here is "AccBJtc". Both checks are fatal because the loop below reads six records
    // from this table.
    ASSERT_TRUE(table.Open(files.folder / "AccBJtcacc.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 6);
    // Text order, not numeric: "A1" is a prefix of "A10" and so comes directly before it, ahead of
    // "B2".
    const char* ids[] = {"A1", "A10", "B2", "C3", "M5", "Z9"};
    const double xs[] = {50, 150, 350, 450, 250, 600};
    for (int r = 0; r < 6; ++r) {
        // Only the leading characters are compared, so anything after the ID in the field is
        // ignored. The X check that follows tells A1 at 50 from A10 at 150.
        EXPECT_EQ(table.ReadText(r, table.FindField("Origin_ID")).substr(0, std::string(ids[r]).size()), ids[r]);
        EXPECT_DOUBLE_EQ(table.ReadDouble(r, table.FindField("Origin_X")), xs[r]);
        // DBF field names hold at most ten characters, hence the cut name.
        EXPECT_DOUBLE_EQ(table.ReadDouble(r, table.FindField("ACCUMULATO")), w1[static_cast<std::size_t>(r)]);
    }
}

// Each step breaks one input of otherwise good settings and expects its own text. The settings are
// rebuilt between most steps so that an earlier fault cannot cause a later refusal.
TEST(CCalcBayJtcLikelyOrigin, Refusals)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    // The weights of method 2 are compared exactly.
    CBayesianJtcSettings s = BayesSettings(files.folder.Path(), 2);
    // These add up to 1.1, so the run must stop before it produces a surface.
    s.jtcWeight = 0.6;
    s.odWeight = 0.5;
    Outcome out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "    Error! Weights must sum to 1.0 "));
    EXPECT_TRUE(out.surface.empty());
    // The same settings with a valid sum must run. 0.5 is exact in binary, so the total is exactly
    // 1.0 and passes an exact comparison.
    s.jtcWeight = s.odWeight = 0.5;
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_FALSE(out.surface.empty());
    EXPECT_TRUE(Has(out.lines, "    The weight for the Journey to crime estimate......: 0.500000"));
    // A method that needs a filter that is off.
    s = BayesSettings(files.folder.Path(), 12);
    // Index 1 is the filter that the message calls Filter 2. Filter 1 stays on, which shows that
    // the message names the one that is lacking.
    s.filter[1].on = false;
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "    Error! The method Product of P(Jtc) & P(O|Jtc)*F1*F2 needs Filter 2, which is not ticked."));
    EXPECT_TRUE(out.surface.empty());
    s = BayesSettings(files.folder.Path(), 14);
    // The opposite case: Filter 2 is still on, but method 14 reads Filter 1 alone and must refuse.
    s.filter[0].on = false;
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "    Error! The method Use F1 estimate only needs Filter 1, which is not ticked."));
    // No grid.
    out = RunOrigin(BayesSettings(files.folder.Path(), 0), nullptr, incidents.get());
    EXPECT_TRUE(Has(out.lines, "    Error! This routine requires a reference file to be defined."));
    // Trip and filter tables missing or empty.
    s = BayesSettings(files.folder.Path(), 1);
    // An unset file name is an error of its own, distinct from a file that cannot be found. Method
    // 1 is used because it reads the trips.
    s.tripFile.clear();
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "ERROR: Observed orgin-destination trips file is not specified."));
    EXPECT_TRUE(out.surface.empty());
    // Writes the columns and no records, so the file opens properly and only its lack of rows can
    // be the cause.
    ASSERT_TRUE(WriteBayesFilter(files.folder / "empty.dbf", {}));
    s = BayesSettings(files.folder.Path(), 6);
    s.filter[0].fileName = files.folder / "empty.dbf";
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "ERROR: Filter 1 file is empty."));
    s = BayesSettings(files.folder.Path(), 15);
    // Method 15 reads both filters. The first is intact, so the message has to name the second.
    s.filter[1].fileName.clear();
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "ERROR: Filter 2 file is not specified."));
    // A decay function with an error.
    s = BayesSettings(files.folder.Path(), 0);
    s.function = DecayFunctionType::Linear;
    // A positive slope would make the likelihood grow with distance. The valid linear case in the
    // test above uses -0.008.
    s.param[1] = 0.5;
    out = RunOrigin(s, grid.get(), incidents.get());
    EXPECT_TRUE(Has(out.lines, "    Error! Slope is positive!"));
    // A calibrated curve that cannot be read: the message, and the run ends.
    s = BayesSettings(files.folder.Path(), 0);
    s.useFormula = JtcDecayForm::Calibrated;
    // The folder holds only the tables written by this test, so this path cannot exist.
    s.calibrationFile = files.folder / "none.txt";
    out = RunOrigin(s, grid.get(), incidents.get());
    // Fatal, because the next check reads element 0. The count also rules out a second message
    // about the same failure.
    ASSERT_EQ(out.messages.size(), 1u);
    // The user's file is not there: the reason alone, no program fault.
    EXPECT_EQ(out.messages[0], "The input file " + s.calibrationFile + " does not exist.");
    EXPECT_TRUE(out.surface.empty());
}

// Compares the surfaces bit for bit, with no tolerance. Floating-point sums depend on the order of
// addition, so this holds only while the way the cells are shared out does not alter the order of
// the sums. Method 13 has the highest stage count, so it exercises the most passes.
TEST(CCalcBayJtcLikelyOrigin, OneWorkerAndEightGiveTheSameSurface)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    const CLikelyOriginReport one = Origin(BayesSettings(files.folder.Path(), 13), grid.get(), incidents.get(), 1);
    const CLikelyOriginReport eight = Origin(BayesSettings(files.folder.Path(), 13), grid.get(), incidents.get(), 8);
    EXPECT_EQ(one.surface, eight.surface);
}

// Compares whole reports with stored texts, which catches changes in wording, order and spacing
// that the searches for single lines in the other tests would miss.
TEST(CCalcBayJtcLikelyOrigin, TheReportsMatchTheirGoldenTexts)
{
    Files files;
    std::unique_ptr<CGridPointSet> grid = MakeBayesGrid();
    std::unique_ptr<CPointSet> incidents = MakeBayesIncidents();
    // The weighted average, and the risk times both filters.
    for (const auto& [stem, method] : {std::pair<const char*, int>{"origin_weighted", 2}, {"origin_risk_f1f2", 13}}) {
        // Adds the name of the golden text to a failure, since both methods run through the same
        // lines.
        SCOPED_TRACE(stem);
        CBayesianJtcSettings s = BayesSettings(files.folder.Path(), method);
        // Set for both methods but used by method 2 alone, so the other report must not depend on
        // them.
        s.jtcWeight = 0.25;
        s.odWeight = 0.75;
        s.threads = 2;
        HeadlessRun run(4);
        run.referenceGrid = grid.get();
        // Declared after the run and before the routine. Locals are destroyed in reverse order, so
        // the routine goes first, then this guard, and the run it refers to last.
        WorkersEnd end{run};
        auto routine = MakeOriginRoutine(s);
        ExpectRowGolden(RunRowReport(*routine, run, incidents.get(), nullptr, 20, 4, 9), stem);
    }
}
