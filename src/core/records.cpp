/*
 * Turns records into JSON objects, with one to_json overload for each record type. Each starts
 * from an empty object and sets its members by name, camel-cased where the C++ name has an
 * underscore: job_id becomes "jobId". The field tables in records.hpp spell the same names, so a
 * renamed member has to change in both places.
 */
#include "core/records.hpp"

namespace core {

Json to_json(const FileInfo& info) {
  Json out = Json::object();
  out["path"] = info.path;
  out["name"] = info.name;
  out["extension"] = info.extension;
  out["kind"] = info.kind;
  out["size"] = info.size;
  // An optional number needs this step so that an absent value stays distinct from a real 0.
  out["modified"] = optional_json(info.modified);
  out["preview"] = optional_json(info.preview);
  out["width"] = optional_json(info.width);
  out["height"] = optional_json(info.height);
  return out;
}

Json to_json(const FileActionOutcome& outcome) {
  Json out = Json::object();
  out["outputs"] = outcome.outputs;
  out["message"] = outcome.message;
  return out;
}

Json to_json(const FileActionProgress& progress) {
  Json out = Json::object();
  out["jobId"] = progress.job_id;
  out["done"] = progress.done;
  out["total"] = progress.total;
  out["packaging"] = progress.packaging;
  return out;
}

Json to_json(const FileActionFinished& finished) {
  Json out = Json::object();
  out["jobId"] = finished.job_id;
  out["outcome"] = to_json(finished.outcome);
  out["error"] = optional_json(finished.error);
  return out;
}

Json to_json(const RecordingSession& session) {
  Json out = Json::object();
  out["output"] = session.output;
  out["startedAt"] = session.started_at;
  return out;
}

Json to_json(const RecordingCapabilities& capabilities) {
  Json out = Json::object();
  out["audio"] = capabilities.audio;
  out["fps"] = capabilities.fps;
  return out;
}

}  // namespace core
