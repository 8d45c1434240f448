// The product configuration file: the version check, a good file that merges
// and adds products and brand models, each refusal falling back to the
// built-in table with its message, a missing file that says nothing, and a
// file as users keep it, stored byte for byte, read with the program's key.
#include "qovr_config_file.h"
#include "qovr_run.h"

#include "qovr_config_scrambler.h"
#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace
{
const std::string HEAD = "QOV1\n2.3.2\n";

// Three added products: one merged into the built-in "Aldera", two new ones;
// one brand pair.
const std::string GOOD = HEAD +
                         "3 1 Orvik\n"
                         "PRODUCTS\n"
                         "0\nAldera\nZQ9000VN001\nunused\n9AA\nQ1\nFW01\n"
                         "1\nNewOne\nZQ7000XX001 ZQ7000XX003\n-\n7BB\nQ7\nFW02\n"
                         "2\nNewTwo\nZQ7000XX002\n-\n7CC\nQ8\n\n"
                         "BRANDS\n"
                         "ZENTRUP\nZQ7000XX001\n"
                         "END\n";

std::string scrambled(const std::string& plain, const sim::qovrConfigOptions& options = {})
{
    std::string why;
    const std::optional<std::string> file = sim::scramble_Qovr_Config(plain, options, &why);
    EXPECT_TRUE(file.has_value()) << why;
    return file.value_or("");
}

ConfigFile read(const std::string& file)
{
    std::istringstream stream(file);
    return ConfigFile(stream);
}

std::string write_Config(const std::string& name, const std::string& content)
{
    const std::string path = make_Test_Scratch_Dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A configuration file as it is stored on a user's machine, kept in the
// source tree byte for byte: the lines below, every one after the version
// line XORed byte by byte (byte i of a line with key byte i mod 12) with the
// key the program ships, then the checksum line and "FFFF".
// Files already out there decode only with this key.
const std::string STORED_FILE = std::string(TESSALY_SOURCE_DIR) + "/tests/older_utility/qovr/fixtures/krvconfig";
constexpr uint8_t STORED_KEY[12] = {0xB7, 0xC2, 0x9D, 0xE4, 0x8A, 0xF1, 0xC9, 0xB6, 0xED, 0xA3, 0xD8, 0x94};
// "Pellam" merges into built-in product 15; "Tormel" is new and takes slot
// 19; one line is 25 bytes long, so every key byte counts. The unused line
// of the first record holds UTF-8 bytes C3h BCh (a u with diaeresis).
const char* const STORED_LINES[] = {
    "QOV1", "2.3.2", "2 2 Orvik", "PRODUCTS",
    "0", "Pellam", "ZQ8000VN001", "NVMe-Ausf\xC3\xBC" "hrung", "4NV", "NV", "FW0A FW0B",
    "1", "Tormel", "ZQ16000VX002 ZQ20000VX003", "unused", "5TM", "T7", "TV01",
    "BRANDS", "HALVEKORSSD", "ZQ8000VN001", "ZENTRUP", "ZQ16000VX002 ZQ20000VX003", "END",
};
// The sum of the bytes of "2.3.2" and of every line from "2 2 Orvik" to
// "END", each taken as a signed byte (C3h as -61, BCh as -68): 12754 = 31D2h.
constexpr uint16_t STORED_CHECKSUM = 0x31D2;

struct boundedRun
{
    bool exited = false;  // false: killed by the time bound, or crashed
    int status = -1;
    std::string out;
};

// bellacrin_qovr in a child process started in folder, killed after a few
// seconds: a run that would wait for ever ends the row as a failure.
boundedRun run_Qovr_Bounded(const std::vector<std::string>& arguments, const std::string& folder)
{
    const std::string outFile = folder + "/../" + std::filesystem::path(folder).filename().string() + ".out";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(10);
        if (chdir(folder.c_str()) != 0)
        {
            _exit(120);
        }
        const qovrRun run = run_Qovr(arguments);
        std::ofstream(outFile, std::ios::binary) << run.out;
        _exit(run.status);
    }
    boundedRun result;
    int wstatus = 0;
    if (child < 0 || waitpid(child, &wstatus, 0) != child)
    {
        return result;
    }
    result.exited = WIFEXITED(wstatus);
    result.status = result.exited ? WEXITSTATUS(wstatus) : -1;
    result.out = qovr_Read_File(outFile);
    return result;
}

// A look-up of a product by one of its keys and the slot it finds.
struct productKey
{
    bool (ConfigFile::*find)(std::string_view, int16_t&) const;
    const char* key;
    int16_t slot;
};

constexpr auto BY_MODEL = &ConfigFile::find_Product_By_Model_Number;
constexpr auto BY_PART = &ConfigFile::find_Product_By_Part_Number;
constexpr auto BY_SERIAL = &ConfigFile::find_Product_By_Serial_Prefix;

void expect_Found(const ConfigFile& config, std::initializer_list<productKey> keys)
{
    for (const productKey& k : keys)
    {
        int16_t index = -1;
        EXPECT_TRUE((config.*k.find)(k.key, index)) << k.key;
        EXPECT_EQ(index, k.slot) << k.key;
    }
}
} // namespace

TEST(QovrConfigFile, VersionCheck)
{
    for (const char* good : {"2.3.2", "2.3.9", "2.3.2.7"})
    {
        EXPECT_TRUE(check_Config_Version(good)) << good;
    }
    for (const char* bad : {"2.4.0", "1.3.2", "2.3.1", "2.3", "2.x.3", ""})
    {
        EXPECT_FALSE(check_Config_Version(bad)) << bad;
    }
}

TEST(QovrConfigFile, GoodFileMergesAndAddsProducts)
{
    const ConfigFile config = read(scrambled(GOOD));
    ASSERT_EQ(config.status(), CONFIG_FILE_READY);
    EXPECT_EQ(config.product_Count(), 21);
    EXPECT_EQ(config.stored_Checksum(), config.computed_Checksum());

    // The merged record extends the built-in product's lists.
    std::string models;
    ASSERT_TRUE(config.get_Product_Model_List(0, models));
    EXPECT_TRUE(models.ends_with(" ZQ9000VN001"));
    // ... and the new records land in slots 19 and 20.
    expect_Found(config, {{BY_PART, "9AA123", 0},
                          {BY_SERIAL, "ZQ1X", 0},
                          {BY_MODEL, "ZQ7000XX003", 19},
                          {BY_MODEL, "ZQ7000XX002", 20},
                          {BY_SERIAL, "ZQ8000", 20}});
    EXPECT_EQ(config.find_Product_Firmware(0, "FW01"), 0);
    EXPECT_EQ(config.find_Product_Firmware(19, "FW02"), 0);
    EXPECT_EQ(config.find_Product_Firmware(21, "FW02"), 1);

    std::string brand;
    ASSERT_TRUE(config.get_Brand_Model_List(2, brand));
    EXPECT_EQ(brand, " ZQ7000XX001");
}

TEST(QovrConfigFile, EmptyFileKeepsTheBuiltInTable)
{
    const ConfigFile config = read(scrambled(HEAD + "0 0 Orvik\nPRODUCTS\nEND\n"));
    EXPECT_EQ(config.status(), CONFIG_FILE_READY);
    EXPECT_EQ(config.product_Count(), 19);
    // A brand name the program does not know still counts as a pair.
    const ConfigFile unknownBrand =
        read(scrambled(HEAD + "0 1 Orvik\nPRODUCTS\nBRANDS\nOTHER\nZQ1\nHALVEKOR\nZQ77\nEND\n"));
    EXPECT_EQ(unknownBrand.status(), CONFIG_FILE_REFUSED);   // two pairs, one announced
    const ConfigFile twoBrands =
        read(scrambled(HEAD + "0 2 Orvik\nPRODUCTS\nBRANDS\nOTHER\nZQ1\nHALVEKOR\nZQ77\nEND\n"));
    ASSERT_EQ(twoBrands.status(), CONFIG_FILE_READY);
    std::string list;
    ASSERT_TRUE(twoBrands.get_Brand_Model_List(0, list));
    EXPECT_TRUE(list.ends_with(" ZQ77"));
}

// Every file that is not what it claims is refused.
TEST(QovrConfigFile, Refusals)
{
    const std::string longLine(70000, 'A');
    struct
    {
        const char* why;
        std::string file;
    } const cases[] = {
        {"header", scrambled("QOV2\n2.3.2\n0 0 Orvik\nPRODUCTS\nEND\n")},
        {"version", scrambled("QOV1\n2.4.0\n0 0 Orvik\nPRODUCTS\nEND\n")},
        {"tag", scrambled(HEAD + "0 0 Tavrin\nPRODUCTS\nEND\n")},
        {"count no number", scrambled(HEAD + "1x 0 Orvik\nPRODUCTS\nEND\n")},
        {"pair count no number", scrambled(HEAD + "0 -1 Orvik\nPRODUCTS\nEND\n")},
        {"brand count", scrambled(HEAD + "0 1 Orvik\nPRODUCTS\nEND\n")},
        {"products line", scrambled(HEAD + "0 0 Orvik\nPRODUCT\nEND\n")},
        {"index no number", scrambled(HEAD + "1 0 Orvik\nPRODUCTS\nx\nNew\nZQ1\n-\n1AB\nQ1\n\nEND\n")},
        {"index outside", scrambled(HEAD + "1 0 Orvik\nPRODUCTS\n1\nNew\nZQ1\n-\n1AB\nQ1\n\nEND\n")},
        {"checksum", scrambled(HEAD + "0 0 Orvik\nPRODUCTS\nEND\n", {.checksum = 0x1234})},
        {"closing line", scrambled(HEAD + "0 0 Orvik\nPRODUCTS\nEND\n", {.closingLine = "FFFE"})},
        {"long line", scrambled(HEAD + "1 0 Orvik\nPRODUCTS\n0\nNew\n" + longLine + "\n-\n1AB\nQ1\n\nEND\n")},
        {"missing lines", scrambled(HEAD + "2 0 Orvik\nPRODUCTS\n0\nNew\nZQ1\n-\n1AB\nQ1\n\nEND\n")},
        {"no checksum line", HEAD},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(read(row.file).status(), CONFIG_FILE_REFUSED) << row.why;
    }
    // At the index threshold: the last added slot is taken, one past it is not.
    EXPECT_EQ(read(scrambled(HEAD + "1 0 Orvik\nPRODUCTS\n0\nNew\nZQ1\n-\n1AB\nQ1\n\nEND\n")).status(),
              CONFIG_FILE_READY);
    // A checksum line cut short by its trailing blank bytes.
    std::string file = scrambled(HEAD + "0 0 Orvik\nPRODUCTS\nEND\n");
    const size_t checksumLine = file.rfind('\n', file.size() - 6);
    file.erase(checksumLine - 1, 1);
    EXPECT_EQ(read(file).status(), CONFIG_FILE_REFUSED);
}

TEST(QovrConfigFile, LookupsOfTheBuiltInTable)
{
    const ConfigFile config;
    EXPECT_EQ(config.status(), CONFIG_FILE_READY);
    EXPECT_EQ(config.product_Count(), 19);
    int16_t index = 7;
    // Whole tokens only: no empty needle, no part of a listed text.
    EXPECT_FALSE(config.find_Product_By_Serial_Prefix("Z", index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(config.find_Product_By_Serial_Prefix("", index));
    EXPECT_FALSE(config.find_Product_By_Model_Number("", index));
    EXPECT_FALSE(config.find_Product_By_Model_Number("ZQ4000VN00", index));
    EXPECT_FALSE(config.find_Product_By_Part_Number("3C", index));
    EXPECT_TRUE(config.find_Product_By_Part_Number("3CW101", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(config.find_Product_By_Serial_Prefix("ZA1TEST01", index));
    EXPECT_EQ(index, 0);
    std::string list = "unchanged";
    EXPECT_TRUE(config.get_Brand_Model_List(3, list));
    EXPECT_EQ(list, "");
    EXPECT_FALSE(config.get_Brand_Model_List(6, list));
    EXPECT_FALSE(config.get_Product_Model_List(-1, list));
    EXPECT_FALSE(config.get_Product_Model_List(19, list));
    EXPECT_EQ(list, "");

    testing::internal::CaptureStdout();
    config.print_Config();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("\n\tConfig file for  : \n\tCfgHeader        : \n\tCfgVersion       : \n"
                         "\tFilesize         : 0\n\tChecksum         : FFFF\n\n\tProduct   0 : Aldera\n",
                         0),
              0U);
    EXPECT_NE(dump.find("\tHalvekorPro    Model  51 : ZQ4000NE0001 "), std::string::npos);
    EXPECT_EQ(dump.find("Zentrup"), std::string::npos);
}

TEST(QovrConfigFile, TheProgramFallsBackToTheBuiltInTable)
{
    const std::string good = write_Config("good.cfg", scrambled(GOOD));
    const qovrRun accepted = run_Qovr({"--cfg", good, "-q", "-V"});
    EXPECT_EQ(accepted.out.find("Error: Problem with config file"), std::string::npos);

    const std::string bad = write_Config("bad.cfg", scrambled(GOOD, {.checksum = 1}));
    const qovrRun refused = run_Qovr({"--cfg", bad, "-q", "-V"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out.rfind("Error: Problem with config file " + bad + "... Use default.\n", 0), 0U);

    const qovrRun missing = run_Qovr({"--cfg", make_Test_Scratch_Dir() + "/none.cfg", "-q", "-V"});
    EXPECT_EQ(missing.out.rfind("Version Info for bellacrin_qovr:\n", 0), 0U);
}

// A configuration name that is no regular file (a FIFO with no writer, a
// folder) is a file that cannot be opened: the run goes on at once with the
// built-in table and says nothing, as for a missing file. An empty --cfg name
// is such a name too: the default file of the working folder is not read.
TEST(QovrConfigFile, ANameThatIsNoRegularFileGivesTheDefaults)
{
    const std::string folder = make_Test_Scratch_Dir() + "/cfgfolder";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/folder.cfg");
    ASSERT_EQ(mkfifo((folder + "/fifo.cfg").c_str(), 0600), 0);
    const boundedRun missing = run_Qovr_Bounded({"--cfg", folder + "/none.cfg", "-V"}, folder);
    ASSERT_TRUE(missing.exited);
    ASSERT_EQ(missing.status, 0);
    ASSERT_NE(missing.out.find("Version Info for bellacrin_qovr:\n"), std::string::npos) << missing.out;

    // A refused file in the working folder under the default name: read, it
    // would print its message.
    std::ofstream(folder + "/krvconfig", std::ios::binary) << scrambled(GOOD, {.checksum = 1});
    const boundedRun refused = run_Qovr_Bounded({"-V"}, folder);
    ASSERT_NE(refused.out.find("Error: Problem with config file krvconfig... Use default.\n"), std::string::npos);

    struct row
    {
        const char* what;
        std::vector<std::string> arguments;
    } const rows[] = {
        {"a FIFO", {"--cfg", folder + "/fifo.cfg", "-V"}},
        {"a folder", {"--cfg", folder + "/folder.cfg", "-V"}},
        {"an empty name", {"--cfg", "", "-V"}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const boundedRun run = run_Qovr_Bounded(r.arguments, folder);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, missing.out);
    }

    // The default name held by a FIFO.
    std::filesystem::remove(folder + "/krvconfig");
    ASSERT_EQ(mkfifo((folder + "/krvconfig").c_str(), 0600), 0);
    const boundedRun fifo = run_Qovr_Bounded({"-V"}, folder);
    EXPECT_TRUE(fifo.exited);
    EXPECT_EQ(fifo.status, 0);
    EXPECT_EQ(fifo.out, missing.out);
}

TEST(QovrConfigFile, ScramblerRoundTrip)
{
    const std::optional<std::string> file = sim::scramble_Qovr_Config(GOOD);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->rfind(HEAD, 0), 0U);
    EXPECT_EQ(file->find("PRODUCTS"), std::string::npos);
    const ConfigFile config = read(*file);
    char checksum[32] = {};
    std::snprintf(checksum, sizeof(checksum), "#checksum %04X\n", config.stored_Checksum());
    EXPECT_EQ(sim::unscramble_Qovr_Config(*file), GOOD + checksum + "FFFF\n");
}

// The stored file read by the program's reader: accepted, with the products
// and brand models it lists, each list where the format puts it.
TEST(QovrConfigFile, StoredFileReadsToTheProductsItLists)
{
    const std::string stored = qovr_Read_File(STORED_FILE);
    // The fixture is what the comment above says, worked here without the
    // program's scrambler.
    std::string expected;
    for (size_t n = 0; n < std::size(STORED_LINES); ++n)
    {
        const std::string_view line = STORED_LINES[n];
        for (size_t i = 0; i < line.size(); ++i)
        {
            expected += n < 2 ? line[i] : static_cast<char>(static_cast<uint8_t>(line[i]) ^ STORED_KEY[i % 12]);
        }
        expected += '\n';
    }
    expected += static_cast<char>((STORED_CHECKSUM & 0xFF) ^ STORED_KEY[0]);
    expected += static_cast<char>((STORED_CHECKSUM >> 8) ^ STORED_KEY[1]);
    expected += "\nFFFF\n";
    ASSERT_EQ(stored, expected);

    const ConfigFile config = read(stored);
    ASSERT_EQ(config.status(), CONFIG_FILE_READY);
    EXPECT_EQ(config.product_Count(), 20);   // 19 built-in, one merged, one added
    EXPECT_EQ(config.stored_Checksum(), STORED_CHECKSUM);
    EXPECT_EQ(config.computed_Checksum(), STORED_CHECKSUM);

    expect_Found(config, {{BY_PART, "4NV101", 15},
                          {BY_SERIAL, "XNV0001", 15},
                          {BY_MODEL, "ZQ20000VX003", 19},
                          {BY_PART, "5TM101", 19},
                          {BY_SERIAL, "ZT7TEST01", 19}});
    EXPECT_EQ(config.find_Product_Firmware(15, "FW0B"), 0);
    EXPECT_EQ(config.find_Product_Firmware(19, "TV01"), 0);

    // The dump: the header fields, the two products and the two brand lists
    // the file extends (a merged list gains a blank and the file's list).
    testing::internal::CaptureStdout();
    config.print_Config();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.rfind("\n\tConfig file for  : Orvik\n\tCfgHeader        : QOV1\n\tCfgVersion       : 2.3.2\n"
                         "\tFilesize         : 216\n\tChecksum         : 31D2\n\n",
                         0),
              0U)
        << dump;
    for (const char* part : {
             "\tProduct  15 : Pellam\n\tPrefixes    :  NV\n\tModelNo     : ZQ2000VN001 ZQ4000VN001  ZQ8000VN001\n"
             "\tPartNo      :  4NV\n\tFWRev       :  FW0A FW0B\n\n",
             "\tProduct  19 : Tormel\n\tPrefixes    : T7\n\tModelNo     : ZQ16000VX002 ZQ20000VX003\n"
             "\tPartNo      : 5TM\n\tFWRev       : TV01\n\n",
             "\tZentrup        Model  52 :  ZQ16000VX002 ZQ20000VX003\n",
             "\tHalvekorSSD    Model  54 : ZQ250VN001 ZQ500VN001 ZQ1000VN001 ZQ2000VN001 ZQ4000VN001 ZQ8000VN001\n",
         })
    {
        EXPECT_NE(dump.find(part), std::string::npos) << part << dump;
    }
}

// The program with the stored file: a drive that only the file lists is a
// supported product and a surveillance drive.
TEST(QovrConfigFile, StoredFileQualifiesTheDrivesItLists)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::sata_Drive("ZQ16000VX002-5TM101", "ZT7TEST01", "TV01"));   // sg0
    const std::string banner = qovr_Banner();
    const qovrRun supported = run_Qovr({"-t", "--cfg", STORED_FILE});
    EXPECT_EQ(supported.status, 0);
    EXPECT_EQ(supported.out, banner +
                                 "/dev/sg0 - This drive (ZQ16000VX002-5TM101 ~ ZT7TEST01) is a supported Korvane "
                                 "device.\n"
                                 "\n/dev/sg0 - ZQ16000VX002-5TM101 - ZT7TEST01\n\n");
    const qovrRun surveillance = run_Qovr({"-k", "--cfg", STORED_FILE});
    EXPECT_EQ(surveillance.status, 52);
    EXPECT_EQ(surveillance.out,
              banner + "/dev/sg0 - This drive (ZQ16000VX002-5TM101 ~ ZT7TEST01) is a Korvane ZENTRUP device.\n\n");
    // Without the file the built-in table does not know the drive.
    const qovrRun builtIn = run_Qovr({"-t", "--cfg", make_Scratch_Dir("QovrConfigFile.none") + "/krvconfig"});
    EXPECT_EQ(builtIn.status, 4);
    EXPECT_EQ(builtIn.out,
              banner + "/dev/sg0 - This drive (ZQ16000VX002-5TM101 ~ ZT7TEST01) is not a supported Korvane device.\n\n");
}
