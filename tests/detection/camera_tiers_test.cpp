// Decode rates on synthesised camera frames of three tiers (clean, camera, hard): one camera
// frame (fresh intake: the whole-frame threshold variant) and as a still image. A wrong text is
// always a failure; the rates must reach floors. DM_FULL_SWEEP=1 runs the full sets of the
// tuning seed and a fresh one and prints the rates, the finder search's own rate and the
// statuses of the misses (DM_LIST_MISSES=1 lists each miss).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "decoder/decode_image.h"
#include "decoder/frame_intake.h"
#include "detection/shared/pixel_rows.h"
#include "encoder/symbol_encoder.h"
#include "symbology/symbol_size.h"
#include "tests/support/camera_tiers.h"
#include "tests/support/decoding.h"
#include "tests/support/peer_encoders.h"
#include "tests/support/sweeps.h"

namespace dm {
namespace {

using test::Tier;

struct TierRate {
    int total = 0;
    int finderPassDecoded = 0;       // the finder search alone, whole-frame threshold
    int finderPassStillDecoded = 0;  // the finder search alone, any of the three thresholds
    int frameDecoded = 0;
    int stillDecoded = 0;
    std::map<int, int> frameMisses;  // status -> count
    std::string missList;
};

TierRate measure(Tier tier, uint32_t seed, int count, bool withFinderPass) {
    TierRate rate;
    for (int i = 0; i < count; ++i) {
        const test::TierFrame frame = test::tierFrame(tier, seed, i);
        ++rate.total;
        if (withFinderPass) {
            // As the decoder read before the frame search: the camera frame's whole-frame
            // variant, and the still image's three in turn.
            bool any = false;
            for (uint32_t variant = 0; variant < kThresholdVariantCount && !any; ++variant) {
                any = test::finderPassDecodes(test::frameView(frame.dib), variant);
                rate.finderPassDecoded += any && variant == 0;
            }
            rate.finderPassStillDecoded += any;
        }
        FrameIntake intake;
        std::string text;
        const FrameDecodeResult one = decodeFrame(frame.dib, text, intake);
        if (one.decoded) {
            EXPECT_EQ(text, frame.message) << frame.description;
            ++rate.frameDecoded;
        } else {
            ++rate.frameMisses[toInt(one.status)];
            rate.missList +=
                "  " + frame.description + ": status " + std::to_string(toInt(one.status)) + "\n";
        }
        const DecodeResult still = decodeImage(*frameView(frame.dib));
        if (still.decoded) {
            EXPECT_EQ(still.text, frame.message) << frame.description;
            ++rate.stillDecoded;
        }
    }
    return rate;
}

std::string summary(Tier tier, uint32_t seed, const TierRate& r) {
    std::string misses;
    for (const auto& [status, n] : r.frameMisses) {
        misses += ' ';
        misses += std::to_string(status);
        misses += ':';
        misses += std::to_string(n);
    }
    char text[240];
    std::snprintf(text, sizeof text,
                  "%-6s seed %u: finder search alone %.1f%% (still image %.1f%%), one frame %d/%d "
                  "(%.1f%%), still image %d/%d (%.1f%%), misses by status%s",
                  test::tierName(tier), seed, 100.0 * r.finderPassDecoded / r.total,
                  100.0 * r.finderPassStillDecoded / r.total, r.frameDecoded, r.total,
                  100.0 * r.frameDecoded / r.total, r.stillDecoded, r.total,
                  100.0 * r.stillDecoded / r.total, misses.c_str());
    return text;
}

// Sanitized builds run each set smaller: the same checks on fewer frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// The first frames of the tuning seed, fewer under the sanitizers. The floors sit a little
// below the rates measured on these frames (60 each: clean 100 %, camera 100 %, hard 95 %).
constexpr int kSubsetFrames = kUnderSanitizer ? 12 : 60;

void expectFloors(Tier tier, double frameFloor) {
    const TierRate r = measure(tier, 1, kSubsetFrames, false);
    EXPECT_GE(r.frameDecoded, frameFloor * r.total) << summary(tier, 1, r) << "\n" << r.missList;
    // The still image tries the camera frame's variant and more.
    EXPECT_GE(r.stillDecoded, r.frameDecoded) << summary(tier, 1, r);
}

TEST(CameraTiers, CleanFramesDecodeWherever) {
    expectFloors(Tier::Clean, 0.98);
}

TEST(CameraTiers, CameraFramesDecodeThroughPerspectiveBlurAndJpeg) {
    expectFloors(Tier::Camera, 0.97);
}

TEST(CameraTiers, HardFramesMostlyDecode) {
    expectFloors(Tier::Hard, 0.9);
}

// A hard frame whose outline gives its size only through its sides' alternation (its finder too
// thick for fine modules): a still image reads it at that size with the blur undone more.
TEST(CameraTiers, AStillImageReadsTheSizeAThickFindersSidesShow) {
    const test::TierFrame frame = test::tierFrame(Tier::Hard, 7, 108);
    const DecodeResult still = decodeImage(*frameView(frame.dib));
    EXPECT_TRUE(still.decoded) << frame.description;
    EXPECT_EQ(still.text, frame.message) << frame.description;
}

// The mark tiers' first frames of the tuning seed; the floors sit a little below the rates
// measured on these frames.
constexpr int kMarkSubsetFrames = kUnderSanitizer ? 6 : 30;

// The floors are shares of the frames, rounded down (a few frames under the sanitizers).
void expectMarkFloors(Tier tier, double stillFloor, double frameFloor) {
    const TierRate r = measure(tier, 1, kMarkSubsetFrames, false);
    EXPECT_GE(r.stillDecoded, std::floor(stillFloor * r.total)) << summary(tier, 1, r) << "\n"
                                                                << r.missList;
    EXPECT_GE(r.frameDecoded, std::floor(frameFloor * r.total)) << summary(tier, 1, r) << "\n"
                                                                << r.missList;
}

// Frames of HD and 4K cameras (the camera tier's frames placed in them): searched at half
// resolution, read at full resolution where an outline was found; the corners come back in the
// frame's own pixels.
TEST(LargeFrames, SymbolsInHdAnd4kFramesDecodeWhereTheyAre) {
    constexpr int kFrames = kUnderSanitizer ? 1 : 4;
    for (const auto& [width, height] : {std::pair{1920, 1080}, {3840, 2160}}) {
        int decoded = 0;
        for (int i = 0; i < kFrames; ++i) {
            const test::LargeFrame frame =
                test::largeFrame(Tier::Camera, 1, i, width, height, test::Background::Empty);
            const DecodeResult r =
                decodeImage(test::frameView(frame.dib), {.thresholdVariant = 0u});
            if (!r.decoded)
                continue;
            ++decoded;
            EXPECT_EQ(r.text, frame.message);
            ASSERT_TRUE(r.corners.has_value());
            // The same corner whatever the order: each found corner lies near one of the truth's
            // (within the far corner's uncertainty under perspective: 6 % of the side).
            const PointD side = frame.corners[1] - frame.corners[0];
            const double tolerance = std::max(4.0, 0.06 * std::hypot(side.x, side.y));
            for (const ImagePoint& p : *r.corners) {
                double nearest = 1e9;
                for (const PointD& q : frame.corners)
                    nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
                EXPECT_LT(nearest, tolerance) << width << "x" << height << " frame " << i;
            }
        }
        EXPECT_GE(decoded, kFrames - 1) << width << "x" << height;
    }
}

// A 4K frame tiled with clutter: the halved frame blurs the small modules of these two symbols
// into the shapes around them, and the search there locates only clutter; the finder pass at
// full resolution, kept for frames that hold outlines, reads them.
TEST(LargeFrames, SmallModulesAmongClutterInA4kFrameRead) {
    for (const int i : {5, 7}) {
        const test::LargeFrame frame =
            test::largeFrame(Tier::Camera, 1, i, 3840, 2160, test::Background::Cluttered);
        const DecodeResult r = decodeImage(test::frameView(frame.dib), {.thresholdVariant = 0u});
        EXPECT_TRUE(r.decoded) << "frame " << i;
        EXPECT_EQ(r.text, frame.message) << "frame " << i;
    }
}

// A 4K frame tiled with clutter, symbols whose modules the halved frame blurs and that locate
// no outline of their own there: the patch of fine texture they leave on the halved frame, with
// plain label around it, is searched at full resolution.
TEST(LargeFrames, FineTextureAmongClutterInA4kFrameReads) {
    for (const int i : {1, 4, 6, 8}) {
        const test::LargeFrame frame =
            test::largeFrame(Tier::Camera, 1, i, 3840, 2160, test::Background::Cluttered);
        const DecodeResult r = decodeImage(test::frameView(frame.dib), {.thresholdVariant = 0u});
        EXPECT_TRUE(r.decoded) << "frame " << i;
        EXPECT_EQ(r.text, frame.message) << "frame " << i;
    }
}

// The same reading, to the bit: outcome, status, text and corners.
void expectSameRead(const DecodeResult& got, const DecodeResult& want, const std::string& what) {
    EXPECT_EQ(got.decoded, want.decoded) << what;
    EXPECT_EQ(got.status, want.status) << what;
    EXPECT_EQ(got.text, want.text) << what;
    EXPECT_EQ(got.corners.has_value(), want.corners.has_value()) << what;
    for (size_t k = 0; got.corners && want.corners && k < want.corners->size(); ++k) {
        EXPECT_EQ((*got.corners)[k].x, (*want.corners)[k].x) << what << ", corner " << k;
        EXPECT_EQ((*got.corners)[k].y, (*want.corners)[k].y) << what << ", corner " << k;
    }
}

// More threads read a large frame to the same result, symbol or not, on either ground.
TEST(LargeFrames, ThreadsReadWhatOneThreadReads) {
    constexpr int kFrames = kUnderSanitizer ? 1 : 3;
    auto expectSame = [](const CFrameDib& dib, const std::string& what) {
        const ImageView view = test::frameView(dib);
        const DecodeResult one = decodeImage(view, {.thresholdVariant = 0u, .threads = 1});
        for (const int32_t threads : {2, 4}) {
            expectSameRead(decodeImage(view, {.thresholdVariant = 0u, .threads = threads}), one,
                           what + ", " + std::to_string(threads) + " threads");
        }
        return one.decoded;
    };
    int decoded = 0;
    for (const auto ground : {test::Background::Empty, test::Background::Cluttered}) {
        for (int i = 0; i < kFrames; ++i) {
            std::string what = test::backgroundName(ground);
            what.append(" frame ").append(std::to_string(i));
            decoded +=
                expectSame(test::largeFrame(Tier::Camera, 3, i, 1920, 1080, ground).dib, what);
            expectSame(test::largeGroundFrame(static_cast<uint32_t>(i), 1920, 1080, ground),
                       what + " without a symbol");
        }
    }
    EXPECT_GE(decoded, kFrames);  // the comparison covers frames that read
}

// A large frame's last finder pass reads a gray copy of the frame in its row order: a camera
// frame's colours and that copy read the same, to the bit, as camera frames and as stills.
TEST(LargeFrames, AGrayCopyInTheFramesRowOrderReadsAsItsColours) {
    int decoded = 0;
    for (const Tier tier : {Tier::Camera, Tier::Hard}) {
        for (int i = 0; i < 3; ++i) {
            const test::TierFrame frame = test::tierFrame(tier, 3, i);
            const ImageView colours = test::frameView(frame.dib);
            std::vector<uint8_t> gray(static_cast<size_t>(colours.width) * colours.height);
            for (int y = 0; y < colours.height; ++y) {
                grayRow(colours.pixels.data() + y * colours.strideBytes(),
                        bytesPerPixel(colours.format),
                        gray.data() + static_cast<size_t>(y) * colours.width,
                        static_cast<size_t>(colours.width));
            }
            const ImageView copy{gray, colours.width,   colours.height, PixelFormat::Gray,
                                 0,    colours.rowOrder};
            std::string what = test::tierName(tier);
            what.append(" frame ").append(std::to_string(i));
            const DecodeResult one = decodeImage(colours, {.thresholdVariant = 0u});
            expectSameRead(decodeImage(copy, {.thresholdVariant = 0u}), one, what);
            expectSameRead(decodeImage(copy, {}), decodeImage(colours, {}),
                           std::string(what).append(", still"));
            decoded += one.decoded;
        }
    }
    EXPECT_GE(decoded, 3);  // the comparison covers frames that read
}

// Buffers kept from frame to frame, through frames of other sizes and grounds in between (the
// large ones halved, the small read whole, one without a symbol), read each frame as fresh
// buffers do: nothing a larger or earlier frame left in them shows through.
TEST(LargeFrames, KeptBuffersReadWhatFreshOnesRead) {
    struct Shot {
        CFrameDib dib;
        std::string what;
    };
    std::vector<Shot> shots;
    shots.push_back(
        {test::largeFrame(Tier::Camera, 3, 0, 3840, 2160, test::Background::Empty).dib, "4K"});
    shots.push_back(
        {test::largeFrame(Tier::Camera, 3, 1, 1920, 1080, test::Background::Cluttered).dib,
         "1080p cluttered"});
    shots.push_back({test::tierFrame(Tier::Camera, 3, 2).dib, "640 x 480"});
    shots.push_back({test::largeGroundFrame(5, 1920, 1080, test::Background::Cluttered),
                     "1080p without a symbol"});
    shots.push_back(
        {test::largeFrame(Tier::Camera, 3, 3, 1920, 1080, test::Background::Empty).dib, "1080p"});
    shots.push_back({test::tierFrame(Tier::Hard, 3, 4).dib, "640 x 480 hard"});
    FrameBuffers kept;
    int decoded = 0;
    for (const Shot& shot : shots) {
        const ImageView view = test::frameView(shot.dib);
        const DecodeResult fresh = decodeImage(view, {.thresholdVariant = 0u});
        expectSameRead(decodeImage(view, {.thresholdVariant = 0u}, kept), fresh, shot.what);
        decoded += fresh.decoded;
    }
    EXPECT_GE(decoded, 4);  // the comparison covers frames that read
}

// Threads search a 4K frame's halved picture in tiles (1920 pixels wide, halved: their edges
// lie at x = 1440 and x = 2400 of the frame). A mirrored symbol, which there only the search
// reads, reads with 2 and 3 threads to the text and corners one thread reads: well within a tile,
// across either tile edge (whole in the other tile) and across the middle (whole in both).
TEST(LargeFrames, ThreadsSearchA4kFrameInTilesThatHoldEachSymbolWhole) {
    for (const double x : {700.0, 1440.0, 1920.0, 2400.0}) {
        const test::LargeFrame frame = test::largeFrameAt(Tier::Camera, 1, 0, 3840, 2160,
                                                          test::Background::Empty, {x, 1200}, true);
        const ImageView view = test::frameView(frame.dib);
        const DecodeResult one = decodeImage(view, {.thresholdVariant = 0u});
        EXPECT_TRUE(one.decoded && one.mirrored) << "at x = " << x;
        EXPECT_EQ(one.text, frame.message) << "at x = " << x;
        for (const int32_t threads : {2, 3}) {
            const DecodeResult more =
                decodeImage(view, {.thresholdVariant = 0u, .threads = threads});
            EXPECT_TRUE(more.mirrored) << "at x = " << x << ", " << threads << " threads";
            EXPECT_EQ(more.text, one.text) << "at x = " << x << ", " << threads << " threads";
            // The same corners: a tile's search runs in coordinates shifted by whole pixels,
            // which may change the last bits of the refined corners, nothing more.
            constexpr double kSame = 1e-6;
            ASSERT_TRUE(one.corners && more.corners) << "at x = " << x;
            for (size_t k = 0; k < one.corners->size(); ++k) {
                EXPECT_NEAR((*more.corners)[k].x, (*one.corners)[k].x, kSame) << "at x = " << x;
                EXPECT_NEAR((*more.corners)[k].y, (*one.corners)[k].y, kSame) << "at x = " << x;
            }
        }
    }
}

TEST(MarkTiers, DamagedSymbolsDecodeWhileTheErrorCorrectionCarriesTheDamage) {
    expectMarkFloors(Tier::FinderGaps, 0.96, 0.96);
    expectMarkFloors(Tier::Scratch, 0.95, 0.96);
    expectMarkFloors(Tier::Stain, 1, 1);
}

TEST(MarkTiers, LightSymbolsOnDarkGroundDecode) {
    expectMarkFloors(Tier::Inverted, 0.97, 0.97);
}

// Dots read in a camera frame nearly as often as in a still image.
TEST(MarkTiers, DirectPartMarksDecode) {
    expectMarkFloors(Tier::DotPeenDark, 0.9, 0.9);
    expectMarkFloors(Tier::DotPeenBright, 0.96, 0.93);
    expectMarkFloors(Tier::Etched, 0.95, 0.9);
}

TEST(MarkTiers, InkLossAndCurvedLabelsDecode) {
    expectMarkFloors(Tier::InkLoss, 0.96, 0.96);
    expectMarkFloors(Tier::Cylinder, 0.97, 0.97);
}

// Multi-region squares at 2-3 pixels per module seen at a slant (the full sets read 100 % of
// seeds 1 and 7 after the alternating sides were read as a whole, 98.5 % before).
TEST(MarkTiers, FineModulesAtASlantDecode) {
    expectMarkFloors(Tier::FineKeystone, 0.97, 0.97);
}

// The kinds of photograph other readers read where this one did not: fine multi-region squares
// under a keystone and a wide lens, an etched mark in a printed frame (whose ink pulls the tile
// thresholds below the etching: the frame's inside is thresholded on its own), a small symbol
// cropped close with print growth.
TEST(MarkTiers, PhotoLikeFramesDecode) {
    expectMarkFloors(Tier::PhotoKeystone, 0.9, 0.9);
    expectMarkFloors(Tier::CroppedGrowth, 0.93, 0.9);
    expectMarkFloors(Tier::FramedEtch, 0.8, 0.8);
}

// Long rectangles of the extension sizes wrapped around a cylinder, as labels on vials and
// cables are: their long side looks shorter for their height than the size's. Each size twice,
// read as a camera frame and as a still image; a wrong text is a failure.
TEST(MarkTiers, ExtensionSizesWrappedAroundACylinderDecode) {
    constexpr int kRounds = kUnderSanitizer ? 1 : 2;
    int total = 0, frameDecoded = 0, stillDecoded = 0;
    std::string misses;
    for (int round = 0; round < kRounds; ++round) {
        for (int sizeIndex = kFirstDmre; sizeIndex < kSizeCount; ++sizeIndex) {
            const SymbolSize& size = symbolSize(sizeIndex);
            std::string text;
            for (int k = 0; k + 1 < size.dataCodewords; ++k)
                text += static_cast<char>('A' + (k * 7 + sizeIndex + round) % 26);
            SymbolOptions options;
            options.shape = Shape::Rectangle;
            options.dmre = true;
            options.sizeIndex = sizeIndex;
            options.scheme = Scheme::Ascii;  // a letter a codeword: the size filled
            const SymbolSeries series = encodeSymbols(test::bytesOf(text), options);
            ASSERT_EQ(series.symbols.size(), 1u) << series.error;
            const EncodedSymbol& symbol = series.symbols.front();
            const test::LabelSymbol label{symbol.moduleMatrix, symbol.rows, symbol.cols, text};
            const auto frame =
                test::tierFrameOf(Tier::Cylinder, 1, sizeIndex + 100 * round, label, sizeIndex);
            ASSERT_TRUE(frame.has_value());
            ++total;
            FrameIntake intake;
            std::string read;
            if (decodeFrame(frame->dib, read, intake).decoded) {
                EXPECT_EQ(read, text) << frame->description;
                ++frameDecoded;
            } else {
                misses.append("  ").append(frame->description).append("\n");
            }
            const DecodeResult still = decodeImage(*frameView(frame->dib));
            if (still.decoded) {
                EXPECT_EQ(still.text, text) << frame->description;
                ++stillDecoded;
            }
        }
    }
    // Measured: 33 of 36 frames read, as a camera frame and as a still image (31 before the
    // sizes a slanted or wrapped outline's aspect left out were read).
    EXPECT_GE(frameDecoded, total - 3) << misses;
    EXPECT_GE(stillDecoded, total - 3) << misses;
}

TEST(CameraTiers, FullSets) {
    if (!test::fullSweep())
        GTEST_SKIP() << "set DM_FULL_SWEEP=1";
    const char* frames = std::getenv("DM_TIER_FRAMES");
    const int count = frames ? std::atoi(frames) : 300;
    const bool list = std::getenv("DM_LIST_MISSES") != nullptr;
    // DM_TIERS=labels or marks runs one group only.
    const char* which = std::getenv("DM_TIERS");
    const std::string group = which ? which : "";
    std::vector<Tier> tiers;
    if (group != "marks")
        tiers.assign(std::begin(test::kLabelTiers), std::end(test::kLabelTiers));
    if (group != "labels")
        tiers.insert(tiers.end(), std::begin(test::kMarkTiers), std::end(test::kMarkTiers));
    // Seed 1 (and 2) were tuned on; seed 7 was not.
    for (const uint32_t seed : {1u, 7u}) {
        for (const Tier tier : tiers) {
            const TierRate r = measure(tier, seed, count, true);
            std::printf("%s\n%s", summary(tier, seed, r).c_str(), list ? r.missList.c_str() : "");
        }
    }
}

}  // namespace
}  // namespace dm
