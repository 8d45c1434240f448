// A rule every SM2 log whose counts grow at a steady rate keeps, checked on
// logs drawn from seeds (sm2_steady_generator.h) through orvik --qov on a
// simulated drive that serves the log and bellacrin_qovr --inputLog --qov on
// the log as a file (ATA logs):
//
//   placeholders of all ones in any counts at any frames leave every metric
//   still graded at its level: the run gives the exit code and the printed
//   lines of its twin - the log as drawn, with every count standing still
//   whose metric the placeholders leave with no change read within its
//   reach. A log whose every figure is at most half its limit stays healthy
//   (exit 0) whatever placeholders it holds.
//
// The log as drawn is run too (a variant without placeholders): a half log
// must be healthy and a twice log, whose high metrics are read, must not.
// A program is run on the logs whose class the generator could work out for
// it (orvik: every log; bellacrin_qovr: ATA logs on a grid of whole hours).
//
// The fast suite runs a fixed set of seeds. By hand:
//   STEADY_SM2_SEED=<first seed> STEADY_SM2_COUNT=<logs>
//     build/normal/tests/orvik/orvik_tests --gtest_filter='SteadySm2Logs.SeedsFromTheEnvironment'
// GENERATED_SM2_SHOW set prints each log as drawn and each run's exit code.
// A failing seed prints the log, its readings, the variant and what differed.
#include "sm2_log_runs.h"

#include "seed_runs.h"
#include "sm2_steady_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using seed_runs::eProgram;
using seed_runs::environment_Number;
using seed_runs::program_Name;
using sm2_runs::tLogHost;
using sm2_runs::tRunResult;
using sm2_steady::generatedCount;
using sm2_steady::logClass;
using sm2_steady::steadyLog;

constexpr uint64_t FAST_SEEDS_FROM = 1;
constexpr uint64_t FAST_SEEDS = 96;
constexpr uint64_t FAST_BATCHES = 12;

bool show() { return std::getenv("GENERATED_SM2_SHOW") != nullptr; }

// The runs of one program on one log, its twins kept by the counts they
// hold still.
class tSteadyRuns
{
  public:
    tSteadyRuns(const steadyLog& g, eProgram program)
        : m_g(g), m_program(program),
          m_host("steady_sm2_" + std::string(program_Name(program)) + "_" + std::to_string(g.seed), g.interfaceType,
                 g.log)
    {
    }

    tRunResult run(const sm2_builder::logValues& log)
    {
        return m_program == eProgram::orvik ? m_host.run(eProgram::orvik, log) : m_host.run_Input_Log(log);
    }

    const tRunResult& twin(std::vector<generatedCount> still)
    {
        std::sort(still.begin(), still.end());
        still.erase(std::unique(still.begin(), still.end()), still.end());
        const auto found = m_twins.find(still);
        if (found != m_twins.end())
        {
            return found->second;
        }
        return m_twins.emplace(still, run(sm2_steady::quiet_Counts(m_g, still))).first->second;
    }

  private:
    const steadyLog& m_g;
    eProgram m_program;
    tLogHost m_host;
    std::map<std::vector<generatedCount>, tRunResult> m_twins;
};

std::string counts_Text(const std::vector<generatedCount>& counts)
{
    std::string text;
    for (generatedCount c : counts)
    {
        text += (text.empty() ? "" : ", ") + std::string(sm2_generator::mapping_Of(c).name);
    }
    return text.empty() ? "none" : text;
}

std::string run_Text(const tRunResult& r) { return "exit " + std::to_string(r.status) + ", printed\n" + r.out; }

// The rule on one log through one program. What broke, one text per variant.
std::vector<std::string> check_Log(const steadyLog& g, eProgram program)
{
    std::vector<std::string> broken;
    const logClass c = g.class_For(program);
    if (c == logClass::unchecked)
    {
        return broken;
    }
    tSteadyRuns runs(g, program);
    const std::string who = std::string(program_Name(program)) + " (" + sm2_steady::class_Name(c) + "): ";
    // The log as drawn: its own twin holds still what its natural gaps (the
    // summary frames' layouts) leave unread.
    const std::vector<generatedCount> unreadAsDrawn = sm2_steady::unread_Counts(g, {}, program);
    const tRunResult& drawn = runs.twin({});
    if (show())
    {
        std::cout << "  " << program_Name(program) << " exits " << drawn.status << " on the log as drawn\n";
    }
    if (c == logClass::half && drawn.status != 0)
    {
        broken.push_back(who + "the log as drawn is not healthy: " + run_Text(drawn));
    }
    if (const tRunResult& still = runs.twin(unreadAsDrawn); still.status != drawn.status || still.out != drawn.out)
    {
        broken.push_back(who + "the log as drawn: " + run_Text(drawn) + "not, as its twin (still: " +
                         counts_Text(unreadAsDrawn) + "), " + run_Text(still));
    }
    bool highRead = false;
    const std::vector<sm2_steady::metricReading>& readings = program == eProgram::orvik ? g.orvikReadings : g.qovrReadings;
    for (const sm2_steady::metricReading& r : readings)
    {
        highRead = highRead || r.level == sm2_steady::countLevel::high;
    }
    if (c == logClass::twice && highRead && unreadAsDrawn.empty() && drawn.status == 0)
    {
        broken.push_back(who + "the log as drawn, its high metrics read, is healthy");
    }
    sim::splitMix64 draw(g.seed ^ 0x5A5A5A5A5A5A5A5AULL);
    for (const sm2_steady::placeholderVariant& v : g.variants)
    {
        const std::vector<generatedCount> unread = sm2_steady::unread_Counts(g, v, program);
        const tRunResult got = runs.run(sm2_steady::with_Placeholders(g, v, draw));
        const tRunResult& expected = runs.twin(unread);
        if (show())
        {
            std::cout << "  " << program_Name(program) << ": " << sm2_steady::variant_Text(v) << ": exit " << got.status
                      << ", its twin (still: " << counts_Text(unread) << ") " << expected.status << "\n";
        }
        const bool healthyBroken = c == logClass::half && got.status != 0;
        if (got.status != expected.status || got.out != expected.out || healthyBroken)
        {
            broken.push_back(who + sm2_steady::variant_Text(v) + ": " + run_Text(got) + "not, as its twin (still: " +
                             counts_Text(unread) + "), " + run_Text(expected));
        }
    }
    return broken;
}

void check_Seeds(uint64_t first, uint64_t count, const std::vector<eProgram>& programs)
{
    for (uint64_t seed = first; seed < first + count; ++seed)
    {
        const steadyLog g = sm2_steady::generate_Steady_Log(seed);
        if (show())
        {
            std::cout << g.description();
        }
        std::vector<std::string> broken;
        for (eProgram program : programs)
        {
            const std::vector<std::string> found = check_Log(g, program);
            broken.insert(broken.end(), found.begin(), found.end());
        }
        if (!broken.empty())
        {
            std::string text = g.description();
            for (const std::string& b : broken)
            {
                text += "  " + b + "\n";
            }
            ADD_FAILURE() << text;
        }
    }
}
} // namespace

// The fast set holds every state the rule needs: each class for each
// program, every metric high in a twice log of each interface that can
// raise it, summary frames, a burst beyond every window's reach, a low
// figure above its rate an hour (irregular frames: r x T / W), and
// placeholders that leave a high metric unread and that leave it read. A generator change that loses one fails here.
TEST(SteadySm2Logs, TheFastSeedsHoldEveryState)
{
    std::set<std::string> seen;
    for (uint64_t seed = FAST_SEEDS_FROM; seed < FAST_SEEDS_FROM + FAST_SEEDS; ++seed)
    {
        const steadyLog g = sm2_steady::generate_Steady_Log(seed);
        const std::string interfaceName = g.interfaceType == 8 ? "ATA" : "SAS";
        seen.insert("orvik " + std::string(sm2_steady::class_Name(g.orvik)) + " " + interfaceName);
        seen.insert("qovr " + std::string(sm2_steady::class_Name(g.qovr)));
        if (g.orvik != logClass::unchecked && g.drawn.find("summary frames: none") == std::string::npos)
        {
            seen.insert("summary frames");
        }
        if (g.burst)
        {
            seen.insert("a burst beyond every window's reach " + interfaceName);
        }
        for (const sm2_steady::metricReading& r : g.orvikReadings)
        {
            if (g.orvik == logClass::twice && r.level == sm2_steady::countLevel::high)
            {
                seen.insert("orvik high " + interfaceName + " " + sm2_steady::metric_Name(r.metric));
            }
            const bool rate = r.metric != sm2_steady::steadyMetric::workload &&
                              r.metric != sm2_steady::steadyMetric::gList &&
                              r.metric != sm2_steady::steadyMetric::timeouts &&
                              !(g.interfaceType == 4 && r.metric == sm2_steady::steadyMetric::ioedc);
            if (rate && r.level == sm2_steady::countLevel::low && r.figure >= 1.5 * r.perHour)
            {
                seen.insert("a low figure above its rate");
            }
        }
        for (const sm2_steady::metricReading& r : g.qovrReadings)
        {
            if (g.qovr == logClass::twice && r.level == sm2_steady::countLevel::high)
            {
                seen.insert("qovr high " + std::string(sm2_steady::metric_Name(r.metric)));
            }
        }
        if (g.orvik != logClass::twice)
        {
            continue;
        }
        for (const sm2_steady::placeholderVariant& v : g.variants)
        {
            const std::vector<generatedCount> unread = sm2_steady::unread_Counts(g, v, eProgram::orvik);
            for (const sm2_steady::steadyCount& c : g.counts)
            {
                const bool placed = std::find(v.counts.begin(), v.counts.end(), c.count) != v.counts.end();
                if (c.drawn != sm2_steady::countLevel::high || !placed || v.frames.empty())
                {
                    continue;
                }
                const bool isUnread = std::find(unread.begin(), unread.end(), c.count) != unread.end();
                seen.insert(isUnread ? "a high count left unread" : "a high count read across placeholders");
            }
        }
    }
    const std::vector<std::string> needed = {
        "orvik half ATA", "orvik twice ATA", "orvik half SAS", "orvik twice SAS", "qovr half", "qovr twice",
        "summary frames", "a low figure above its rate", "a high count left unread",
        "a burst beyond every window's reach ATA",
        "a high count read across placeholders",
        "orvik high ATA crc", "orvik high ATA shocks", "orvik high ATA write faults", "orvik high ATA resets",
        "orvik high ATA retired sectors", "orvik high ATA pending sectors", "orvik high ATA IOEDC",
        "orvik high ATA workload", "orvik high ATA G-list", "orvik high ATA command timeouts",
        "orvik high SAS write faults", "orvik high SAS resets", "orvik high SAS retired sectors",
        "orvik high SAS pending sectors", "orvik high SAS IOEDC", "orvik high SAS G-list",
        "qovr high crc", "qovr high resets",
    };
    for (const std::string& state : needed)
    {
        EXPECT_TRUE(seen.contains(state)) << "no seed of the fast set holds: " << state;
    }
}

// The fast set, in batches that the suite runs side by side, program by program.
class SteadySm2Batch : public testing::TestWithParam<seed_runs::programBatch>
{
};

TEST_P(SteadySm2Batch, PlaceholdersKeepEveryLevelRead)
{
    const uint64_t batch = FAST_SEEDS / FAST_BATCHES;
    check_Seeds(FAST_SEEDS_FROM + std::get<1>(GetParam()) * batch, batch, {std::get<0>(GetParam())});
}

INSTANTIATE_TEST_SUITE_P(FastSeeds, SteadySm2Batch,
                         testing::Combine(testing::Values(eProgram::orvik, eProgram::qovr),
                                          testing::Range(uint64_t{0}, FAST_BATCHES)),
                         seed_runs::batch_Name<testing::TestParamInfo<seed_runs::programBatch>>);

// By hand: the seeds the environment names (STEADY_SM2_SEED, the first;
// STEADY_SM2_COUNT, how many, 1 when not given).
TEST(SteadySm2Logs, SeedsFromTheEnvironment)
{
    if (std::getenv("STEADY_SM2_SEED") == nullptr)
    {
        GTEST_SKIP() << "STEADY_SM2_SEED names no seed";
    }
    check_Seeds(environment_Number("STEADY_SM2_SEED", 0), environment_Number("STEADY_SM2_COUNT", 1),
                {eProgram::orvik, eProgram::qovr});
}
