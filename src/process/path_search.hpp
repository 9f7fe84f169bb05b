#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace process {

// True for a regular file (after following links) that this process may execute.
bool is_executable_file(const std::filesystem::path& path);

// The first executable file called `name` in the folders of `path_list` (a PATH value, folders
// separated by ":") that `accept` agrees to, or none. Empty and relative entries are skipped, so a
// program is never picked up from whatever the current folder happens to be. A `name` with a "/"
// is never found.
std::optional<std::filesystem::path> find_on_path(
    std::string_view name, std::string_view path_list,
    const std::function<bool(const std::filesystem::path&)>& accept = nullptr);

// The PATH of the process at this moment ("" when unset).
std::string_view current_path_list();

}  // namespace process
