// The turn of one device in the per-device run (run_Utility): the steps of
// the fixed order, each a function over the turn's state.
//
// A step reads its options, works on the device and answers whether the turn
// goes on (Continue), ends for this device (EndTurn, after setting status), or
// ends the whole run (EndRun, with exitStatus). A step that sets a status
// overwrites the run status; the run's exit status is the last one set.
#pragma once

#include "orvik_options.h"

#include "device_record.h"

#include <cstddef>

namespace device_run
{
enum class eStepResult
{
    Continue,
    EndTurn,
    EndRun,
};

struct tTurn
{
    tDevice& device;
    const utilityOptions& options;
    int& status;            // the run status, carried from device to device
    int productLine = 0;    // the gate's answer: 1 NAS, 2 NAS Pro
    int exitStatus = 0;     // with EndRun: the process exit status
};

using tStep = eStepResult (*)(tTurn& turn);

// The steps in their fixed order: gate, class test, support test, device
// settings and line, drive information, firmware version, warranty command,
// download information, download, activation, Korvane Clean, pending list,
// health check, power and feature settings, event logs, progress, IDD,
// serial-number check.
extern const tStep TURN_STEPS[];
extern const size_t TURN_STEP_COUNT;

// Configuration steps (device_run_configuration.cpp).
eStepResult download_Information(tTurn& turn);
eStepResult firmware_Download(tTurn& turn);
eStepResult firmware_Activation(tTurn& turn);
// EPC feature, transition, power mode check, EPC timers, EPC settings.
eStepResult power_Settings(tTurn& turn);
// Kelmstead set and info.
eStepResult kelmstead(tTurn& turn);
// progress idd and idd.
eStepResult idd_Progress(tTurn& turn);
eStepResult idd_Run(tTurn& turn);
} // namespace device_run
