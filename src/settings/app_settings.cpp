/*
 * Converts AppSettings to and from JSON through one table that ties each key to a member.
 * parse_settings starts with a default record and overwrites the members whose values it finds;
 * settings_text walks the same table the other way. For each row std::visit restores the member's
 * type, and overloading then picks the matching decode or encode. A new setting needs a member and
 * a table row, and a new type also needs a place in the variant and both overloads.
 */
#include "settings/app_settings.hpp"

#include <fmt/format.h>

#include <array>
#include <type_traits>
#include <variant>

#include "core/fields.hpp"

namespace settings {
namespace {

// The member's type is part of the row's type, which is why the table holds variants.
template <class T>
struct Field {
  std::string_view key;
  T AppSettings::*member;
};

using AnyField = std::variant<Field<bool>, Field<std::string>, Field<std::optional<std::string>>, Field<FileOutputMode>,
                              Field<std::int64_t>, Field<WedgeOrders>>;

// The file's keys in their order; the defaults are those of AppSettings.
const std::array<AnyField, 13> kFields{
    Field<FileOutputMode>{"fileOutputMode", &AppSettings::file_output_mode},
    Field<std::optional<std::string>>{"fileOutputDir", &AppSettings::file_output_dir},
    Field<std::optional<std::string>>{"screenshotDir", &AppSettings::screenshot_dir},
    Field<std::optional<std::string>>{"recordingDir", &AppSettings::recording_dir},
    Field<bool>{"autoReveal", &AppSettings::auto_reveal},
    Field<bool>{"dragEnabled", &AppSettings::drag_enabled},
    Field<bool>{"shareEnabled", &AppSettings::share_enabled},
    Field<bool>{"autostart", &AppSettings::autostart},
    Field<std::string>{"language", &AppSettings::language},
    Field<bool>{"updateCheckEnabled", &AppSettings::update_check_enabled},
    Field<std::int64_t>{"lastUpdateCheckDay", &AppSettings::last_update_check_day},
    Field<WedgeOrders>{"wedgeOrders", &AppSettings::wedge_orders},
    Field<bool>{"setupReviewed", &AppSettings::setup_reviewed},
};

std::string_view key_of(const AnyField& field) {
  return std::visit([](const auto& f) { return f.key; }, field);
}

// The second parameter only selects the overload, since a return type cannot; read_field passes a
// null pointer, which must not be read.
core::Expected<bool> decode(const core::Json& value, bool*) { return core::decode_bool(value); }
core::Expected<std::string> decode(const core::Json& value, std::string*) { return core::decode_string(value); }
core::Expected<std::int64_t> decode(const core::Json& value, std::int64_t*) { return core::decode_i64(value); }
core::Expected<FileOutputMode> decode(const core::Json& value, FileOutputMode*) {
  return decode_file_output_mode(value);
}
core::Expected<std::optional<std::string>> decode(const core::Json& value, std::optional<std::string>*) {
  // null means none, the form `encode` gives an empty optional, so such a value survives a write
  // and a read.
  if (value.is_null()) return std::optional<std::string>();
  auto text = core::decode_string(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}
core::Expected<WedgeOrders> decode(const core::Json& value, WedgeOrders*) {
  if (!value.is_object()) return std::unexpected(core::invalid_type(value, "a map"));
  WedgeOrders orders;
  // One bad list fails the whole map; the keys and ids themselves are not checked against known
  // names.
  for (const auto& [key, ids] : value.items()) {
    auto list = core::decode_string_array(ids);
    if (!list) return std::unexpected(list.error());
    orders[key] = std::move(*list);
  }
  return orders;
}

core::Json encode(bool value) { return value; }
core::Json encode(const std::string& value) { return value; }
core::Json encode(std::int64_t value) { return value; }
core::Json encode(FileOutputMode mode) { return std::string(to_string(mode)); }
core::Json encode(const std::optional<std::string>& value) { return value ? core::Json(*value) : core::Json(); }
core::Json encode(const WedgeOrders& orders) { return core::encode_value(orders); }

// The member is assigned only after its value has been decoded, so a failure leaves `out` as it
// was.
core::Expected<void> read_field(const AnyField& field, const core::Json& value, AppSettings& out) {
  return std::visit(
      [&](const auto& f) -> core::Expected<void> {
        using T = std::remove_cvref_t<decltype(out.*(f.member))>;
        auto decoded = decode(value, static_cast<T*>(nullptr));
        if (!decoded) return std::unexpected(decoded.error());
        out.*(f.member) = std::move(*decoded);
        return {};
      },
      field);
}

}  // namespace

std::string_view to_string(FileOutputMode mode) { return mode == FileOutputMode::custom ? "custom" : "alongside"; }

core::Expected<FileOutputMode> decode_file_output_mode(const core::Json& value) {
  if (!value.is_string()) return std::unexpected(core::invalid_type(value, "a string"));
  // get_ref throws on a value of another type, so the string test has to come first.
  const auto& text = value.get_ref<const std::string&>();
  if (text == "alongside") return FileOutputMode::alongside;
  if (text == "custom") return FileOutputMode::custom;
  return core::fail(fmt::format("unknown variant `{}`, expected `alongside` or `custom`", text));
}

core::Expected<AppSettings> parse_settings(std::string_view text) {
  // Only the record's own keys must be unique; a key repeated inside `wedgeOrders` or an unknown
  // member keeps its later value. Anything after the value, even behind a NUL byte, is a failure.
  std::vector<std::string> repeated_keys;
  auto parsed = core::parse_json_later_keys_win(text, repeated_keys);
  if (!parsed) return core::fail("settings are not well-formed JSON");
  core::Json document = std::move(*parsed);
  // {"autostart":true,"autostart":false} fails here, while a repeated key that is not in the table
  // passes.
  for (const std::string& key : repeated_keys) {
    for (const AnyField& field : kFields) {
      if (key_of(field) == key) return core::fail("a settings key occurs twice");
    }
  }

  AppSettings out;
  if (document.is_object()) {
    // Going by the table and not by the document passes over unknown keys, and with several bad
    // values the error is that of the first in table order.
    for (const AnyField& field : kFields) {
      auto member = document.find(std::string(key_of(field)));
      if (member == document.end()) continue;
      if (auto read = read_field(field, *member, out); !read) return std::unexpected(read.error());
    }
    return out;
  }
  if (document.is_array()) {
    // This test keeps kFields[i] in range. Values count by position: ["custom", "/data"] sets the
    // first two members and leaves the other eleven at their defaults, so reordering the table
    // would change what such an array means.
    if (document.size() > kFields.size()) return core::fail("too many settings values");
    for (std::size_t i = 0; i < document.size(); ++i) {
      if (auto read = read_field(kFields[i], document[i], out); !read) return std::unexpected(read.error());
    }
    return out;
  }
  return std::unexpected(core::invalid_type(document, "struct AppSettings"));
}

std::string settings_text(const AppSettings& settings) {
  core::Json record = core::Json::object();
  for (const AnyField& field : kFields) {
    std::visit([&](const auto& f) { record[std::string(f.key)] = encode(settings.*(f.member)); }, field);
  }
  // The `replace` handler puts U+FFFD in place of bytes that are not UTF-8; the default one would
  // throw.
  return record.dump(2, ' ', false, core::Json::error_handler_t::replace);
}

}  // namespace settings
