#include "detection/frame_search/perspective_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

namespace dm {
namespace {

// The score with every point mapped through the homography and read on its own, in the order
// the points are listed: what the refinement's faster scoring must give to the last bit, or the
// climb takes other steps.
double plainScore(const BinaryFrame& frame, const OutlineScore& score,
                  const std::array<PointD, 4>& corners, int32_t rows, int32_t cols) {
    const auto map = symbolToImage(corners, cols, rows);
    if (!map)
        return -1e9;
    double border = 0, data = 0;
    int32_t borderCount = 0, dataCount = 0;
    for (const OutlineScore::Point& p : score.points()) {
        const PointD at = map->map(p.u, p.v);
        const double level = frame.grayAt(at.x, at.y) - frame.thresholdNear(at.x, at.y);
        if (p.sign != 0) {
            border += p.sign * level;
            ++borderCount;
        } else {
            data += std::abs(level);
            ++dataCount;
        }
    }
    return border / borderCount + (dataCount > 0 ? data / dataCount : 0);
}

// Random pictures and tile thresholds, sizes from the smallest to the largest square and a few
// rectangles, and random outlines (inside the frame, across its edge, strongly slanted, and a
// degenerate one): the score equals the plain one exactly.
TEST(OutlineScore, EqualsEveryPointMappedOnItsOwn) {
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> byte(0, 255);
    BinaryFrame frame;
    frame.width = 203;
    frame.height = 157;
    frame.tilesX = (frame.width + kThresholdTile - 1) / kThresholdTile;
    frame.tilesY = (frame.height + kThresholdTile - 1) / kThresholdTile;
    frame.gray.resize(static_cast<size_t>(frame.width) * frame.height);
    frame.tileThreshold.resize(static_cast<size_t>(frame.tilesX) * frame.tilesY);
    for (auto* buffer : {&frame.gray, &frame.tileThreshold}) {
        for (uint8_t& v : *buffer)
            v = static_cast<uint8_t>(byte(rng));
    }
    std::uniform_real_distribution<double> x(-20, frame.width + 20), y(-20, frame.height + 20);
    for (const auto& [rows, cols] :
         {std::pair{10, 10}, {24, 24}, {52, 52}, {144, 144}, {8, 32}, {16, 48}, {26, 12}}) {
        OutlineScore score(frame, rows, cols);
        for (int trial = 0; trial < 40; ++trial) {
            std::array<PointD, 4> corners{
                {{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}}};
            if (trial == 0)
                corners = {{{10, 10}, {20, 20}, {30, 30}, {40, 40}}};
            EXPECT_EQ(score(corners), plainScore(frame, score, corners, rows, cols))
                << rows << " x " << cols << ", trial " << trial;
        }
    }
}

}  // namespace
}  // namespace dm
