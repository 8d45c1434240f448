// Runs of orvik --qov and bellacrin_qovr --qov on a simulated drive that
// serves an SM2 log, or of bellacrin_qovr --inputLog on the log as a file,
// for the rules checked over drawn SM2 logs: what each run shows a user.
#pragma once

#include "seed_runs.h"
#include "sim_host.h"
#include "sm2_builder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sm2_runs
{
using seed_runs::eProgram;

// What a run shows a user: its exit code, what it prints, the files it writes.
struct tRunResult
{
    int status = -1;
    std::string out;
    std::map<std::string, std::string> files; // name -> contents
};

// A simulated host with one drive of the interface (8 ATA, 4 SAS) on it;
// each run puts a log on the drive (or in a file) and empties the output
// folder. The scratch folder is the host's own: the suite runs the batches
// of a rule side by side.
class tLogHost
{
  public:
    tLogHost(const std::string& name, uint8_t interfaceType, const sm2_builder::logValues& log);

    // orvik or bellacrin_qovr with -d /dev/sg0 --qov on the drive serving the log.
    tRunResult run(eProgram program, const sm2_builder::logValues& log);
    // bellacrin_qovr --inputLog <the log as a file> --qov (an ATA log).
    tRunResult run_Input_Log(const sm2_builder::logValues& log);

  private:
    sim::SimDriveSpec spec_Of(const sm2_builder::logValues& log) const;
    tRunResult output_Files(tRunResult result) const;

    uint8_t m_interfaceType;
    std::string m_scratch;
    std::string m_folder;
    std::unique_ptr<sim::SimHost> m_host;
    sim::SimDriveSpec m_placed;
};

std::vector<std::string> split(const std::string& text, char separator);
} // namespace sm2_runs
