#pragma once

#include <cstdint>
#include <functional>

namespace documents {

// Called with (pages done, pages in all, packaging) by PDF to Word. Empty: nobody listens. The
// same type as the file actions' progress, which is passed straight in.
using PageProgress = std::function<void(std::uint32_t done, std::uint32_t total, bool packaging)>;

}  // namespace documents
