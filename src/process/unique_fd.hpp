#pragma once

#include "core/file_write.hpp"

namespace process {

using UniqueFd = core::UniqueFd;

}  // namespace process
