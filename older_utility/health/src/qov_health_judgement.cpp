// The health judgement of a loaded SM2 log: the threshold and result-code
// tables over "Qov Parameters", the frame CSV "_prm.csv" and the result line.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvane_logs_older.h"
#include "qov_health.h"
#include "qov_health_internal.h"
#include "qovr_texts.h"
#include "sm2_log.h"

namespace
{
// A first kept frame below this many power-on hours stops the CSV; exactly 12.0 passes.
constexpr double FIRST_FRAME_MINIMUM_HOURS = 12.0;
// Added to the threshold before it is compared with the nominal value, so the rule fires while the
// nominal is still up to 9 above its threshold.
constexpr int64_t RETIRED_NOMINAL_MARGIN = 9;

// Says which field of qovHealthThresholds supplies a rule's limit; none means the number in the
// table applies.
enum class productThreshold
{
    none,
    writeFaults,
    latestWriteFaults,
    shockCount,
    latestShockCount,
};

struct healthRule
{
    std::string_view key;
    double threshold;
    // For any value but none, the threshold field is ignored, which is why those rows hold 0.
    productThreshold product;
    int32_t code;
};

// Keys are unique and matched exactly, so row order has no effect on the lookup. A measure and its
// "Latest" partner share a code, and evaluate_Health_Parameters relies on that to let one confirm
// the other.
constexpr healthRule HEALTH_RULES[] = {
    {"Pending Spare Raw", 65000, productThreshold::none, QOV_PERFORM_REBUILD},
    {"IOEDC", 5, productThreshold::none, QOV_BACKUP_IOEDC},
    {"Latest IOEDC", 5, productThreshold::none, QOV_BACKUP_IOEDC},
    {"Retired Sectors", 65000, productThreshold::none, QOV_BACKUP_RETIRED_SECTORS},
    {"Latest Retired Sectors", 65000, productThreshold::none, QOV_BACKUP_RETIRED_SECTORS},
    {"Pending Spare", 5, productThreshold::none, QOV_BACKUP_PENDING_SPARE},
    {"Latest Pending Spare", 5, productThreshold::none, QOV_BACKUP_PENDING_SPARE},
    {"MRR Change Percentage", 25, productThreshold::none, QOV_PERFORM_REBUILD},
    {"Avg MaxTemperature", 60, productThreshold::none, QOV_HIGH_TEMPERATURE},
    {"Latest MaxTemperature", 60, productThreshold::none, QOV_HIGH_TEMPERATURE},
    {"Write Faults", 0, productThreshold::writeFaults, QOV_VIBRATION},
    {"Latest Write Faults", 0, productThreshold::latestWriteFaults, QOV_VIBRATION},
    {"Shock Count", 0, productThreshold::shockCount, QOV_SHOCK},
    {"Latest Shock Count", 0, productThreshold::latestShockCount, QOV_SHOCK},
    {"CRC Error", 5, productThreshold::none, QOV_CHECK_CABLE},
    {"Latest CRC Error", 1, productThreshold::none, QOV_CHECK_CABLE},
    {"Host Reset", 40, productThreshold::none, QOV_EXCESSIVE_RESETS},
    {"Latest Host Reset", 40, productThreshold::none, QOV_EXCESSIVE_RESETS},
};

// The threshold and code of a key; a key missing from the table counts as 0 and 0.
std::pair<double, int32_t> rule_For(std::string_view key, const qovHealthThresholds& t)
{
    for (const healthRule& rule : HEALTH_RULES)
    {
        if (rule.key != key)
        {
            continue;
        }
        switch (rule.product)
        {
        case productThreshold::writeFaults: return {t.writeFaults, rule.code};
        case productThreshold::latestWriteFaults: return {t.latestWriteFaults, rule.code};
        case productThreshold::shockCount: return {t.shockCount, rule.code};
        case productThreshold::latestShockCount: return {t.latestShockCount, rule.code};
        case productThreshold::none: return {rule.threshold, rule.code};
        }
    }
    return {0.0, 0};
}

// A rule that decides alone, without a neighbour over its threshold.
bool decides_Alone(std::string_view key) { return key == "MRR Change Percentage" || key == "Pending Spare Raw"; }

// Collects the children in tree order so that callers can index them and look ahead. The pointers
// still refer to nodes of the tree, so the tree must outlive the vector.
std::vector<jsonTreeNode*> children_Of(jsonTreeNode* node)
{
    std::vector<jsonTreeNode*> children;
    for_Each_Child(node, [&children](jsonTreeNode* child) { children.push_back(child); });
    return children;
}

bool starts_With(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// The part after the last '/' or '\' (all of it without one).
size_t file_Part_Start(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

// Only the last dot counts: "a.b.sm2" becomes "a.b". Callers pass the file part alone, since a dot
// in a folder name could otherwise be taken for the extension.
std::string without_Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A frame node's temperature text ("-5.0") in tenths of a degree; none for
// an empty text.
std::optional<int32_t> temperature_Tenths(jsonTreeNode* node)
{
    // A null node is accepted, so a frame with too few children reads as having no temperature
    // instead of failing.
    const tJsonText text(node != nullptr ? json_Node_As_String(node) : nullptr);
    if (text == nullptr || text.get()[0] == '\0')
    {
        return std::nullopt;
    }
    // Rounding keeps a product that lands just under a whole tenth from losing that tenth in the
    // cast; "-5.0" gives -50.
    return static_cast<int32_t>(std::lround(json_Node_As_Float(node) * 10.0));
}

// A frame node's count; none for an empty text (the frame holds no reading).
std::optional<uint64_t> node_Count(jsonTreeNode* node)
{
    const tJsonText text(node != nullptr ? json_Node_As_String(node) : nullptr);
    if (text == nullptr || text.get()[0] == '\0')
    {
        return std::nullopt;
    }
    // The text "0" gets here and is a real count of zero, distinct from the missing reading above.
    return static_cast<uint64_t>(json_Node_As_Integer(node));
}

// A count for the CSV: empty when there is none.
std::string csv_Count(const std::optional<uint64_t>& count)
{
    return count ? std::to_string(*count) : std::string();
}

// The CSV's temperature column holds whole degrees, as the frame node's text
// read as an integer: signed tenths cut toward zero (-5.0 is -5, -0.1 is 0).
// It is the first frame's, else that of the next frame that holds one; empty
// when none does.
std::string csv_Temperature(const std::vector<qovFrameParameters>& frames)
{
    for (const qovFrameParameters& frame : frames)
    {
        if (frame.temperatureTenths.has_value())
        {
            return std::to_string(*frame.temperatureTenths / 10);
        }
    }
    return {};
}
} // namespace

// Writes the bytes to a temporary file and then renames it over the target, so a failure at either
// step leaves an earlier file at path untouched.
opStatus replace_File_Whole(const std::string& path, std::span<const uint8_t> bytes)
{
    // A hidden name of this process beside the file: the folder's checks are
    // the file's, and the rename never leaves the file system.
    const size_t start = file_Part_Start(path);
    // For "out/a.csv" in process 42 this gives "out/.a.csv.42.part"; the process number keeps two
    // simultaneous runs from sharing a temporary file.
    const std::string temporary =
        path.substr(0, start) + "." + path.substr(start) + "." + std::to_string(getpid()) + ".part";
    const opStatus written = write_New_File_Whole(temporary, bytes);
    if (written != STATUS_SUCCESS)
    {
        return written;
    }
    // On this platform rename replaces an existing target in one step, so a reader sees the old
    // file or the new one, not a partial one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        (void)std::remove(temporary.c_str());  // the earlier file stands; the failure is the rename's
        return STATUS_ERROR_WRITING_FILE;
    }
    return STATUS_SUCCESS;
}

// Returns true only when the whole text was written. With earlierReport::replaced the text goes
// through the temporary file and rename; otherwise write_New_File_Whole works on path directly.
bool write_Report_File(const std::string& path, const std::string& text, earlierReport earlier)
{
    const std::span<const uint8_t> bytes {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    const opStatus written =
        earlier == earlierReport::replaced ? replace_File_Whole(path, bytes) : write_New_File_Whole(path, bytes);
    // A file that was not written ends the run in place of its result line:
    // the reason is told at any verbosity.
    if (written == STATUS_FILE_OPEN_ERROR)
    {
        std::printf("Couldn't open file %s\n", path.c_str());
    }
    else if (written != STATUS_SUCCESS)
    {
        std::printf("Error writing in file %s\n", path.c_str());
    }
    else if (is_Verbose())
    {
        std::printf("Output - %s.\n", path.c_str());
    }
    return written == STATUS_SUCCESS;
}

// Walks the children in order and stops at the first rule that decides. Most rules need two
// adjacent children over their limits with the same code; previous carries the code of the child
// just before. When nothing decides, *result keeps the value the caller put there.
void evaluate_Health_Parameters(jsonTreeNode* qovParameters, const qovHealthThresholds& thresholds, int32_t* result)
{
    if (result == nullptr)
    {
        return;
    }
    if (qovParameters == nullptr)
    {
        *result = QOV_OPERATION_FAILURE;
        return;
    }
    const std::vector<jsonTreeNode*> children = children_Of(qovParameters);
    int32_t previous = 0;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const std::string key = node_Name(children[i]);
        if (key == "Retired Sectors Nom")
        {
            // The nominal value, its threshold and the raw value are expected as three consecutive
            // children. The mask keeps the low 16 bits, and a missing threshold counts as 0.
            const int64_t nominal = json_Node_As_Integer(children[i]) & 0xFFFF;
            const int64_t threshold = i + 1 < children.size() ? json_Node_As_Integer(children[i + 1]) & 0xFFFF : 0;
            // With a threshold of 36, a nominal of 45 fires because 36 + 9 >= 45, while 46 passes.
            if (threshold + RETIRED_NOMINAL_MARGIN >= nominal)
            {
                *result = QOV_BACKUP_RETIRED_SECTORS;
                return;
            }
            // Together with the loop's own increment this moves past all three children. previous
            // is not reset, so the children on either side of the group still count as neighbours.
            i += 2; // the threshold and raw children
            continue;
        }
        const auto [limit, code] = rule_For(key, thresholds);
        // Only a value above the limit counts: an IOEDC of 5 passes and 6 does not. A value within
        // its limit also clears previous, breaking the pair.
        if (json_Node_As_Float(children[i]) <= limit)
        {
            previous = 0;
            continue;
        }
        // An average maximum temperature of 61 followed directly by a latest one of 62 gives
        // QOV_HIGH_TEMPERATURE; with 60 as the second value, neither fires.
        if (code == previous || decides_Alone(key))
        {
            *result = code;
            return;
        }
        // A different code replaces the remembered one, so two matching codes with another between
        // them do not confirm each other.
        previous = code;
    }
}

// Reads each "Frame " object by child position, not by key, so the result depends on the order in
// which the tree was built. A return inside the lambda drops only that frame.
std::vector<qovFrameParameters> collect_Frame_Parameters(jsonTreeNode* sm2Log)
{
    std::vector<qovFrameParameters> frames;
    for_Each_Child(sm2Log, [&frames](jsonTreeNode* frame) {
        if (json_Node_Type(frame) != JSON_TYPE_OBJECT || !starts_With(node_Name(frame), "Frame "))
        {
            return;
        }
        const std::vector<jsonTreeNode*> c = children_Of(frame);
        // Positions count from 1, and one past the end gives a null node.
        const auto child = [&c](size_t position) { return position <= c.size() ? c[position - 1] : nullptr; };
        qovFrameParameters values;
        values.idleTime = static_cast<uint16_t>(json_Node_As_Integer(child(2)));
        values.temperatureTenths = temperature_Tenths(child(3));
        values.child4 = json_Node_As_Integer(child(4));
        // A frame without hours (hours of all ones) is placed nowhere.
        if (!node_Count(child(5)))
        {
            return;
        }
        values.powerOnHours = json_Node_As_Float(child(5));
        // The first frame with hours is taken unchecked and becomes the reference for those after
        // it.
        if (!frames.empty())
        {
            // This is the last frame kept, not the last one seen, so a dropped frame does not
            // shift the reference.
            const double last = frames.back().powerOnHours;
            // After a frame at 500 hours, 0 and 1501 are dropped while 1500 is kept. A zero after
            // 10 hours or less is accepted, and so is a drop to a nonzero value.
            if ((values.powerOnHours == 0.0 && last > 10.0) || values.powerOnHours > last + 1000.0)
            {
                return; // a jump in the hours: the frame is left out
            }
        }
        values.child6 = json_Node_As_Integer(child(6));
        // Written comes before read here, the reverse of the CSV's column order.
        values.sectorsWritten = node_Count(child(7));
        values.sectorsRead = node_Count(child(8));
        frames.push_back(values);
    });
    return frames;
}

namespace
{
// The frame CSV's path, and whether its name is the user's as it stands.
struct frameCsvPath
{
    std::string path;
    // Decides in write_Frame_Parameters_CSV whether an earlier file is kept or replaced.
    bool chosenByUser = false;
};

// Puts the CSV beside the log unless an output folder is given. The file name comes from the
// user's name or, failing that, from the log's: "logs/a.sm2" with the name "b.csv" gives
// "logs/b.csv", and without a name "logs/a" plus QOV_CSV_SUFFIX.
frameCsvPath frame_CSV_Path(const char* logPath, const char* outputFolder, const char* outputFile)
{
    const std::string path = logPath != nullptr ? logPath : "";
    const size_t start = file_Part_Start(path);
    std::string folder = start > 0 ? path.substr(0, start - 1) : std::string();
    const std::string fileName = path.substr(start);
    if (outputFolder != nullptr && outputFolder[0] != '\0')
    {
        folder = outputFolder;
    }
    std::string name;
    bool chosenByUser = false;
    const std::string userName = outputFile != nullptr ? outputFile : "";
    // A name equal to the log's own is treated as no name, which keeps the CSV from being aimed at
    // the log itself.
    if (!userName.empty() && userName != fileName && userName != path)
    {
        const size_t dot = userName.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : userName.substr(dot + 1);
        chosenByUser = extension != "sm2" && extension != "SM2";
        // dot is a valid position in the second branch, because an extension of "sm2" or "SM2" can
        // only have been found after a dot.
        name = chosenByUser ? userName : userName.substr(0, dot) + std::string(QOV_CSV_SUFFIX);
    }
    else
    {
        name = without_Extension(fileName) + std::string(QOV_CSV_SUFFIX);
    }
    return {folder.empty() ? name : folder + "/" + name, chosenByUser};
}
} // namespace

// Gives the path write_Frame_Parameters_CSV would use for the same arguments, without writing
// anything.
std::string frame_CSV_Name(const char* logPath, const char* outputFolder, const char* outputFile)
{
    return frame_CSV_Path(logPath, outputFolder, outputFile).path;
}

// Returns true only when the CSV was written. False means either too little history or a failed
// write, and the caller tells them apart by *result.
bool write_Frame_Parameters_CSV(jsonTreeNode* sm2Log, const qovHealthOptions& options, const char* logPath,
                                int32_t* result)
{
    const frameCsvPath csv = frame_CSV_Path(logPath, options.outputFolder, options.outputFile);
    const std::string& name = csv.path;
    const std::vector<qovFrameParameters> frames = collect_Frame_Parameters(sm2Log);
    // The size is tested first, so front() is not called on an empty vector. A single frame at 12
    // hours or later, or no frame at all, ends here with *result unchanged.
    if (frames.size() < 2 || frames.front().powerOnHours < FIRST_FRAME_MINIMUM_HOURS)
    {
        // Too little history to report - but a rule that fired stands.
        if (!frames.empty() && frames.front().powerOnHours < FIRST_FRAME_MINIMUM_HOURS && result != nullptr &&
            *result == QOV_HEALTHY)
        {
            *result = QOV_INSUFFICIENT_DATA;
        }
        return false;
    }
    const qovFrameParameters& first = frames.front();
    std::ostringstream text;
    // One data row follows the header. Hours and counts are the first frame's, though the
    // temperature may come from a later one. The stream's default precision keeps six significant
    // digits, so 12345.67 hours is printed as 12345.7.
    text << "POH,Temperature,CumSectorRead,CumSectorWritten\n"
         << first.powerOnHours << ',' << csv_Temperature(frames) << ',' << csv_Count(first.sectorsRead) << ','
         << csv_Count(first.sectorsWritten) << '\n';
    if (!write_Report_File(name, text.str(), csv.chosenByUser ? earlierReport::kept : earlierReport::replaced))
    {
        if (result != nullptr)
        {
            *result = result_After_Unwritten_Report(*result);
        }
        return false;
    }
    return true;
}

// Builds the JSON tree from the log, judges it and prints the result line. The verdict goes to
// *result, while the return value is the status of building the tree.
int32_t evaluate_Loaded_SM2_Log(const qovHealthOptions& options, const tessaly_parser::CSm2Log& reader,
                                const char* logPath, int32_t* result)
{
    // Stands in for a null result so that the code below can read and write code unconditionally.
    // Otherwise code starts with the caller's value, which stays if no step sets it.
    int32_t unused = 0;
    int32_t& code = result != nullptr ? *result : unused;
    const tJsonTree root(json_Node_New(JSON_TYPE_OBJECT));
    std::string serial;
    // Must run before the serial is printed or handed to setThresholds, since it fills both the
    // serial and the tree.
    const int32_t status = build_SM2_Health_JSON(reader, root.get(), QOV_RATE_FRAME_COUNT, 1, serial);
    // Prints at most the first eight characters; setThresholds receives the whole string.
    std::printf("Drive Serial Number :\t%.8s\n", serial.c_str());
    const std::vector<jsonTreeNode*> children = children_Of(root.get());
    bool csvFailed = false;
    if (children.empty())
    {
        code = QOV_INSUFFICIENT_DATA;
    }
    else
    {
        // Stays 0 when the first child is not the "Log Parameters" object, which then counts as
        // insufficient data.
        int64_t frames = 0;
        if (json_Node_Type(children[0]) == JSON_TYPE_OBJECT && node_Name(children[0]) == "Log Parameters")
        {
            frames = json_Node_As_Integer(json_Node_At(children[0], 1));
        }
        // With two frames or more but a failed status, neither branch runs: code keeps its value
        // and the result line is still printed.
        if (frames < 2)
        {
            code = QOV_INSUFFICIENT_DATA;
        }
        else if (status == STATUS_SUCCESS)
        {
            // A copy, so the callback can adjust limits for this drive while the caller's options
            // stay as they were.
            qovHealthThresholds thresholds = options.thresholds;
            if (options.setThresholds != nullptr)
            {
                options.setThresholds(serial.c_str(), options.productIndex, &thresholds);
            }
            // Both steps share code and run in tree order. The CSV step changes a healthy verdict
            // to insufficient data but leaves a fired rule alone, so it depends on the rules
            // having been evaluated before it.
            for (jsonTreeNode* child : children)
            {
                if (json_Node_Type(child) != JSON_TYPE_OBJECT)
                {
                    continue;
                }
                const std::string name = node_Name(child);
                if (name == "Qov Parameters")
                {
                    evaluate_Health_Parameters(child, thresholds, &code);
                }
                else if (name == "SM2 Log" && !write_Frame_Parameters_CSV(child, options, logPath, &code))
                {
                    // False alone is ambiguous, as it also covers too little history, which still
                    // gets its result line. Only this code suppresses the line.
                    csvFailed = code == QOV_CANNOT_OPEN_FILE;
                    if (!csvFailed && is_Verbose())
                    {
                        std::printf("-");
                    }
                }
            }
        }
    }
    // A healthy verdict whose CSV could not be written is no health result:
    // the failure printed is the run's answer. Any other verdict keeps its
    // line beside the failure.
    if (!csvFailed)
    {
        print_Health_Result_Line(code);
    }
    return status;
}

// Opens the log and passes it on for judgement. A missing path or a log that does not load gives
// QOV_OPERATION_FAILURE in *result and QOV_NOT_SUPPORTED as the return value, with no result line
// printed.
int32_t evaluate_SM2_Log(const qovHealthOptions& options, const char* logPath, int32_t* result)
{
    if (logPath == nullptr || logPath[0] == '\0')
    {
        if (is_Verbose())
        {
            // The empty string replaces a null path because printf must not be given null for %s.
            std::printf("Error: opening input file %s\n", logPath != nullptr ? logPath : "");
        }
        if (result != nullptr)
        {
            *result = QOV_OPERATION_FAILURE;
        }
        return QOV_NOT_SUPPORTED;
    }
    const tessaly_parser::CSm2Log reader(2, logPath);
    // The reader reports a failed load through its status, so this check has to come before the
    // tree is built from it.
    if (reader.get_Status() != STATUS_SUCCESS)
    {
        std::printf("Error: opening input file %s failed\n", logPath);
        if (result != nullptr)
        {
            *result = QOV_OPERATION_FAILURE;
        }
        return QOV_NOT_SUPPORTED;
    }
    return evaluate_Loaded_SM2_Log(options, reader, logPath, result);
}
