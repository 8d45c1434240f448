/*
 * Runs a drive-health program on an SM2 log and gathers its exit code, printed text and written
 * files into one result. A log reaches the program either through a simulated drive, rebuilt from
 * a fresh spec for each run, or as a plain file on disk. Both ways share one output folder,
 * emptied before the program starts and read back after it ends, so runs on one object must follow
 * each other and not overlap.
 */
#include "sm2_log_runs.h"

#include "orvik_in_process.h"
#include "qov_fixture.h"
#include "qovr_run.h"

#include "scratch_dir.h"
#include "sim_korvane_logs.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sm2_runs
{
namespace fs = std::filesystem;

// The folder and host paths are built from m_scratch, so m_scratch must stay declared before them
// in the class.
tLogHost::tLogHost(const std::string& name, uint8_t interfaceType, const sm2_builder::logValues& log)
    : m_interfaceType(interfaceType), m_scratch(make_Scratch_Dir(name)), m_folder(m_scratch + "/out"),
      m_host(std::make_unique<sim::SimHost>(m_scratch + "/host"))
{
    m_placed = m_host->add_Drive(spec_Of(log)).spec;
}

// A SATA drive of the NAS line (a year old) with the log in its vendor logs
// A2h and A1h, or a SAS drive of the NAS Pro line with the log in its
// customer SMART data (the SMART block and the tester block before the
// frames, as the drive keeps them).
sim::SimDriveSpec tLogHost::spec_Of(const sm2_builder::logValues& log) const
{
    if (m_interfaceType == 8)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        // The summary log A1h that the drive keeps beside the frames.
        sm2_builder::frameValues summary;
        summary.version = 0x1280;
        // Reads the first frame, so an ATA log must hold at least one.
        summary.powerOnMicroseconds = log.frames.front().powerOnMicroseconds;
        sim::add_Korvane_Logs(spec, {.attributes = log.attributes, .a2Frames = log.frames, .a1Frames = {summary}});
        spec.vendorIdentifyPages[9] = sim::vendor_Identify_Date_Page(made_Weeks_Ago(52));
        return spec;
    }
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    sim::Bytes data = sm2_builder::build_Log(log);
    // Pads with zeros to 1024 + 1153024 = 1154048 bytes; a longer log would be cut to that size.
    data.resize(1024 + 1153024, 0);
    spec.customerSmartData[0] = data;
    return spec;
}

tRunResult tLogHost::output_Files(tRunResult result) const
{
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        result.files[entry.path().filename().string()] = bytes.str();
    }
    return result;
}

tRunResult tLogHost::run(eProgram program, const sm2_builder::logValues& log)
{
    sim::SimDriveSpec spec = spec_Of(log);
    // The fresh spec lacks the place the host gave the drive, so the nodes and host number are
    // carried over to keep /dev/sg0 leading to it.
    spec.genericNode = m_placed.genericNode;
    spec.blockNode = m_placed.blockNode;
    spec.scsiHost = m_placed.scsiHost;
    sim::SimDrive& drive = *m_host->drives().front();
    drive = sim::SimDrive(spec);
    // The assignment above replaced the whole drive, its clock pointer included, so it is tied to
    // the host's clock again.
    drive.clockNs = &m_host->nowNs;
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    fs::permissions(m_folder, fs::perms(0755));
    const std::vector<std::string> arguments = {"-d", "/dev/sg0", "--qov", "--outputPath", m_folder};
    tRunResult result;
    if (program == eProgram::orvik)
    {
        const tRun run = run_Orvik(arguments);
        result.status = static_cast<int>(run.status);
        result.out = run.out;
    }
    else
    {
        const qovrRun run = run_Qovr(arguments);
        result.status = run.status;
        result.out = run.out + run.err;
    }
    return output_Files(std::move(result));
}

tRunResult tLogHost::run_Input_Log(const sm2_builder::logValues& log)
{
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    fs::permissions(m_folder, fs::perms(0755));
    const std::string path = m_scratch + "/drive.SM2";
    const sim::Bytes bytes = sm2_builder::build_Log(log);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const qovrRun run = run_Qovr({"--inputLog", path, "--qov", "--outputPath", m_folder});
    tRunResult result;
    result.status = run.status;
    result.out = run.out + run.err;
    return output_Files(std::move(result));
}

// Empty parts inside the text are kept, but a separator at the end adds none: "a,,b," gives "a",
// "", "b", and an empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
    {
        parts.push_back(part);
    }
    return parts;
}
} // namespace sm2_runs
