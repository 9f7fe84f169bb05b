/*
 * Turns the capture session, the editor session and the pinned image into JSON objects. The member
 * names are written out by hand in camel case, so monitor_x becomes "monitorX", and renaming a C++
 * field does not change them. A new field stays out of the JSON until it is added here.
 */
#include "app/app_state.hpp"

namespace app {

core::Json to_json(const CaptureSession& session) {
  core::Json source = core::Json::object();
  source["path"] = session.source.path;
  source["width"] = session.source.width;
  source["height"] = session.source.height;
  source["monitorX"] = session.source.monitor_x;
  source["monitorY"] = session.source.monitor_y;
  source["scaleFactor"] = session.source.scale_factor;
  core::Json out = core::Json::object();
  out["mode"] = session.mode;
  out["source"] = std::move(source);
  return out;
}

core::Json to_json(const EditorSession& session) {
  core::Json out = core::Json::object();
  out["path"] = session.path;
  out["kind"] = session.kind;
  return out;
}

core::Json to_json(const PinnedImage& image) {
  core::Json out = core::Json::object();
  out["id"] = image.id;
  out["path"] = image.path;
  out["dataUrl"] = image.data_url;
  out["width"] = image.width;
  out["height"] = image.height;
  return out;
}

}  // namespace app
