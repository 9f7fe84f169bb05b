#pragma once

#include <filesystem>
#include <string_view>

namespace files {

// Two classifications by extension alone, never by content. They are separate vocabularies:
// notes.txt is kind "text" but category "document", song.flac kind "file" but category "audio".

// "image", "video", "text" or "file": what history entries and the editor session carry.
std::string_view file_kind(const std::filesystem::path& path);

// "image", "video", "audio", "pdf", "document", "presentation", "spreadsheet" or "other", from a
// lower-cased extension without the dot: the `kind` of a FileInfo and the category of the
// per-file actions.
std::string_view file_category(std::string_view extension);

// The extensions that get a preview and that the image actions take.
bool is_image_extension(std::string_view extension);

}  // namespace files
