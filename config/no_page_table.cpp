// The page table of a build made without the page (the sanitizer build): no files at all.
#include "config/page_files.hpp"

namespace config {

PageTable embedded_page_table() { return PageTable(); }

}  // namespace config
