#include "core/log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace core {
namespace {

std::mutex g_sink_mutex;
LogSink g_sink;

}  // namespace

void log_line(std::string_view line) {
  std::lock_guard lock(g_sink_mutex);
  if (g_sink) {
    g_sink(line);
    return;
  }
  // One write of the whole line, so that lines of several threads never interleave.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void set_log_sink(LogSink sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

}  // namespace core
