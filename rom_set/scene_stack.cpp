/*
 * Joins the pictures of a group's scenes into a single PNG held in memory. StackScenes first
 * decodes each scene through ReadRgba and notes where it starts in cells, then copies the pixels
 * into one sheet as wide as the widest scene. The sheet's size is known only after the last scene
 * is decoded, so the decoded pictures stay in memory until then. The list needs at least one
 * scene, because the group's name in the refusals comes from the first.
 */
#include "rom_set/scene_stack.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "common/console.h"
#include "common/file_input.h"
#include "picture/picture_reader.h"

namespace {

// The most pixels of a stack: what SceneCut reads of one picture at most
// whole (16 MiB of RGBA, 64 MiB with its copy).
constexpr uint64_t kMostStackPixels = 16777216;

bool ReadRgba(const ManifestScene& scene, int32_t tile_size, PictureInfo& info, std::vector<uint8_t>& rgba,
              std::string& refusal) {
  ByteSource source;
  if (OpenFileSource(scene.picture.c_str(), source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to open %s: %s.\n", scene.picture.c_str(), std::strerror(source.error));
    return false;
  }
  PictureReader reader;
  if (!OpenRgbaPictureReader(source, scene.picture.c_str(), reader, info, refusal)) return false;
  // Whole tiles keep each scene's top on a row of cells. With tiles of 16, 256 x 224 passes as 16
  // by 14 cells, while 250 x 224 is refused.
  if (info.width <= 0 || info.height <= 0 || info.width % tile_size != 0 || info.height % tile_size != 0) {
    refusal = FormatText("%s is %d x %d pixels, not a multiple of %d each way.\n", scene.picture.c_str(), info.width,
                         info.height, tile_size);
    return false;
  }
  // Multiplied in 64 bits, since 65536 x 65536 would overflow an int32_t. The check stands before
  // the allocation that depends on it.
  if (static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) > kMostStackPixels) {
    refusal = FormatText("%s is %d x %d pixels; scenes of a group may hold %llu pixels together.\n",
                         scene.picture.c_str(), info.width, info.height, static_cast<unsigned long long>(kMostStackPixels));
    return false;
  }
  // The slack makes the buffer longer than the pixels, so callers must take the picture's size
  // from info, not from the vector.
  rgba.assign(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4 + kDecodeSlack, 0);
  return ReadPictureRowsRgba(reader, rgba.data(), static_cast<size_t>(info.height), refusal);
}

}  // namespace

bool StackScenes(const std::vector<const ManifestScene*>& scenes, int32_t tile_size, SceneStack& stack,
                 std::string& refusal) {
  std::vector<std::vector<uint8_t>> pictures(scenes.size());
  std::vector<PictureInfo> infos(scenes.size());
  int32_t width = 0;
  uint64_t height = 0;
  stack = SceneStack{};
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (!ReadRgba(*scenes[i], tile_size, infos[i], pictures[i], refusal)) return false;
    width = std::max(width, infos[i].width);
    // Taken before this scene's height is added: with tiles of 16, scenes 224 and 256 pixels high
    // start at rows 0 and 14.
    stack.top_rows.push_back(static_cast<int32_t>(height / static_cast<uint64_t>(tile_size)));
    stack.columns.push_back(infos[i].width / tile_size);
    stack.rows.push_back(infos[i].height / tile_size);
    height += static_cast<uint64_t>(infos[i].height);
    // Counts the whole sheet, padding included: a 512 x 256 scene above a 256 x 256 one counts as
    // 512 x 512. Checking after each scene stops the loop before more pictures are decoded.
    if (static_cast<uint64_t>(width) * height > kMostStackPixels) {
      refusal = FormatText("The scenes of group \"%s\" hold more than %llu pixels together; a group's scenes are cut "
                           "as one picture.\n",
                           scenes[0]->group.c_str(), static_cast<unsigned long long>(kMostStackPixels));
      return false;
    }
  }
  // Zero bytes are transparent pixels, which is what remains to the right of a narrower scene.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  size_t row = 0;
  for (size_t i = 0; i < scenes.size(); ++i) {
    const size_t bytes = static_cast<size_t>(infos[i].width) * 4;
    // row runs on through the whole sheet while y starts again with each scene; the two buffers
    // also differ in row length.
    for (int32_t y = 0; y < infos[i].height; ++y, ++row) {
      std::memcpy(rgba.data() + row * static_cast<size_t>(width) * 4, pictures[i].data() + static_cast<size_t>(y) * bytes,
                  bytes);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Fast, not small: the stack lives only until it is cut.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // With a null buffer libpng only reports the size it needs; the second call writes the PNG into
  // a buffer of that size.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    stack.png.resize(size);
    if (png_image_write_to_memory(&image, stack.png.data(), &size, 0, rgba.data(), 0, nullptr)) return true;
  }
  refusal = FormatText("Unable to join the scenes of group \"%s\" into one picture.\n", scenes[0]->group.c_str());
  return false;
}
