/*
 * Decodes pulled LCT and WLM logs into a JSON tree, saves the tree as CSV and runs both commands
 * within a device's turn. event_Log_Steps goes through a table in which each row joins an option
 * flag with its pull function, its save function and its messages. A pull fills a buffer that the
 * step then owns, and the save function borrows it for the parser. The parser fills a tree,
 * write_CSV stores it, and the status becomes an exit code. The first failure raises that code and
 * ends the turn, so a failed lct step keeps the wlm step from running.
 */
#include "orvik_lct_wlm.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "checked_allocation.h"
#include "korvane_event_logs.h"
#include "lct_debug_log.h"
#include "logs_operations.h"
#include "orvik_exit_codes.h"
#include "orvik_json_csv.h"
#include "wlm_log.h"

namespace
{
// Lets unique_ptr release the tree through the JSON library on each return path.
struct tJsonRootDelete
{
    void operator()(jsonTreeNode* root) const { json_Node_Delete(root); }
};
using tJsonRoot = std::unique_ptr<jsonTreeNode, tJsonRootDelete>;

constexpr int32_t WLM_DETAIL_LEVEL = 2;
constexpr int32_t WLM_ATA_INTERFACE = 8;
constexpr int32_t WLM_OTHER_INTERFACE = 1;

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

void say(const tDevice* device, const char* text)
{
    if (verbose(device))
    {
        std::printf("%s\n", text);
    }
}

// The exit code of a file status; none for any other status.
std::optional<eUtilityExitCode> file_Exit_Code(opStatus status)
{
    switch (status)
    {
    case STATUS_SUCCESS: return UTIL_EXIT_NO_ERROR;
    case STATUS_FILE_OPEN_ERROR: return UTIL_EXIT_CANNOT_OPEN_FILE;
    case STATUS_ERROR_WRITING_FILE: return UTIL_EXIT_ERROR_WRITING_FILE;
    case STATUS_INSECURE_PATH: return UTIL_EXIT_INSECURE_PATH;
    // STATUS_BAD_PARAMETER from the CSV writer, given when there is neither a serial number nor a
    // log name, also ends here and so comes out as a log validation failure.
    default: return std::nullopt;
    }
}

[[nodiscard]]
opStatus write_CSV(tDevice* device, jsonTreeNode* root, const char* logName, const char* outputPath,
                   const char* outputLog)
{
    return write_JSON_Log_CSV(static_cast<int32_t>(device->verbosityLevel), get_Serial_For_Log_File_Name(device),
                              root, logName, outputPath, outputLog);
}
} // namespace

// The tree is created first and outlives the parser that fills it. Decoding takes two checks, the
// parser's state after construction and the result of parse_LCT_Log; a file is tried only when
// both succeed.
eUtilityExitCode save_LCT_Log_CSV(tDevice* device, const uint8_t* log, uint32_t length, const char* outputPath,
                                  const char* outputLog)
{
    const tJsonRoot root(json_Node_New(JSON_TYPE_OBJECT));
    // Starts as a failure, so either failed check below leads to the parse message without a
    // branch of its own.
    opStatus status = STATUS_PARSE_FAILURE;
    {
        const tessaly_parser::CLCT_Debug_Log parser(log, length, device->drive_info.driveType == SCSI_DRIVE);
        if (parser.get_Status() == STATUS_SUCCESS && parser.parse_LCT_Log(root.get()) == STATUS_SUCCESS)
        {
            status = write_CSV(device, root.get(), "LCT", outputPath, outputLog);
        }
    }
    if (const std::optional<eUtilityExitCode> code = file_Exit_Code(status); code.has_value())
    {
        return *code;
    }
    say(device, "Failed to parse LCT log.");
    return UTIL_EXIT_LOG_VALIDATION_FAILURE;
}

// Unlike the LCT parser, this one receives the tree in its constructor, and there is no separate
// parse call: get_Status tells at once whether the tree may be saved.
eUtilityExitCode save_WLM_Log_CSV(tDevice* device, const uint8_t* log, uint32_t length, const char* outputPath,
                                  const char* outputLog)
{
    const tJsonRoot root(json_Node_New(JSON_TYPE_OBJECT));
    opStatus status = STATUS_PARSE_FAILURE;
    {
        // Each drive type other than ATA_DRIVE takes the second value, not just SCSI.
        const int32_t interfaceType =
            device->drive_info.driveType == ATA_DRIVE ? WLM_ATA_INTERFACE : WLM_OTHER_INTERFACE;
        const tessaly_parser::CWLM_Log parser(WLM_DETAIL_LEVEL, log, length, root.get(), interfaceType, false, false);
        if (parser.get_Status() == STATUS_NOT_SUPPORTED)
        {
            status = STATUS_NOT_SUPPORTED;
        }
        else if (parser.get_Status() == STATUS_SUCCESS)
        {
            status = write_CSV(device, root.get(), "WLM", outputPath, outputLog);
        }
    }
    // Has to come before file_Exit_Code, which has no code for this status; the log would
    // otherwise be reported as failing validation instead of as a version that cannot be parsed.
    if (status == STATUS_NOT_SUPPORTED)
    {
        say(device, "Parsing of WLM log not avilable.");
        return UTIL_EXIT_LOG_PARSING_NOT_AVAILABLE;
    }
    if (const std::optional<eUtilityExitCode> code = file_Exit_Code(status); code.has_value())
    {
        return *code;
    }
    say(device, "Failed to parse WLM log.");
    return UTIL_EXIT_LOG_VALIDATION_FAILURE;
}

namespace device_run
{
namespace
{
// The pointer belongs to the option's string, so it holds only while the options stay unchanged;
// null means the option was not given.
const char* text_Of(const std::optional<std::string>& option)
{
    return option ? option->c_str() : nullptr;
}

using tPull = opStatus (*)(tDevice* device, const utilityOptions& options, uint8_t** buffer, uint32_t* size);
using tSave = eUtilityExitCode (*)(tDevice* device, const uint8_t* log, uint32_t length, const char* outputPath,
                                   const char* outputLog);

// One row of the table: the member pointer picks the flag in utilityOptions that switches the step
// on. The two texts cover a failed pull only, since the save functions print their own messages.
struct eventLogStep
{
    bool utilityOptions::*option;
    tPull pull;
    tSave save;
    const char* notSupported;
    const char* failed;
};

// Brings the pull into the signature the table needs; pull_WLM does the same for the other log.
[[nodiscard]]
opStatus pull_LCT(tDevice* device, const utilityOptions& options, uint8_t** buffer, uint32_t* size)
{
    return pull_Long_Command_Timeout_Debug_Log(device, nullptr, options.logTransferLength, nullptr, true, buffer,
                                               size);
}

[[nodiscard]]
opStatus pull_WLM(tDevice* device, const utilityOptions& options, uint8_t** buffer, uint32_t* size)
{
    return pull_EPL_Log(device, EPL_FORM_EPL, nullptr, options.logTransferLength, nullptr, true, buffer, size);
}

// The order of the rows is the order of the steps. A further log of this kind needs a flag, a
// pull, a save function and a row here.
const eventLogStep EVENT_LOG_STEPS[] = {
    {&utilityOptions::lct, pull_LCT, save_LCT_Log_CSV, "LCT log not supported on this device.",
     "Failed to pull LCT log."},
    {&utilityOptions::wlm, pull_WLM, save_WLM_Log_CSV, "WLM log not supported on this device.",
     "Failed to pull WLM log."},
};
} // namespace

eStepResult event_Log_Steps(tTurn& turn)
{
    for (const eventLogStep& step : EVENT_LOG_STEPS)
    {
        if (!(turn.options.*step.option))
        {
            continue;
        }
        uint8_t* pulled = nullptr;
        uint32_t size = 0;
        const opStatus status = step.pull(&turn.device, turn.options, &pulled, &size);
        // Ownership is taken before the status is looked at, so a buffer that came with a failed
        // pull is released too.
        const tAlignedBuffer log(pulled);   // the pull hands the buffer over
        // A pull that reports success but gives no buffer counts as failed and takes the path
        // below, with the general failure code.
        if (status == STATUS_SUCCESS && log)
        {
            const eUtilityExitCode saved = step.save(&turn.device, log.get(), size, text_Of(turn.options.outputPath),
                                        text_Of(turn.options.outputLog));
            if (saved != UTIL_EXIT_NO_ERROR)
            {
                // No message here: the save function has already spoken, as far as the verbosity
                // allows.
                raise_Status(turn, saved);
                return eStepResult::EndTurn;
            }
            // The next row runs only after this log was saved; its buffer is released at this
            // point.
            continue;
        }
        raise_Status(turn, status == STATUS_NOT_SUPPORTED ? UTIL_EXIT_OPERATION_NOT_SUPPORTED : UTIL_EXIT_OPERATION_FAILURE);
        say(&turn.device, status == STATUS_NOT_SUPPORTED ? step.notSupported : step.failed);
        return eStepResult::EndTurn;
    }
    return eStepResult::Continue;
}
} // namespace device_run
