#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace files {

// One FileInfo per path that names an existing regular file, in the order given (a path given
// twice gives two records); other paths are left out silently. Images get a preview. Previews are
// made on several threads at once, since a dropped folder of photos is decoded faster that way.
// Fails with the system text, and no records, when a file that was there vanishes before its
// metadata is read again.
core::Expected<std::vector<core::FileInfo>> describe_files(const std::vector<std::string>& paths);

}  // namespace files
