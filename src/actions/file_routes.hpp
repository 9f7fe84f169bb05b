#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace actions {

// The work a route leads to. A row names its work instead of pointing at a function: the headless
// program links the functions of the lean rows alone, and so never the libraries of the others.
enum class Work : std::uint8_t {
  // On the paths as one set.
  open,
  reveal,
  text,
  merge_pdfs,
  merge,
  split,
  pdf_pages,
  // On each file in turn.
  convert,
  convert_media,
  media_edit,
  rotate_pdf,
  clean_pdf,
  compress_pdf,
  compress_image,
  crop_image,
  image_edit,
};

constexpr bool on_each_file(Work work) { return work >= Work::convert; }

inline constexpr std::string_view kAnyCategory = "*";

// One row of the route table from (action, file category) to its work.
struct FileRoute {
  std::string_view action;
  // The file category the row takes, or kAnyCategory. A set's row names the files its work reads;
  // the work itself decides whether it takes the request.
  std::string_view category;
  Work work;
  // qpdf or ffmpeg do the work alone: the headless program runs it without the file actions module.
  bool lean;
};

// Every row, the sets first; of the set rows for one action, the lean ones come first.
std::span<const FileRoute> file_routes();

// The row for one file: the one that names the action and the file's category, else the action's
// row for every category; only lean rows when `lean_only`. None when no row takes the file.
const FileRoute* file_route_for(std::string_view action, std::string_view category, bool lean_only);

// Opening or revealing a folder is what the user asked for; every other action reads files.
bool takes_folders(std::string_view action);

}  // namespace actions
