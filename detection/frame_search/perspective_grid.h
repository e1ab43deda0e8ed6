#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "detection/frame_search/local_threshold.h"
#include "detection/frame_search/outline_search.h"
#include "detection/shared/geometry.h"

namespace dm {

// Share of the modules of the two alternating sides (far row and far column) that read as
// they must (dark, light, dark ...) against the tile thresholds, through the map of a
// rows x cols symbol; near 1 only for the right size. reach limits the modules read to that
// share of each side from its finder end, where an error at the far corner matters least.
double timingAgreement(const BinaryFrame& frame, const Homography& map, int32_t rows, int32_t cols,
                       double reach = 1.0);

// Coordinate ascent on four corners: each coordinate in turn moves by +step or -step where the
// move is allowed (allowed(corners, k) for corner k after the move) and raises score(corners),
// for up to rounds rounds per step, the step halving down to 0.2 pixel.
template <class Score, class Allowed>
std::array<PointD, 4> climbCorners(std::array<PointD, 4> corners, double step, int rounds,
                                   Score&& score, Allowed&& allowed) {
    double best = score(corners);
    for (; step >= 0.2; step /= 2) {
        for (int round = 0; round < rounds; ++round) {
            bool moved = false;
            for (size_t k = 0; k < 8; ++k) {
                double& coord = k % 2 == 0 ? corners[k / 2].x : corners[k / 2].y;
                for (const double delta : {step, -step}) {
                    coord += delta;
                    if (allowed(corners, k / 2)) {
                        const double s = score(corners);
                        if (s > best) {
                            best = s;
                            moved = true;
                            break;
                        }
                    }
                    coord -= delta;
                }
            }
            if (!moved)
                break;
        }
    }
    return corners;
}

// How well a trial outline fits a rows x cols symbol, scored through points that depend only on
// the size: listed once per refinement, mapped through each trial's corners. The score is the
// mean of how far the border and quiet zone points read on their expected side of the tile
// threshold (positive when right), plus the mean distance of the data points from it (highest
// when they sit on module centres rather than between them); a corner set scored before is not
// scored again.
class OutlineScore {
  public:
    // A point in symbol coordinates; sign 1 where it must read light, -1 dark, 0 a data point.
    struct Point {
        double u, v, sign;
    };

    OutlineScore(const BinaryFrame& frame, int32_t rows, int32_t cols);

    double operator()(const std::array<PointD, 4>& corners);

    // The points scored, border ones first, in the order their terms are summed.
    std::vector<Point> points() const;

  private:
    struct BorderPoint {
        uint16_t u, v;  // indices into us_ and vs_
        double sign;
    };
    // One coordinate's terms of the map's x and y numerators and of its denominator.
    struct Terms {
        double x = 0, y = 0, w = 0;
    };

    static uint16_t coordinateIndex(std::vector<double>& values, double value);
    void addBorder(double u, double v, bool dark);
    double evaluate(const std::array<PointD, 4>& corners);

    const BinaryFrame& frame_;
    int32_t rows_;
    int32_t cols_;
    std::vector<double> us_, vs_;  // the distinct coordinates the points take
    std::vector<BorderPoint> border_;
    std::vector<uint16_t> dataU_, dataV_;  // the data points: every dataU_ on every dataV_
    std::vector<Terms> uTerms_, vTerms_;   // per distinct coordinate, for the trial being scored
    std::vector<double> x_, y_, level_;    // per point, for the trial being scored
    std::vector<std::pair<std::array<PointD, 4>, double>> scored_;
};

// Moves the four corners (as for symbolToImage) so that the finder, the alternating sides and
// the quiet zone around them read as they must with the most contrast and the data modules read
// farthest from the threshold, in shrinking steps of at most step pixels per coordinate.
std::array<PointD, 4> refineCorners(const BinaryFrame& frame, std::array<PointD, 4> corners,
                                    int32_t rows, int32_t cols, double step);

// Gray level of every module, rows x cols in standard orientation: the mean of bilinear
// samples at the module's centre and a quarter module around it.
void sampleModules(const BinaryFrame& frame, const Homography& map, int32_t rows, int32_t cols,
                   std::vector<uint8_t>& levels);

// The same with the module centres given in symbol coordinates (us across the columns, vs down
// the rows, in order; a grid stretched unevenly has them unevenly spaced): the samples around a
// centre lie about a fifth of the local pitch away.
void sampleModulesAt(const BinaryFrame& frame, const Homography& map, std::span<const double> us,
                     std::span<const double> vs, std::vector<uint8_t>& levels);

// The map refitted to where the dark modules' ink lies: each dark module's darkness-weighted
// centre within a module of where the map puts it, the modules of the finder and alternating
// sides first and then every module the sampling reads dark, with the map fitted to those
// centres by least squares, three rounds. Separate dots (dot-peen marks, ink loss) are found a
// fraction of a module inside the outline of their outer edges; this puts the grid on their
// centres. Nothing when too few dark modules show their centre. levels is working space.
std::optional<Homography> fitToDarkCentres(const BinaryFrame& frame, const Homography& map,
                                           int32_t rows, int32_t cols,
                                           std::vector<uint8_t>& levels);

// Levels with the blur that spreads each module into its neighbours partly undone: every
// level moves away from the weighted mean of its eight neighbours by amount times the
// difference.
void sharpenLevels(const std::vector<uint8_t>& levels, int32_t rows, int32_t cols, double amount,
                   std::vector<uint8_t>& out);

// Level between the dark and the light modules (two-class means); a module is dark when its
// level is at most the result.
uint8_t splitLevels(const std::vector<uint8_t>& levels);

}  // namespace dm
