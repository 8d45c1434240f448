// The report drivers of the health log and the SMART attributes of a frame.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "health_log.h"
#include "health_log_report_items.h"

namespace tessaly_parser
{
namespace
{
// Attribute ids the frame report prints.
constexpr uint8_t PRINTED_ATTRIBUTES[] = {1,   3,   4,   5,   7,   9,   10,  12,  18,  174, 180, 183, 184,
                                          187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198,
                                          199, 200, 202, 230, 231, 235, 240, 241, 242, 254};

// A plain scan of the table, so a new id may be added at any place in it. Id 0, which ends an
// attribute list, is not in the table.
bool is_Printed_Attribute(uint8_t id)
{
    for (uint8_t printed : PRINTED_ATTRIBUTES)
    {
        if (printed == id)
        {
            return true;
        }
    }
    return false;
}

// The node comes back attached to nothing. The caller fills it and then hands it to a parent with
// json_Node_Push_Back.
jsonTreeNode* new_Object(const std::string& name)
{
    jsonTreeNode* node = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(node, name.c_str());
    return node;
}
} // namespace

[[nodiscard]] opStatus CHealthLog::print_Frames_JSON(jsonTreeNode* parent)
{
    if (m_frames.empty())
    {
        return STATUS_FAILURE;
    }
    // The sort rewrites m_order, so the new order outlasts this call and also holds for later
    // reports. Frames whose stamp is all ones go last.
    sort_Frames(SORT_BY_TIME_STAMP);
    // The first frame in time order settles the form of the whole report. In a log of mixed kinds
    // the later frames are printed in that form too, whatever their own kind.
    const bool summary = ordered(0).is_Summary_Frame() != 0;
    for (uint32_t i = 0; i < get_Frame_Count(); ++i)
    {
        // Summary nodes share one name without a number, so a reader must tell them apart by
        // position. The others are numbered from 0 in time order, not by their place in the log.
        jsonTreeNode* node = new_Object(summary ? std::string("Summary Frame") : "Frame Number " + std::to_string(i));
        print_Frame_Header_JSON(node, i);
        if (summary)
        {
            print_Summary_Frame_Data_JSON(node, i);
            print_Summary_Head_Information_JSON(node, i);
        }
        else
        {
            print_Frame_Workload_JSON(node, i);
            print_Head_Information_JSON(node, i);
        }
        // The result is dropped on purpose of the flow: a log that is not SATA gets a failure
        // here, and the frame's other items are still reported.
        print_SMART_Attributes_JSON(node, i);
        json_Node_Push_Back(parent, node);
    }
    return STATUS_SUCCESS;
}

// Takes the frames in their present order without sorting. A log without frames adds nothing and
// still returns success, where print_Frames_JSON fails.
[[nodiscard]] opStatus CHealthLog::print_Most_Recent_Frames_JSON(jsonTreeNode* parent)
{
    for (uint32_t i = 0; i < get_Frame_Count(); ++i)
    {
        // Here the name follows each frame's own kind. The number counts summary frames too: a
        // summary frame at 0 followed by an ordinary one gives "Most Recent Frame Number 1".
        jsonTreeNode* node = new_Object(ordered(i).is_Summary_Frame() ? std::string("Most Recent Summary Frame ")
                                                                       : "Most Recent Frame Number " + std::to_string(i));
        print_Frame_Header_JSON(node, i);
        print_Frame_Workload_JSON(node, i);
        print_Head_Information_JSON(node, i);
        print_SMART_Attributes_JSON(node, i);
        json_Node_Push_Back(parent, node);
    }
    return STATUS_SUCCESS;
}

// Gathers the frames, in their present order, under one "RVW SM2 Log" object. That object is made
// after the check for frames, so a failure leaves the parent untouched.
int CHealthLog::print_RVW_SM2_Log(jsonTreeNode* parent)
{
    if (m_frames.empty())
    {
        return STATUS_FAILURE;
    }
    jsonTreeNode* log = new_Object("RVW SM2 Log");
    for (uint32_t i = 0; i < get_Frame_Count(); ++i)
    {
        jsonTreeNode* node = new_Object("Frame Number " + std::to_string(i));
        print_Frame_Header_JSON(node, i);
        const CSMARTFrame& f = ordered(i);
        const reportItems items(node);
        // The getter's result is not looked at, so the zero set here is what gets printed if it
        // leaves the temperature alone.
        int16_t temperature = 0;
        f.get_Primary_Temperature(&temperature);
        items.text("Primary Temperature", signed_Tenths_Text(temperature));
        // The LBA totals are written as decimal text, which keeps every digit of a 64-bit value
        // even for a reader that holds JSON numbers as doubles, exact up to 2^53.
        items.decimal("Total Number of LBA's Read", f.get_Total_LBAs_Read());
        items.decimal("Total Number of LBA's Written", f.get_Total_LBAs_Written());
        items.counter("Total Number of Read Commands", f.get_Total_Read_Commands());
        items.counter("Total Number of Write Commands", f.get_Total_Write_Commands());
        items.decimal("Un Corrected Reads", f.get_Uncorrected_Reads());
        items.decimal("Un Recovered Writes", f.get_Unrecovered_Writes());
        json_Node_Push_Back(log, node);
    }
    json_Node_Push_Back(parent, log);
    return STATUS_SUCCESS;
}

// The status does not tell whether the node changed: a log that is not SATA adds nothing, an empty
// list adds an "EMPTY" marker, and both return failure. The frame is looked up before these
// checks, so index must be valid in either case.
int CHealthLog::print_SMART_Attributes_JSON(jsonTreeNode* node, uint32_t index) const
{
    const CSMARTFrame& f = ordered(index);
    if (m_interfaceType != SM2_INTERFACE_SATA)
    {
        return STATUS_FAILURE;
    }
    if (f.get_SMART_Attribute_Record(0).id == 0)
    {
        json_Node_Push_Back(node, json_Node_New_String("SMART Attribute", "EMPTY"));
        return STATUS_FAILURE;
    }
    jsonTreeNode* attributes = new_Object("SMART ATTRIBUTES");
    for (size_t p = 0; p < SMART_ATTRIBUTE_COUNT; ++p)
    {
        const smartAttributeRecord a = f.get_SMART_Attribute_Record(p);
        // The first id of 0 ends the list, so attributes must fill the slots from the front
        // without gaps.
        if (a.id == 0)
        {
            break;
        }
        // An unlisted id is passed over and the scan goes on. If no id is listed, an empty "SMART
        // ATTRIBUTES" object is still attached.
        if (!is_Printed_Attribute(a.id))
        {
            continue;
        }
        jsonTreeNode* entry = new_Object(attribute_Id_Text(a.id));
        const reportItems items(entry);
        char attributeName[sizeof(a.name) + 1] = {}; // the name up to its zero, or all of it
        std::memcpy(attributeName, a.name, sizeof(a.name));
        items.text("SMART Attribute Name", attributeName);
        items.text("Norm", hex_Text(a.nominal, 2));
        items.text("Worst", hex_Text(a.worst, 2));
        items.text("RAW", hex_Text(a.raw, 14));
        json_Node_Push_Back(attributes, entry);
    }
    json_Node_Push_Back(node, attributes);
    return STATUS_SUCCESS;
}

// Prints one attribute to standard output instead of a report node. The first slot with the id
// wins, and unlike the JSON report this neither stops at a slot with id 0 nor asks whether the id
// is in the printed table.
int CHealthLog::print_SMART_Attribute(uint8_t attributeId, uint32_t index) const
{
    const CSMARTFrame& f = ordered(index);
    if (m_interfaceType != SM2_INTERFACE_SATA)
    {
        return STATUS_FAILURE;
    }
    std::printf("\nSMART Attributes: ");
    std::printf("SMART Attribute name:  %s%s%s%s \n", "Attr Number:  ", "Norm:  ", "Worst:  ", "RAW: ");
    for (size_t p = 0; p < SMART_ATTRIBUTE_COUNT; ++p)
    {
        const smartAttributeRecord a = f.get_SMART_Attribute_Record(p);
        if (a.id == attributeId)
        {
            // The length is bounded because a name may fill its whole field and then has no
            // terminating zero.
            const std::string name(a.name, strnlen(a.name, sizeof(a.name)));
            std::printf("%s  %3u  0x%02x  0x%02x  0x%014" PRIx64, name.c_str(), static_cast<unsigned>(a.id),
                        static_cast<unsigned>(a.nominal), static_cast<unsigned>(a.worst), a.raw);
            return STATUS_SUCCESS;
        }
    }
    std::printf("%s  %3u  0x%02x  0x%02x  0x%012" PRIx64, "UNKNOW", static_cast<unsigned>(attributeId), 0U, 0U,
                uint64_t{0});
    std::printf("Unable to find Attribute\n");
    return STATUS_FAILURE;
}
} // namespace tessaly_parser
