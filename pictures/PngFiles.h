#pragma once
// PNG pictures with their recipe in text chunks, through libspng, written
// row by row from one buffer of 0x00RRGGBB pixels (what the renderers give)
// into a sink, so that a picture never exists twice in memory; and the recipe
// read back. Plain C++ without Qt, for the programs that start without it.

#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/PictureSink.h"

// How the picture was made: the light-source set as a sources file's text,
// and the seed it was drawn with, where it was drawn.
struct TRecipe {
  std::string Sources;
  std::optional<uint64_t> Seed;
};

// How libspng compresses: the zlib level and strategy, and the row filters
// it may choose from. The defaults are the tool's (see PngFiles.cpp).
struct TPngSettings {
  int Level = 1;
  int Filters = SPNG_FILTER_CHOICE_UP;
  int Strategy = Z_RLE;
};

// Text chunk keywords of the recipe.
constexpr char SourcesKeyword[] = "Chromulet sources";
constexpr char SeedKeyword[] = "Chromulet seed";

// An 8-bit RGB PNG of the pixels, the recipe in tEXt chunks before the image
// data. Throws std::runtime_error when the encoder fails.
void WritePng(const uint32_t *pixels, int width, int height, const TRecipe &recipe, TPictureSink &sink,
              const TPngSettings &settings = {});

// Whether bytes start with the PNG signature.
bool IsPng(const std::vector<uint8_t> &bytes);

// What a PNG says about itself.
struct TPngRecipe {
  bool Ok = false;
  std::string Error;  // when not Ok
  int32_t Width = 0, Height = 0;
  TRecipe Recipe;
};

// Reads the size and the recipe from a PNG held in memory; a PNG without the
// sources chunk is an error.
TPngRecipe ReadPngRecipe(const std::vector<uint8_t> &bytes);
