// PNG pictures written row by row; the recipe read back from a PNG.
//
// PNG goes through libspng with every row filtered against the row above
// ("up") and deflated as runs (zlib's Z_RLE strategy). The pictures are
// smooth colour fields: the up filter turns most of a row into small repeated
// numbers, which runs catch as well as a full search does. On a 4K picture
// that gives a file about as small as zlib's default level 6 in a quarter of
// its time, and smaller than level 1 in less time; choosing a filter per row
// costs three times as long for no gain (bench/RenderToolBench.cpp measures
// all of these).

#include "pictures/PngFiles.h"

#include <spng.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

constexpr size_t RgbBytes = 3;
constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest text chunk a recipe can need: a sources file's limit, with room.
constexpr size_t MaxRecipeChunkBytes = size_t{2} << 20;
constexpr size_t MaxRecipeCacheBytes = size_t{8} << 20;

void RgbRow(const uint32_t *pixels, int width, uint8_t *out) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = pixels[x];
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out += RgbBytes;
  }
}

struct TSpngFree {
  void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
using TSpngContext = std::unique_ptr<spng_ctx, TSpngFree>;

// libspng's output callback: bytes go to the sink, and an exception from the
// sink is kept to be raised again once the C code has returned.
struct TPngOutput {
  TPictureSink *Sink;
  std::exception_ptr Failure;
};

int WriteToSink(spng_ctx *, void *user, void *data, size_t length) {
  auto *output = static_cast<TPngOutput *>(user);
  try {
    output->Sink->Write(std::string_view(static_cast<const char *>(data), length));
    return 0;
  } catch (...) {
    output->Failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

void Check(int status, const TPngOutput &output, const char *what) {
  if (output.Failure) std::rethrow_exception(output.Failure);
  if (status != 0) throw std::runtime_error(std::string(what) + ": " + spng_strerror(status));
}

spng_text TextChunk(const char *keyword, const std::string &text) {
  spng_text chunk{};
  std::strncpy(chunk.keyword, keyword, sizeof chunk.keyword - 1);
  chunk.type = SPNG_TEXT;
  chunk.length = text.size();
  chunk.text = const_cast<char *>(text.data());
  return chunk;
}

}  // namespace

void WritePng(const uint32_t *pixels, int width, int height, const TRecipe &recipe, TPictureSink &sink,
              const TPngSettings &settings) {
  if (width <= 0 || height <= 0) throw std::runtime_error("an empty picture cannot be saved");
  TSpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::runtime_error("the PNG encoder could not start");
  TPngOutput output{&sink, nullptr};
  Check(spng_set_png_stream(ctx.get(), WriteToSink, &output), output, "PNG output");

  spng_ihdr header{};
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  Check(spng_set_ihdr(ctx.get(), &header), output, "PNG header");
  Check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, settings.Level), output, "PNG level");
  Check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, settings.Strategy), output, "PNG strategy");
  Check(spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, settings.Filters), output, "PNG filters");

  const std::string seedText = recipe.Seed ? std::to_string(*recipe.Seed) : std::string();
  spng_text chunks[2] = {TextChunk(SourcesKeyword, recipe.Sources), TextChunk(SeedKeyword, seedText)};
  if (!recipe.Sources.empty())
    Check(spng_set_text(ctx.get(), chunks, recipe.Seed ? 2 : 1), output, "PNG text");

  Check(
      spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
      output, "PNG encoding");
  std::vector<uint8_t> row(static_cast<size_t>(width) * RgbBytes);
  for (int y = 0; y < height; ++y) {
    RgbRow(pixels + static_cast<size_t>(y) * static_cast<size_t>(width), width, row.data());
    const int status = spng_encode_row(ctx.get(), row.data(), row.size());
    Check(status == SPNG_EOI ? 0 : status, output, "PNG encoding");
    sink.RowDone();
  }
}

bool IsPng(const std::vector<uint8_t> &bytes) {
  return bytes.size() >= sizeof PngSignature &&
         std::memcmp(bytes.data(), PngSignature, sizeof PngSignature) == 0;
}

TPngRecipe ReadPngRecipe(const std::vector<uint8_t> &bytes) {
  TPngRecipe result;
  TSpngContext ctx(spng_ctx_new(0));
  if (!ctx) {
    result.Error = "the PNG decoder could not start";
    return result;
  }
  spng_set_chunk_limits(ctx.get(), MaxRecipeChunkBytes, MaxRecipeCacheBytes);
  spng_ihdr header{};
  int status = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  if (status == 0) status = spng_get_ihdr(ctx.get(), &header);
  if (status != 0) {
    result.Error = std::string("not a readable PNG picture: ") + spng_strerror(status);
    return result;
  }
  uint32_t count = 0;
  status = spng_get_text(ctx.get(), nullptr, &count);
  std::vector<spng_text> texts(count);
  if (status == 0 && count > 0) status = spng_get_text(ctx.get(), texts.data(), &count);
  if (status != 0 && status != SPNG_ECHUNKAVAIL) {
    result.Error = std::string("not a readable PNG picture: ") + spng_strerror(status);
    return result;
  }
  bool found = false;
  for (uint32_t i = 0; i < count && status == 0; ++i) {
    const std::string_view keyword = texts[i].keyword;
    const std::string_view text(texts[i].text, texts[i].length);
    if (keyword == SourcesKeyword) {
      result.Recipe.Sources = std::string(text);
      found = true;
    } else if (keyword == SeedKeyword) {
      uint64_t seed = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
      if (error == std::errc() && end == text.data() + text.size()) result.Recipe.Seed = seed;
    }
  }
  if (!found) {
    result.Error = "the PNG picture holds no Chromulet light sources (no \"" + std::string(SourcesKeyword) +
                   "\" text chunk)";
    return result;
  }
  result.Width = static_cast<int32_t>(header.width);
  result.Height = static_cast<int32_t>(header.height);
  result.Ok = true;
  return result;
}
