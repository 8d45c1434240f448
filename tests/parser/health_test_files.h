// Driving the health analysis on records of a test's own, and reading back
// what it wrote: the files of a folder and the lines of a file.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sm2_health_analysis.h"

// An analysis that did nothing (no log), used to drive the grading, the
// writers and the range on records of a test's own.
inline std::unique_ptr<tessaly_parser::CSM2HealthAnalysis>
records_Only(std::vector<tessaly_parser::frameHealthRecord> records, uint64_t timeFrame = 0, float start = 0.0F,
             float end = 0.0F, const tessaly_parser::CSM2HealthAnalysis::productLimits& limits = {})
{
    auto a = std::make_unique<tessaly_parser::CSM2HealthAnalysis>(
        nullptr, 0, "", tessaly_parser::healthOutputInfo{}, timeFrame, start, end, limits, 0, false, false,
        tessaly_parser::healthMetricLevels{}, true);
    a->set_Records(std::move(records));
    return a;
}

// ATA records at the given power-on hours, every other field 0.
inline std::vector<tessaly_parser::frameHealthRecord> records_At(std::initializer_list<float> hours)
{
    std::vector<tessaly_parser::frameHealthRecord> records;
    for (float h : hours)
    {
        tessaly_parser::frameHealthRecord r;
        r.poh = h;
        r.interfaceType = 8;
        records.push_back(r);
    }
    return records;
}

// The names of the folder's files (no hidden ones), sorted.
inline std::vector<std::string> health_Files_In(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] != '.')
            {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> health_Lines_Of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}
