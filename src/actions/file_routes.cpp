/*
 * Keeps the table that ties an action and a file category to the work that carries it out, and
 * answers lookups on it. Callers can walk all rows, ask for the row of a single file, or ask
 * whether an action accepts folders. Adding an action here is not enough by itself: its work must
 * also be handled by a runner.
 */
#include "actions/file_routes.hpp"

#include <algorithm>
#include <array>

namespace actions {
namespace {

// The last value marks a lean row. The size must equal the row count, because missing rows would
// be filled with empty ones without a compile error.
constexpr std::array<FileRoute, 26> kFileRoutes{{
    {"open", kAnyCategory, Work::open, false},
    {"reveal", kAnyCategory, Work::reveal, false},
    {"text", "pdf", Work::text, false},
    {"merge", "pdf", Work::merge_pdfs, true},
    {"merge", kAnyCategory, Work::merge, false},
    {"split", "pdf", Work::split, true},
    // PDFs to page images; any other "convert" goes file by file.
    {"convert", "pdf", Work::pdf_pages, false},

    {"convert", "video", Work::convert_media, true},
    {"convert", "audio", Work::convert_media, true},
    {"convert", kAnyCategory, Work::convert, false},
    {"compress", "video", Work::media_edit, true},
    {"compress", "audio", Work::media_edit, true},
    {"compress", "pdf", Work::compress_pdf, false},
    {"compress", kAnyCategory, Work::compress_image, false},
    {"mute", "video", Work::media_edit, true},
    {"mono", "audio", Work::media_edit, true},
    {"frame", "video", Work::media_edit, true},
    {"resize720", "video", Work::media_edit, true},
    {"rotate", "pdf", Work::rotate_pdf, true},
    {"rotate", kAnyCategory, Work::image_edit, false},
    {"stripMetadata", "pdf", Work::clean_pdf, true},
    {"stripMetadata", kAnyCategory, Work::image_edit, false},
    {"crop", kAnyCategory, Work::crop_image, false},
    {"flip", kAnyCategory, Work::image_edit, false},
    {"grayscale", kAnyCategory, Work::image_edit, false},
    {"resizeHalf", kAnyCategory, Work::image_edit, false},
}};

}  // namespace

// The span refers to constant static data, so it stays valid for the whole run.
std::span<const FileRoute> file_routes() { return kFileRoutes; }

// An exact category beats the kAnyCategory row wherever the two stand. "convert" for "video" gives
// convert_media, and for "document" it gives the general convert row; with lean_only the latter
// gives null, as that row is not lean.
const FileRoute* file_route_for(std::string_view action, std::string_view category, bool lean_only) {
  const FileRoute* every_category = nullptr;
  for (const FileRoute& route : kFileRoutes) {
    // Set works are passed over here, so "convert" for "pdf" skips pdf_pages and ends at the
    // general row.
    if (route.action != action || !on_each_file(route.work) || (lean_only && !route.lean)) continue;
    if (route.category == category) return &route;
    if (route.category == kAnyCategory && !every_category) every_category = &route;
  }
  return every_category;
}

// Decided by the row's work, not by the action's name; an unknown action gives false.
bool takes_folders(std::string_view action) {
  return std::ranges::any_of(kFileRoutes, [&](const FileRoute& route) {
    return route.action == action && (route.work == Work::open || route.work == Work::reveal);
  });
}

}  // namespace actions
