// Whole outputs of every mode of the report output switch for the two sample
// trees, written to files and read back.
#include "message_util.h"
#include "report_test_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace report_test;
using tessaly_parser::CMessageUtil;

// Pins the report files byte for byte. The table pairs a sample tree and a mode with the whole
// expected text, and one loop runs every row: parse the tree, let CMessageUtil write a file in
// that mode, read the file back and compare. Two further tests cover what the table leaves out:
// the mode numbers that fall back to formatted JSON, compared with what the JSON library itself
// writes, and mode 10, which leaves two files. Each test writes into a scratch folder of its own
// making, with one output name per report.
struct goldenCase
{
    const char *tree;
    // Number handed to CMessageUtil: 1 text lines, 2 CSV rows, 3 CSV columns, 4 metrics, 5 Python
    // dictionary.
    int mode;
    const char *expected;
};

// The health tree shows how the forms treat the empty object "Reserved": text and rows print its
// bare name, metrics skip it and the dictionary writes {}. In the columns form its end closes a
// pair of lines, so "Serial Number,Head 1 Write Count,Status" is cut off before "Temp (C) - max".
// The two bare line ends that close each mode 3 text are a last, empty pair. In the FARM tree the
// comma in "SN03,X" is quoted by both CSV forms and left alone by the others.
const goldenCase GOLDEN_CASES[] = {
    {HEALTH_TREE, 1,
     "Serial Number : ZX12\n"
     "Head Data : \n"
     "\tHead 1 Write Count : 12\n"
     "\tStatus : Good\n"
     "\tReserved : \n"
     "\tTemp (C) - max : -3\n"
     "Readings : 5,-1,\n"
     "Notes : \n"
     "\t : p\n"
     "\t : q\n"
     "Passed : true\n"},
    {HEALTH_TREE, 2,
     "Serial Number,ZX12\n"
     "Head Data\n"
     ",Head 1 Write Count,12\n"
     ",Status,Good\n"
     ",Reserved\n"
     ",Temp (C) - max,-3\n"
     "Readings,5,-1,\n"
     "Notes,\n"
     ",,p,q,\n"
     "Passed,true\n"},
    {HEALTH_TREE, 3,
     "Serial Number,Head 1 Write Count,Status\n"
     "ZX12,12,Good\n"
     "Temp (C) - max\n"
     "-3\n"
     "Readings[0],Readings[1],Notes[0],Notes[1],Passed\n"
     "5,-1,p,q,true\n"
     "\n"
     "\n"},
    {HEALTH_TREE, 4,
     "bellacrin_Serial_Number{device=\"ZX12\",value=\"ZX12\"} NaN\n"
     "bellacrin_Write_Count{device=\"ZX12\",head=\"1\"} 12\n"
     "bellacrin_Status{device=\"ZX12\",value=\"Good\"} NaN\n"
     "bellacrin_Temp_C_max{device=\"ZX12\"} -3\n"
     "bellacrin_Readings{device=\"ZX12\",index=\"0\"} 5\n"
     "bellacrin_Readings{device=\"ZX12\",index=\"1\"} -1\n"
     "bellacrin_Notes{device=\"ZX12\",index=\"0\",value=\"p\"} NaN\n"
     "bellacrin_Notes{device=\"ZX12\",index=\"1\",value=\"q\"} NaN\n"
     "bellacrin_Passed{device=\"ZX12\"} 1\n"},
    {HEALTH_TREE, 5,
     "{\"Serial Number\":\"ZX12\",\"Head Data\":{\"Head 1 Write Count\":12,\"Status\":\"Good\",\"Reserved\":{},"
     "\"Temp (C) - max\":-3},\"Readings\":[5,-1],\"Notes\":[\"p\",\"q\"],\"Passed\":\"true\"}"},
    {FARM_TREE, 1,
     "Drive Information From Farm Log copy 0 : \n"
     "\tSerial Number : ZA1B2C3D\n"
     "\tNumber of heads : 2\n"
     "\tDevice Interface : SATA\n"
     "\tDevice Capacity in Sectors : 7814037168\n"
     "\tATA Security State (ID Word 128) : 0x0021\n"
     "\tHas Drive been Depopped : false\n"
     "\tFirmware Rev : SN03,X\n"
     "Error Information Log From Farm Log copy 0 : \n"
     "\tNumber of Reallocated Sectors : 3\n"
     "\tFlash LED Event 0 : 1234,5,\n"
     "\tRead Write Retry 1 : 2,7,1,4,\n"
     "Head Information From Farm Log copy 0 : \n"
     "\tMR Head Resistance by Head 0 : 510\n"
     "\tMR Head Resistance by Head 1 : 498\n"
     "\tDOS Write Refresh Count for Head 1 : 9\n"
     "Telemetry : \n"
     "\tRUN_ID : R7\n"},
    {FARM_TREE, 2,
     "Drive Information From Farm Log copy 0\n"
     ",Serial Number,ZA1B2C3D\n"
     ",Number of heads,2\n"
     ",Device Interface,SATA\n"
     ",Device Capacity in Sectors,7814037168\n"
     ",ATA Security State (ID Word 128),0x0021\n"
     ",Has Drive been Depopped,false\n"
     ",Firmware Rev,\"SN03,X\"\n"
     "Error Information Log From Farm Log copy 0\n"
     ",Number of Reallocated Sectors,3\n"
     ",Flash LED Event 0,1234,5,\n"
     ",Read Write Retry 1,2,7,1,4,\n"
     "Head Information From Farm Log copy 0\n"
     ",MR Head Resistance by Head 0,510\n"
     ",MR Head Resistance by Head 1,498\n"
     ",DOS Write Refresh Count for Head 1,9\n"
     "Telemetry\n"
     ",RUN_ID,R7\n"},
    {FARM_TREE, 3,
     "Serial Number,Number of heads,Device Interface,Device Capacity in Sectors,ATA Security State (ID Word 128),"
     "Has Drive been Depopped,Firmware Rev\n"
     "ZA1B2C3D,2,SATA,7814037168,0x0021,false,\"SN03,X\"\n"
     "Number of Reallocated Sectors,Flash LED Event 0[0],Flash LED Event 0[1],Read Write Retry 1[0],"
     "Read Write Retry 1[1],Read Write Retry 1[2],Read Write Retry 1[3]\n"
     "3,1234,5,2,7,1,4\n"
     "MR Head Resistance by Head 0,MR Head Resistance by Head 1,DOS Write Refresh Count for Head 1\n"
     "510,498,9\n"
     "RUN_ID\n"
     "R7\n"
     "\n"
     "\n"},
    {FARM_TREE, 4,
     "bellacrin_Serial_Number{device=\"ZA1B2C3D\",value=\"ZA1B2C3D\"} NaN\n"
     "bellacrin_Number_of_heads{device=\"ZA1B2C3D\"} 2\n"
     "bellacrin_Device_Interface{device=\"ZA1B2C3D\",value=\"SATA\"} NaN\n"
     "bellacrin_Device_Capacity_in_Sectors{device=\"ZA1B2C3D\"} 7814037168\n"
     "bellacrin_ATA_Security_State_ID_Word_128{device=\"ZA1B2C3D\",value=\"0x0021\"} NaN\n"
     "bellacrin_Has_Drive_been_Depopped{device=\"ZA1B2C3D\"} 0\n"
     "bellacrin_Firmware_Rev{device=\"ZA1B2C3D\",value=\"SN03,X\"} NaN\n"
     "bellacrin_Number_of_Reallocated_Sectors{device=\"ZA1B2C3D\"} 3\n"
     "bellacrin_Flash_LED_Event_0{device=\"ZA1B2C3D\",index=\"0\"} 1234\n"
     "bellacrin_Flash_LED_Event_0{device=\"ZA1B2C3D\",index=\"1\"} 5\n"
     "bellacrin_Read_Write_Retry_1{device=\"ZA1B2C3D\",index=\"0\"} 2\n"
     "bellacrin_Read_Write_Retry_1{device=\"ZA1B2C3D\",index=\"1\"} 7\n"
     "bellacrin_Read_Write_Retry_1{device=\"ZA1B2C3D\",index=\"2\"} 1\n"
     "bellacrin_Read_Write_Retry_1{device=\"ZA1B2C3D\",index=\"3\"} 4\n"
     "bellacrin_MR_Resistance_Head{device=\"ZA1B2C3D\",head=\"0\"} 510\n"
     "bellacrin_MR_Resistance_Head{device=\"ZA1B2C3D\",head=\"1\"} 498\n"
     "bellacrin_DOS_Write_Refresh_Count{device=\"ZA1B2C3D\",head=\"1\"} 9\n"
     "bellacrin_RUN_ID{device=\"ZA1B2C3D\",value=\"R7\"} NaN\n"},
    {FARM_TREE, 5,
     "{\"Drive Information From Farm Log copy 0\":{\"Serial Number\":\"ZA1B2C3D\",\"Number of heads\":2,"
     "\"Device Interface\":\"SATA\",\"Device Capacity in Sectors\":7814037168,"
     "\"ATA Security State (ID Word 128)\":\"0x0021\",\"Has Drive been Depopped\":\"false\","
     "\"Firmware Rev\":\"SN03,X\"},"
     "\"Error Information Log From Farm Log copy 0\":{\"Number of Reallocated Sectors\":3,"
     "\"Flash LED Event 0\":[1234,5],\"Read Write Retry 1\":[2,7,1,4]},"
     "\"Head Information From Farm Log copy 0\":{\"MR Head Resistance by Head 0\":510,"
     "\"MR Head Resistance by Head 1\":498,\"DOS Write Refresh Count for Head 1\":9},"
     "\"Telemetry\":{\"RUN_ID\":\"R7\"}}"},
};

TEST(ReportGolden, EveryModeOfBothTrees)
{
    const std::string folder = make_Test_Scratch_Dir();
    int number = 0;
    for (const goldenCase &c : GOLDEN_CASES)
    {
        const tree root = parse(c.tree);
        // The counter gives each row its own file, report0.out to report9.out, so a text left by
        // an earlier row can never satisfy a later comparison.
        const std::string path = folder + "/report" + std::to_string(number++) + ".out";
        // The constructor does all the work. The file is read while the report object still lives,
        // so the text has to be complete on disk once construction ends, not when the object is
        // destroyed.
        const CMessageUtil report(root.get(), path, c.mode);
        EXPECT_EQ(report.get_Status(), 0) << c.mode;
        EXPECT_EQ(read_File(path), c.expected) << "mode " << c.mode << " of tree " << number;
    }
}

// Mode 0 and every other number but 1-5 and 10 write the formatted JSON text.
TEST(ReportGolden, JsonTextForModeZeroAndUnknownModes)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(HEALTH_TREE);
    // The expected text comes from the library instead of a literal, so this test checks which
    // form is chosen, not its layout. The returned text must be copied before json_Text_Free
    // releases it.
    char *formatted = json_Node_Write_Formatted(root.get());
    const std::string expected = formatted;
    json_Text_Free(formatted);
    // Makes sure the reference is the indented form, with a tab before the name. If the library
    // returned compact text, the comparisons below could agree without showing that formatted JSON
    // was written. ASSERT stops the test here, since the loop would then prove nothing.
    ASSERT_NE(expected.find("\t\"Serial Number\""), std::string::npos);
    // The values sit on the edges of the known modes: 6 just after the last printer mode, 9 and 11
    // on both sides of 10, a large one and a negative one. None of them may be reported as an
    // error.
    for (const int mode : {0, 6, 7, 9, 11, 1000, -1})
    {
        const std::string path = folder + "/mode" + std::to_string(mode) + ".json";
        const CMessageUtil report(root.get(), path, mode);
        EXPECT_EQ(report.get_Status(), 0);
        EXPECT_EQ(read_File(path), expected) << mode;
    }
}

// Mode 10 over the health tree: no drive information, so both texts hold
// two line ends; the head data goes beside the output, named after it.
TEST(ReportGolden, TelemetryModeOfTheHealthTree)
{
    const std::string folder = make_Test_Scratch_Dir();
    const tree root = parse(HEALTH_TREE);
    // The second file takes the output path without its extension and adds a suffix, so
    // health.json leads to health_FARM_HEAD_DATA_FACT.csv in the same folder.
    const CMessageUtil report(root.get(), folder + "/health.json", 10);
    EXPECT_EQ(report.get_Status(), 0);
    EXPECT_EQ(read_File(folder + "/health.json"), "\n\n");
    EXPECT_EQ(read_File(folder + "/health_FARM_HEAD_DATA_FACT.csv"), "\n\n");
    // After mode 10 the report names the head data file, not the path it was given. A caller that
    // needs the main output must keep its own path.
    EXPECT_EQ(report.get_File_Name(), folder + "/health_FARM_HEAD_DATA_FACT.csv");
}
} // namespace
