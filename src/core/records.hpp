/*
 * Defines plain data records, each with a table of its own members. fields() returns a tuple that
 * pairs a JSON name with a pointer to the member, so generic code can go through a record without
 * knowing its type. The tables are static and constexpr, so no record object is needed to read
 * them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/fields.hpp"
#include "core/json.hpp"

namespace core {

// The records that commands reply and events carry, written through their field tables: every
// member in table order, an absent value as null; the member names are the page's.

struct FileInfo {
  std::string path;
  std::string name;
  std::string extension;
  std::string kind;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
  std::optional<std::string> preview;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;

  // A new member has to be added here too, or code that goes by the table will not see it. The
  // order of the entries is the order in which such code meets them.
  static constexpr auto fields() {
    return std::tuple{field("path", &FileInfo::path),           field("name", &FileInfo::name),
                      field("extension", &FileInfo::extension), field("kind", &FileInfo::kind),
                      field("size", &FileInfo::size),           field("modified", &FileInfo::modified),
                      field("preview", &FileInfo::preview),     field("width", &FileInfo::width),
                      field("height", &FileInfo::height)};
  }
};

struct FileActionOutcome {
  std::vector<std::string> outputs;
  std::string message;

  static constexpr auto fields() {
    return std::tuple{field("outputs", &FileActionOutcome::outputs), field("message", &FileActionOutcome::message)};
  }
};

// Carries the same "jobId" as FileActionFinished, which lets a receiver match the two.
struct FileActionProgress {
  std::string job_id;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  bool packaging = false;

  static constexpr auto fields() {
    return std::tuple{field("jobId", &FileActionProgress::job_id), field("done", &FileActionProgress::done),
                      field("total", &FileActionProgress::total), field("packaging", &FileActionProgress::packaging)};
  }
};

// Both optionals start out empty, and the type does not tie them together: whoever fills the
// record decides which one is set.
struct FileActionFinished {
  std::string job_id;
  std::optional<FileActionOutcome> outcome;
  std::optional<std::string> error;

  static constexpr auto fields() {
    return std::tuple{field("jobId", &FileActionFinished::job_id), field("outcome", &FileActionFinished::outcome),
                      field("error", &FileActionFinished::error)};
  }
};

}  // namespace core
