// CSV rendering of JSON trees and the CSV report file: the outline rules on
// small trees given as JSON text, the fields that must be quoted or
// neutralised, and the file's name, messages and failures.
#include "orvik_json_csv.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
struct nodeDeleter
{
    void operator()(jsonTreeNode* node) const { json_Node_Delete(node); }
};
using ownedNode = std::unique_ptr<jsonTreeNode, nodeDeleter>;

std::string csv_Of(const char* json)
{
    ownedNode root(json_Text_Parse(json));
    EXPECT_NE(root, nullptr) << json;
    CPrintCSV printer;
    return printer.get_CSV_Text(root.get());
}

std::string read_Text(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct written
{
    opStatus status;
    std::string out;
};

written write_Csv(int32_t verbosity, const char* serial, const char* json, const char* path, const char* log)
{
    ownedNode root(json_Text_Parse(json));
    testing::internal::CaptureStdout();
    const opStatus status = write_JSON_Log_CSV(verbosity, serial, root.get(), "LCT", path, log);
    return {status, testing::internal::GetCapturedStdout()};
}
} // namespace

TEST(JsonCsv, OutlineOfObjectsPairsAndArrays)
{
    const struct
    {
        const char* json;
        const char* csv;
    } cases[] = {
        {R"({"A":"1","B":{"C":"2"}})", "A,1\nB\n,C,2\n"},
        {R"({"L":{"M":{"N":"x"}}})", "L\n,M\n,,N,x\n"},
        {R"({"S":["a","b"]})", "S,\n,a,\n,b,\n\n"},
        {R"({"V":[1,2,3]})", "V,1,2,3,\n"},
        {R"({"V":[5]})", "V,5,\n"},
        {R"({"T":true,"F":false,"Z":null,"N":-5})", "T,true\nF,false\nN,-5\n"},
        {R"({"L":{"V":[7,8]}})", "L\n,V,7,8,\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(csv_Of(c.json), c.csv) << c.json;
    }
}

TEST(JsonCsv, NothingOfTheTreeIsLost)
{
    // Every object of an array, two levels deeper.
    EXPECT_EQ(csv_Of(R"({"O":[{"x":"1"},{"x":"2"}]})"), "O\n,,x,1\n,,x,2\n");
    EXPECT_EQ(csv_Of(R"({"L":{"O":[{"x":"1"},{"y":"2"}]}})"), "L\n,,O\n,,,x,1\n,,,y,2\n");
    // An empty container writes nothing, and the siblings after it are written.
    EXPECT_EQ(csv_Of(R"({"A":"1","E":[],"B":"2"})"), "A,1\nB,2\n");
    EXPECT_EQ(csv_Of(R"({"A":"1","E":{},"B":"2"})"), "A,1\nB,2\n");
    // Numbers keep all their digits, in arrays too.
    EXPECT_EQ(csv_Of(R"({"V":[4294967296,18446744073709551615],"W":9007199254740993})"),
              "V,4294967296,18446744073709551615,\nW,9007199254740993\n");
}

// Each element of an array by its own kind: numbers alone make one line,
// values one row each, and an array that holds a container gives its name
// line and then every element two levels deeper (an object's members, an
// array as an unnamed array, a value as an unnamed pair).
TEST(JsonCsv, EachArrayElementByItsOwnKind)
{
    const struct
    {
        const char* json;
        const char* csv;
    } cases[] = {
        {R"({"V":[1,"a",true]})", "V,\n,1,\n,a,\n,true,\n\n"},
        {R"({"V":[1.5,-2]})", "V,1.5,-2,\n"},
        {R"({"M":[1,{"x":"2"}]})", "M\n,,,1\n,,x,2\n"},
        {R"({"M":["a",{"x":"2"},[3,4]]})", "M\n,,,a\n,,x,2\n,,,3,4,\n"},
        {R"({"N":[[1,2],[3]],"z":"5"})", "N\n,,,1,2,\n,,,3,\nz,5\n"},
        {R"({"O":[{"x":"1"},7,"s",null]})", "O\n,,x,1\n,,,7\n,,,s\n"},
        {R"({"M":[[],{"a":"1"},[]],"z":"5"})", "M\n,,a,1\nz,5\n"},
        // An empty array leaves no number line open for the values after it.
        {R"({"M":[[],["a","b"]]})", "M\n,,,\n,,,a,\n,,,b,\n\n"},
        {R"({"L":{"M":[1,{"x":"2"}]}})", "L\n,,M\n,,,,1\n,,,x,2\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(csv_Of(c.json), c.csv) << c.json;
    }
}

TEST(JsonCsv, FieldsAreQuotedAndFormulasNeutralised)
{
    EXPECT_EQ(csv_Of(R"({"A":"a,b"})"), "A,\"a,b\"\n");
    EXPECT_EQ(csv_Of(R"({"A":"say \"hi\""})"), "A,\"say \"\"hi\"\"\"\n");
    EXPECT_EQ(csv_Of(R"j({"A":"=1+2","B":"@SUM(A1)","C":"+1","D":"-1","E":" -1 "})j"),
              "A,\"'=1+2\"\nB,\"'@SUM(A1)\"\nC,\"'+1\"\nD,\"'-1\"\nE, -1 \n");
    EXPECT_EQ(csv_Of(R"({"=cmd":"x","S":["=a","b"]})"), "\"'=cmd\",x\nS,\n,\"'=a\",\n,b,\n\n");
}

TEST(JsonCsv, ARootThatIsNoContainerGivesEmptyText)
{
    ownedNode root(json_Node_New_String("x", "text"));
    CPrintCSV printer;
    EXPECT_EQ(printer.get_CSV_Text(root.get()), "");
}

TEST(JsonCsv, TheReportFileIsNamedAfterTheSerialOrTheChosenName)
{
    const std::string folder = make_Test_Scratch_Dir();
    const written bySerial = write_Csv(1, "ZA1TEST01", R"({"A":"1"})", folder.c_str(), nullptr);
    ASSERT_EQ(bySerial.status, STATUS_SUCCESS) << bySerial.out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1U);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.rfind("ZA1TEST01_LCT_", 0), 0U) << name;
    EXPECT_EQ(name.size(), std::string("ZA1TEST01_LCT_20261218T000000.csv").size()) << name;
    EXPECT_EQ(read_Text(files[0]), "A,1\n");
    EXPECT_EQ(bySerial.out, "\nLog saved to: " + fs::canonical(files[0]).string() + "\n");

    // A chosen name: its folder when no output path is given, extension csv.
    fs::create_directory(folder + "/dir");
    fs::permissions(folder + "/dir", fs::perms(0755));
    const std::string chosen = folder + "/dir/name.txt";
    const written byName = write_Csv(0, nullptr, R"({"B":"2"})", nullptr, chosen.c_str());
    ASSERT_EQ(byName.status, STATUS_SUCCESS);
    EXPECT_EQ(read_Text(folder + "/dir/name.csv"), "B,2\n");
    EXPECT_EQ(byName.out, "\nLog saved to: " + fs::canonical(folder + "/dir/name.csv").string() + "\n");

    // The same name again: the file exists and is left as it was.
    const written again = write_Csv(1, nullptr, R"({"C":"3"})", nullptr, chosen.c_str());
    EXPECT_EQ(again.status, STATUS_FILE_OPEN_ERROR);
    EXPECT_EQ(again.out, "Error in opening the file!\n");
    EXPECT_EQ(read_Text(folder + "/dir/name.csv"), "B,2\n");
}

TEST(JsonCsv, InsecureFoldersAndMissingNamesAreRefused)
{
    const std::string folder = make_Test_Scratch_Dir() + "/open";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0777);
    const written insecure = write_Csv(1, "ZA1TEST01", R"({"A":"1"})", folder.c_str(), nullptr);
    EXPECT_EQ(insecure.status, STATUS_INSECURE_PATH);
    EXPECT_NE(insecure.out.find("The path for output file is not secure.\n"), std::string::npos) << insecure.out;
    EXPECT_TRUE(fs::is_empty(folder));

    const written unnamed = write_Csv(1, nullptr, R"({"A":"1"})", folder.c_str(), nullptr);
    EXPECT_EQ(unnamed.status, STATUS_BAD_PARAMETER);
    EXPECT_EQ(unnamed.out, "");
}
