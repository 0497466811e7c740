// A picture on a grid of points, from separable weights.
//
// A source's weight at (x, y) is e^(k*(dx^2 + dy^2)) = e^(k*dx^2) *
// e^(k*dy^2): over a grid it is the product of one table over the columns and
// one over the rows, two exponentials a column or a row instead of one a
// point. The tables are taken in double precision and kept in single, the
// product and the terms formed in single precision, four or more to a vector
// instruction: each of the two factors, their product and the product with
// the colour weight is within 2^-24 relative of its exact value, so that the
// estimate of weight * colour (at most 255) is within 4 * 2^-24 * 255 =
// 6.1e-5 of the reference's extended-precision value, whose own errors are
// below 1e-16 here. Rounded, the two agree unless the estimate lies within
// that of a half: such terms (within SampleRoundingGuard) are the
// reference's own. A weight too small for single precision's normal range
// gives a term of 0 either way.

#include "synthesis/PictureSamples.h"

#include <algorithm>
#include <cmath>

#include "synthesis/Renderer.h"

namespace {

constexpr int ChannelMax = 255;
// Below this an estimate rounds to 0 however it errs.
constexpr float ZeroBelow = 0.5f - static_cast<float>(SampleRoundingGuard);

int32_t CellCentre(int32_t i, int32_t count, int32_t side) {
  return static_cast<int32_t>((int64_t{2} * i + 1) * side / (int64_t{2} * count));
}

int SourceCount(const TLightSourceSet &set) { return std::min<int>(set.SourceCount, MaxSourceCount); }

// One source over the grid.
struct TSourceTable {
  int Source = 0;
  bool Exact = false;  // not covered by the estimate: SourceTerms at every point
  float Colour[3] = {};
  float Top = 0;  // the largest colour weight
  std::vector<float> ColumnWeight, RowWeight;
};

std::vector<float> Weights(double falloff, const std::vector<int32_t> &at, int32_t centre) {
  std::vector<float> weights(at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    const auto d = static_cast<double>(int64_t{at[i]} - centre);
    weights[i] = static_cast<float>(std::exp(d * d * falloff));
  }
  return weights;
}

TSourceTable SourceTable(const TLightSourceSet &set, int n, const TSampleGrid &grid) {
  TSourceTable table;
  table.Source = n;
  const double falloff = set.SourceFalloff[n];
  table.Exact = !std::isfinite(falloff) || falloff > 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t colour = set.SourceColor[n][c + 1];
    if (colour < 0 || colour > ChannelMax) table.Exact = true;
    table.Colour[c] = static_cast<float>(std::clamp(colour, 0, ChannelMax));
    table.Top = std::max(table.Top, table.Colour[c]);
  }
  if (!table.Exact) {
    table.ColumnWeight = Weights(falloff, grid.X, set.SourceX[n]);
    table.RowWeight = Weights(falloff, grid.Y, set.SourceY[n]);
  }
  return table;
}

// The sources that may give a term above 0 on row j: every column weight is
// at most 1, so a row weight that leaves the largest term under a half leaves
// every point of the row dark.
std::vector<const TSourceTable *> SourcesOnRow(const std::vector<TSourceTable> &tables, size_t j) {
  std::vector<const TSourceTable *> lit;
  for (const TSourceTable &table : tables)
    if (table.Exact || table.RowWeight[j] * table.Top >= ZeroBelow) lit.push_back(&table);
  return lit;
}

// The estimated terms of one channel along a row; near[i] set where a term
// lies too near a half to be decided. Plain loops the compiler vectorises.
// Returns whether any is.
int32_t EstimateChannel(const float *__restrict weight, float colour, size_t count, int32_t *__restrict terms,
                        int32_t *__restrict near) {
  const auto guard = static_cast<float>(SampleRoundingGuard);
  int32_t any = 0;
  for (size_t i = 0; i < count; ++i) {
    const float estimate = weight[i] * colour;
    const auto below = static_cast<int32_t>(estimate);  // >= 0: the floor
    const float fraction = estimate - static_cast<float>(below);
    const int32_t undecided = std::fabs(fraction - 0.5f) < guard ? 1 : 0;
    near[i] |= undecided;
    any |= undecided;
    terms[i] = std::min(ChannelMax, below + (fraction > 0.5f ? 1 : 0));
  }
  return any;
}

// Adds one source's terms to the row's sums and takes it where it is the
// strongest so far.
void Accumulate(const int32_t *__restrict r, const int32_t *__restrict g, const int32_t *__restrict b,
                int32_t source, size_t count, int32_t *__restrict sumR, int32_t *__restrict sumG,
                int32_t *__restrict sumB, int32_t *__restrict strongest, int32_t *__restrict dominant) {
  for (size_t i = 0; i < count; ++i) {
    const int32_t strength = r[i] + g[i] + b[i];
    sumR[i] += r[i];
    sumG[i] += g[i];
    sumB[i] += b[i];
    const bool stronger = strength > strongest[i];
    strongest[i] = stronger ? strength : strongest[i];
    dominant[i] = stronger ? source : dominant[i];
  }
}

// One row of points, the sources' terms summed unclipped: the renderer's
// clipped running sum of terms >= 0 is the sum clipped once at the end.
struct TRow {
  std::vector<float> Weight;      // one source's, at each column
  std::vector<int32_t> Terms[3];  // one source's, at each column
  std::vector<int32_t> Near;
  std::vector<int32_t> Sum[3];
  std::vector<int32_t> Strongest, Dominant;
  explicit TRow(size_t columns) : Weight(columns), Near(columns), Strongest(columns), Dominant(columns) {
    for (int c = 0; c < 3; ++c) {
      Terms[c].resize(columns);
      Sum[c].resize(columns);
    }
  }
};

// The source's terms along row j: estimated, and the reference's own where
// the estimate cannot decide or does not apply.
void SourceRow(const TLightSourceSet &set, const TSourceTable &table, const TSampleGrid &grid, size_t j,
               TRow &row) {
  const size_t columns = grid.X.size();
  std::fill(row.Near.begin(), row.Near.end(), table.Exact ? 1 : 0);
  int32_t undecided = table.Exact ? 1 : 0;
  if (!table.Exact) {
    const float rowWeight = table.RowWeight[j];
    for (size_t i = 0; i < columns; ++i) row.Weight[i] = table.ColumnWeight[i] * rowWeight;
    for (int c = 0; c < 3; ++c)
      undecided |=
          EstimateChannel(row.Weight.data(), table.Colour[c], columns, row.Terms[c].data(), row.Near.data());
  }
  for (size_t i = 0; undecided != 0 && i < columns; ++i) {
    if (row.Near[i] == 0) continue;
    int terms[3];
    SourceTerms(set, table.Source, grid.X[i], grid.Y[j], terms);
    for (int c = 0; c < 3; ++c) row.Terms[c][i] = terms[c];
  }
}

}  // namespace

TSampleGrid SampleGrid(int32_t width, int32_t height, int32_t points) {
  TSampleGrid grid;
  if (width <= 0 || height <= 0 || points <= 0) return grid;
  const double square = std::round(std::sqrt(static_cast<double>(points) * width / height));
  const auto columns = static_cast<int32_t>(std::clamp<double>(square, 1.0, std::min(width, points)));
  const int32_t rows = std::clamp<int32_t>(points / columns, 1, height);
  for (int32_t i = 0; i < columns; ++i) grid.X.push_back(CellCentre(i, columns, width));
  for (int32_t j = 0; j < rows; ++j) grid.Y.push_back(CellCentre(j, rows, height));
  return grid;
}

std::vector<TPictureSample> SamplePicture(const TLightSourceSet &set, const TSampleGrid &grid) {
  std::vector<TSourceTable> tables;
  for (int n = 1; n <= SourceCount(set); ++n) tables.push_back(SourceTable(set, n, grid));
  const size_t columns = grid.X.size();
  std::vector<TPictureSample> samples;
  samples.reserve(columns * grid.Y.size());
  TRow row(columns);
  for (size_t j = 0; j < grid.Y.size(); ++j) {
    for (int c = 0; c < 3; ++c) std::fill(row.Sum[c].begin(), row.Sum[c].end(), 0);
    std::fill(row.Strongest.begin(), row.Strongest.end(), 0);
    std::fill(row.Dominant.begin(), row.Dominant.end(), 0);
    for (const TSourceTable *table : SourcesOnRow(tables, j)) {
      SourceRow(set, *table, grid, j, row);
      Accumulate(row.Terms[0].data(), row.Terms[1].data(), row.Terms[2].data(), table->Source, columns,
                 row.Sum[0].data(), row.Sum[1].data(), row.Sum[2].data(), row.Strongest.data(),
                 row.Dominant.data());
    }
    for (size_t i = 0; i < columns; ++i) {
      TPictureSample sample;
      for (int c = 0; c < 3; ++c) sample.Colour[c] = std::min(ChannelMax, row.Sum[c][i]);
      sample.Dominant = row.Dominant[i];
      samples.push_back(sample);
    }
  }
  return samples;
}
