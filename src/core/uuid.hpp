#pragma once

#include <string>

namespace core {

// A random version-4 UUID in its lower-case hyphenated form.
std::string uuid_v4();
// The same 128 bits as 32 lower-case hexadecimal digits, no hyphens.
std::string uuid_v4_simple();

}  // namespace core
