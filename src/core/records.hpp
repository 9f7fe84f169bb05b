#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace core {

// The records that commands reply and events carry. Each writes every member in declared order,
// an absent value as null; the member names are the page's.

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
};

struct FileActionOutcome {
  std::vector<std::string> outputs;
  std::string message;
};

struct FileActionProgress {
  std::string job_id;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  bool packaging = false;
};

struct FileActionFinished {
  std::string job_id;
  std::optional<FileActionOutcome> outcome;
  std::optional<std::string> error;
};

struct RecordingSession {
  std::string output;
  std::int64_t started_at = 0;
};

struct RecordingCapabilities {
  bool audio = false;
  bool fps = true;
};

Json to_json(const FileInfo& info);
Json to_json(const FileActionOutcome& outcome);
Json to_json(const FileActionProgress& progress);
Json to_json(const FileActionFinished& finished);
Json to_json(const RecordingSession& session);
Json to_json(const RecordingCapabilities& capabilities);

template <class T>
Json to_json(const std::optional<T>& value) {
  return value ? to_json(*value) : Json(nullptr);
}

template <class T>
Json to_json(const std::vector<T>& values) {
  Json array = Json::array();
  for (const T& value : values) array.push_back(to_json(value));
  return array;
}

// Members of an absent optional are written as null.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace core
