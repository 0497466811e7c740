// Any bytes as a PNG picture given to chromulet-render's --sources.
//
// Properties: a refused picture says why; an accepted one has a size and a
// recipe, and a PNG written with that recipe reads back to the same recipe.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pictures/PngFiles.h"

namespace {

class TMemorySink : public TPictureSink {
 public:
  void Write(std::string_view bytes) override { Bytes.insert(Bytes.end(), bytes.begin(), bytes.end()); }
  std::vector<uint8_t> Bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const TPngRecipe read = ReadPngRecipe(bytes);
  if (!read.Ok) {
    FUZZ_CHECK(!read.Error.empty());
    return 0;
  }
  FUZZ_CHECK(read.Width > 0 && read.Height > 0);
  FUZZ_CHECK(IsPng(bytes));
  if (read.Recipe.Sources.empty()) return 0;  // an empty chunk is written without one
  const uint32_t pixel = 0x102030;
  TMemorySink sink;
  WritePng(&pixel, 1, 1, read.Recipe, sink);
  const TPngRecipe again = ReadPngRecipe(sink.Bytes);
  FUZZ_CHECK(again.Ok);
  FUZZ_CHECK(again.Recipe.Sources == read.Recipe.Sources);
  FUZZ_CHECK(again.Recipe.Seed == read.Recipe.Seed);
  return 0;
}
