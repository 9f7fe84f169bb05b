/*
 * Reads JSON into the update records and writes a status back, guided by each record's own
 * fields() list instead of code per type. The text is parsed once, then read_record walks the
 * members and read_value chooses by type, at compile time, how to read each one, going back to
 * read_record for nested records. The first fault ends the reading and travels up unchanged.
 */
#include "update/records.hpp"

#include <fmt/format.h>

#include <array>
#include <type_traits>

namespace update {
namespace {

using core::Json;
using Document = core::JsonDocument;

template <class T>
struct is_string_map : std::false_type {};
// Matches maps with string keys, as JSON member names are strings; the manifest's artifacts are
// read this way.
template <class T>
struct is_string_map<std::map<std::string, T>> : std::true_type {};

template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(T::fields())>;
}

// The faults of the readers carry the line and column of the value at fault.
std::unexpected<core::Error> located(const Document& document, const Json& value, const core::Error& error) {
  return std::unexpected(core::Error(error.message + document.at(value)));
}

// Declared ahead because read_record and read_value call each other.
template <class T>
core::Expected<T> read_value(const Document& document, const Json& value);

template <core::Record T>
core::Expected<T> read_record(const Document& document, const Json& value) {
  constexpr std::size_t count = field_count<T>();
  // Static, so the lambdas below can use it in constant expressions without capturing it.
  static constexpr auto kFields = T::fields();
  T out{};
  std::optional<core::Error> failure;
  // Reads `member` into the field at `index`, unless an earlier field failed.
  auto read_field = [&]<std::size_t index>(std::integral_constant<std::size_t, index>, const Json& member) {
    // each_field cannot stop halfway, so later fields are skipped here and the first failure stays
    // the one reported.
    if (failure) return;
    const auto& f = std::get<index>(kFields);
    using Member = typename std::remove_cvref_t<decltype(f)>::type;
    auto decoded = read_value<Member>(document, member);
    if (!decoded) {
      failure = decoded.error();
      return;
    }
    out.*(f.member) = std::move(*decoded);
  };
  // Calls `visit` once per field, in field order, with the index as a type, because std::get needs
  // it at compile time. Artifact has three fields, so it gets 0, 1 and 2.
  auto each_field = [&](auto&& visit) {
    [&]<std::size_t... index>(std::index_sequence<index...>) {
      (visit(std::integral_constant<std::size_t, index>{}), ...);
    }
    (std::make_index_sequence<count>{});
  };

  // The array form needs a value for every field, optional ones included: ["a", "b", 5] fills
  // file, sha256 and size of an Artifact, while two elements are refused.
  if (value.is_array()) {
    if (value.size() < count) {
      return located(document, value,
                     core::Error(fmt::format("invalid length {}, expected {} with {} elements", value.size(),
                                             T::record_name, count)));
    }
    if (value.size() > count) {
      return located(document, value,
                     core::Error(fmt::format("invalid length {}, expected fewer elements in array", value.size())));
    }
    each_field([&](auto index) { read_field(index, value[index.value]); });
    if (failure) return std::unexpected(*failure);
    return out;
  }
  if (!value.is_object()) return located(document, value, core::invalid_type(value, T::record_name));
  // Members in the order they stand, so that the first fault in the text is the one reported.
  std::array<bool, count> seen{};
  for (auto member = value.begin(); member != value.end() && !failure; ++member) {
    each_field([&](auto index) {
      // A key that equals no field name matches at no index and is passed over.
      if (std::get<index.value>(kFields).key != member.key()) return;
      read_field(index, member.value());
      seen[index.value] = true;
    });
  }
  if (failure) return std::unexpected(*failure);
  std::optional<std::string_view> missing;
  each_field([&](auto index) {
    const auto& f = std::get<index.value>(kFields);
    using Member = typename std::remove_cvref_t<decltype(f)>::type;
    // Only the first absent field in field order is named: without version and date the error
    // speaks of version. An absent optional field is no fault and stays empty.
    if (!missing && !seen[index.value] && !core::is_optional<Member>::value) missing = f.key;
  });
  if (missing) return located(document, value, core::Error(fmt::format("missing field `{}`", *missing)));
  return out;
}

template <class T>
core::Expected<T> read_value(const Document& document, const Json& value) {
  if constexpr (core::Record<T>) {
    return read_record<T>(document, value);
  } else if constexpr (core::is_optional<T>::value) {
    // An explicit null gives the same empty optional as an absent key.
    if (value.is_null()) return T();
    auto inner = read_value<typename T::value_type>(document, value);
    if (!inner) return std::unexpected(inner.error());
    return T(std::move(*inner));
  } else if constexpr (is_string_map<T>::value) {
    if (!value.is_object()) return located(document, value, core::invalid_type(value, "a map"));
    T out;
    for (auto member = value.begin(); member != value.end(); ++member) {
      auto inner = read_value<typename T::mapped_type>(document, member.value());
      // This fault already carries its position, so it is not located a second time.
      if (!inner) return std::unexpected(inner.error());
      out.emplace(member.key(), std::move(*inner));
    }
    return out;
  } else {
    auto decoded = core::decode_as<T>(value);
    if (!decoded) return located(document, value, decoded.error());
    return decoded;
  }
}

template <core::Record T>
core::Expected<T> read_document(std::string_view text) {
  // The document must stay alive until read_record returns, since faults look up their position in
  // it.
  auto document = Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_record<T>(*document, document->value());
}

}  // namespace

core::Expected<ReleaseManifest> read_release_manifest(std::string_view text) {
  return read_document<ReleaseManifest>(text);
}

core::Expected<UpdateStatus> read_update_status(std::string_view text) { return read_document<UpdateStatus>(text); }

std::string to_text(const UpdateStatus& status) { return core::to_compact(core::to_json(status)); }

}  // namespace update
