#pragma once

#include <span>
#include <string_view>

namespace core {

// Two classifications by extension alone, never by content. They are separate vocabularies:
// notes.txt is kind "text" but category "document", song.flac kind "file" but category "audio".

// The coarse kind of a path that the history and the editor keep: "image", "video", "text" or
// "file", from the lower-cased extension of its last name alone (the file need not exist). A name
// whose only dot is its first character has no extension.
std::string_view file_kind(std::string_view path);

// "image", "video", "audio", "pdf", "document", "presentation", "spreadsheet" or "other", from a
// lower-cased extension without the dot: the `kind` of a FileInfo and the category of the
// per-file actions.
std::string_view file_category(std::string_view extension);

// The extensions that get a preview and that the image actions take.
bool is_image_extension(std::string_view extension);

// The categories after "image" (whose extensions are the image format table's) in the order
// `file_category` tries them, each with its extensions. The page draws its drop targets from it.
struct CategoryExtensions {
  std::string_view category;
  std::span<const std::string_view> extensions;
};
std::span<const CategoryExtensions> category_extensions();

}  // namespace core
