/*
 * Changes the byte order of the multi-byte fields of a smartFrameImage in place, so that the host
 * can read them as plain members. Each block has a table of byte ranges, joined at compile time
 * and handed through swap_Image to swap_Record_Fields. The three tables cover separate bytes, so
 * the blocks can be converted in any order. Nothing here records which blocks are done, so callers
 * must keep track and convert each one once per image.
 */
#include "smart_frame_record.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace tessaly_parser
{
namespace
{
// On a big-endian host the conversion would scramble fields that already read correctly, so the
// build stops there.
static_assert(std::endian::native == std::endian::little, "frame images are converted on little-endian hosts");
// The tables below address the image by byte number, so a member that moves must fail the build
// instead of having the wrong bytes swapped.
static_assert(offsetof(smartFrameImage, byte157) == 157);
static_assert(offsetof(smartFrameImage, rvAbsoluteMeanUnscaled) == 168);
static_assert(offsetof(smartFrameImage, timeToReadyLastPowerCycle) == 178);
static_assert(offsetof(smartFrameImage, word200) == 200);
static_assert(offsetof(smartFrameImage, byte204) == 204);
static_assert(offsetof(smartFrameImage, unrecoveredWrites) == 220);
static_assert(offsetof(smartFrameImage, relativeHumidity) == 252);
static_assert(offsetof(smartFrameImage, humidityMin) == 260);
static_assert(offsetof(smartFrameImage, words308) == 308);
static_assert(offsetof(smartFrameImage, queueDepthBins) == 362);
static_assert(offsetof(smartFrameImage, avg12VPowerTelemetry) == 384);
static_assert(offsetof(smartFrameImage, validParityWord434) == 434);
static_assert(offsetof(smartFrameImage, ispCorrected) == 474);
static_assert(offsetof(smartFrameImage, uncorrectedReads) == 478);
static_assert(offsetof(smartFrameImage, microActuatorLockoutStatus) == 512);
static_assert(offsetof(smartFrameImage, qword528) == 528);
static_assert(offsetof(smartFrameImage, residentDSTEntries) == 560);
static_assert(offsetof(smartFrameImage, word640) == 640);
static_assert(offsetof(smartFrameImage, word652) == 652);
static_assert(offsetof(smartFrameImage, nvcStatus) == 676);
static_assert(offsetof(smartFrameImage, nvcSaveTime) == 679);
static_assert(offsetof(smartFrameImage, qword688) == 688);
static_assert(offsetof(smartFrameImage, dword712) == 712);
static_assert(offsetof(smartFrameImage, reserved732) == 732);

// Each row is first byte, last byte (inclusive) and value width: {172, 191, 2} is 20 bytes, ten
// 16-bit values. Bytes between rows, such as 160 to 163, are not listed for conversion.
constexpr fieldRun ENVIRONMENT_FIELDS[] = {
    {158, 159, 2}, {164, 165, 2}, {172, 191, 2}, {194, 203, 2}, {206, 239, 2}, {248, 291, 2}, {304, 359, 2},
    {384, 395, 2}, {412, 413, 2}, {416, 417, 2}, {428, 435, 2}, {442, 445, 2}, {448, 479, 2}, {544, 555, 2},
    {588, 591, 2}, {600, 613, 2}, {616, 619, 2}, {636, 639, 2}, {512, 515, 4}, {516, 519, 4}, {560, 563, 4},
    {564, 567, 4}, {568, 571, 4}, {576, 579, 4}, {580, 583, 4}, {584, 587, 4}, {592, 595, 4}, {596, 599, 4},
    {528, 535, 8}, {536, 543, 8},
};

constexpr fieldRun SECOND_BLOCK_FIELDS[] = {{642, 643, 2}, {652, 653, 2}, {644, 647, 4}, {648, 651, 4}};

constexpr fieldRun NVC_FIELDS[] = {
    {674, 677, 2}, {680, 687, 2}, {708, 711, 2}, {716, 727, 2}, {730, 731, 2},
    {704, 707, 4}, {712, 715, 4}, {688, 695, 8}, {696, 703, 8},
};

constexpr auto ENVIRONMENT_RUNS = join_Runs(ENVIRONMENT_FIELDS);
constexpr auto SECOND_BLOCK_RUNS = join_Runs(SECOND_BLOCK_FIELDS);
constexpr auto NVC_RUNS = join_Runs(NVC_FIELDS);

// The image comes by reference, so there is no null case to report and 1 is the sole result.
int swap_Image(smartFrameImage& image, std::span<const fieldRun> fields)
{
    swap_Record_Fields(reinterpret_cast<uint8_t*>(&image), sizeof(image), fields);
    return 1;
}
} // namespace

void reset_Frame_Record(smartFrameRecord& record) { record = smartFrameRecord{}; }

int swap_Environment_Block(smartFrameImage& image) { return swap_Image(image, ENVIRONMENT_RUNS.view()); }
int swap_Second_Block(smartFrameImage& image) { return swap_Image(image, SECOND_BLOCK_RUNS.view()); }
int swap_NVC_Block(smartFrameImage& image) { return swap_Image(image, NVC_RUNS.view()); }
} // namespace tessaly_parser
