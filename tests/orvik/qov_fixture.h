// Fixture hosts for the drive health check end to end: the test build of
// orvik (orvik_sim) on simulated hosts described by host.txt and byte images,
// with drives that carry whole SM2 logs, SMART data and manufacture dates.
#pragma once

#include "sim_drive.h"
#include "sm2_builder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline const std::string ORVIK_SIM = TESSALY_BINARY_DIR "/tests/support/orvik_sim";

// One [drive] block of a fixture host: its settings and the images it names.
struct fixtureDrive
{
    std::string settings;
    std::vector<std::pair<std::string, sim::Bytes>> images; // key -> bytes
};

// Writes host.txt and the images into the folder; the folder.
std::string write_Fixture(const std::string& folder, const std::vector<fixtureDrive>& drives);

// The summary log A1h that the drive keeps beside its frames.
sim::Bytes summary_Log();

// "YYWW" of the week `weeks` before this one, as the vendor identify page
// keeps a manufacture date.
std::string made_Weeks_Ago(int weeks);

// A SATA hard drive of the NAS line holding the log; manufactured a year ago
// unless another age is given.
fixtureDrive nas_Hdd(const sm2_builder::logValues& log, const std::string& serial = "ZA1TEST01", int ageWeeks = 52);

// A SAS drive of the NAS Pro line: its vendor SMART data (type 0) holds the
// log from offset 1024 on, as much as a whole SM2 log of such a drive.
fixtureDrive nas_Sas(const sm2_builder::logValues& log);

// A SATA solid-state drive of the NAS line; lifeLeft < 0: no attribute 231.
fixtureDrive nas_Ssd(int lifeLeft);

struct checkRun
{
    int status;
    std::string out;
    std::vector<std::filesystem::path> files; // what the output folder holds afterwards
};

// orvik -q with the arguments on the host, writing into <folder>/out (made
// with the given permissions).
checkRun run_On(const std::string& folder, std::vector<std::string> arguments,
                std::filesystem::perms outPermissions = std::filesystem::perms(0755));

// A fresh fixture folder of the running test.
std::string fixture_Folder(const std::string& name);

// What -q prints for a result: the result line and the closing empty line.
std::string result_Output(const std::string& text, int code);
std::string result_Output(int code);

std::vector<std::string> lines_Of(const std::filesystem::path& file);
