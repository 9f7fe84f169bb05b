#pragma once

#include <string>

// The TypeScript module of the back end's tables that the page imports
// (ui/src/bridge/backendTables.ts): file categories and their extensions, the image extensions,
// the view names and the string-table keys the back end answers with.
std::string page_tables_module();
