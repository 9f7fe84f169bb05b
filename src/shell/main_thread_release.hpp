#pragma once

// WebKit and GTK objects may be used only on the main thread, and releasing one is a use. An
// answer to the page is often finished on a pool thread, which may then hold the last reference.

#include <functional>
#include <memory>

namespace shell {

// Hands a task to the main thread; false once the event loop has ended.
using MainPost = std::function<bool(std::function<void()>)>;

// Shares `object` with any thread while keeping its destruction on the main thread: an owner
// that lets go last on another thread hands the destruction to `post`. Once the loop has ended
// the object is left as it is rather than destroyed on the wrong thread.
template <class T>
std::shared_ptr<T> share_released_on_main(std::unique_ptr<T> object, std::function<bool()> on_main, MainPost post) {
  return std::shared_ptr<T>(object.release(), [on_main = std::move(on_main), post = std::move(post)](T* held) {
    if (on_main()) {
      delete held;
      return;
    }
    (void)post([held] { delete held; });
  });
}

}  // namespace shell
