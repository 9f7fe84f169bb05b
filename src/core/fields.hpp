#pragma once

// One field table per record: the member names as the page and the stored files spell them, read
// by both the JSON writer and the decoder, so a name is never typed twice.
//
//   struct Point {
//     double x = 0;
//     std::optional<double> y;
//     static constexpr auto fields() { return std::tuple{core::field("x", &Point::x), core::field("y", &Point::y)}; }
//   };
//
// to_json writes every member in table order (an absent optional as null); decode_record reads
// an object, an absent or null optional member meaning none, and fails on the first bad member.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.hpp"

namespace core {

template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  using type = Member;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

template <class T>
concept Record = requires {
  T::fields();
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// Writing.

inline Json encode_value(const Json& value) { return value; }
inline Json encode_value(const std::string& value) { return value; }
inline Json encode_value(bool value) { return value; }
inline Json encode_value(double value) { return value; }
template <std::integral T>
requires(!std::same_as<T, bool>) Json encode_value(T value) { return value; }
// An enumeration travels as its name: `to_string(value)` beside the enumeration.
template <class E>
requires std::is_enum_v<E> Json encode_value(E value) { return std::string(to_string(value)); }
template <class T>
Json encode_value(const std::optional<T>& value);
template <class T>
Json encode_value(const std::map<std::string, T>& values);
template <class T>
Json encode_value(const std::vector<T>& values);
template <Record T>
Json encode_value(const T& record);

template <Record T>
Json to_json(const T& record) {
  Json out = Json::object();
  std::apply([&](const auto&... f) { ((out[std::string(f.key)] = encode_value(record.*(f.member))), ...); },
             T::fields());
  return out;
}

template <class T>
Json encode_value(const std::optional<T>& value) {
  return value ? encode_value(*value) : Json(nullptr);
}

template <Record T>
Json to_json(const std::optional<T>& value) {
  return value ? to_json(*value) : Json(nullptr);
}

template <Record T>
Json to_json(const std::vector<T>& values) {
  return encode_value(values);
}

template <class T>
Json encode_value(const std::vector<T>& values) {
  Json array = Json::array();
  for (const T& value : values) array.push_back(encode_value(value));
  return array;
}

template <class T>
Json encode_value(const std::map<std::string, T>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key] = encode_value(value);
  return object;
}

template <Record T>
Json encode_value(const T& record) {
  return to_json(record);
}

// Reading. Exact types, as the decoders of core/json.hpp read them.

template <class T>
Expected<T> decode_as(const Json& value);

template <Record T>
Expected<T> decode_record(const Json& value);

template <class T>
Expected<T> decode_as(const Json& value) {
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decode_string(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return decode_bool(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return decode_f64(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return decode_u64(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return decode_u32(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return decode_i64(value);
  } else if constexpr (is_optional<T>::value) {
    using Inner = typename T::value_type;
    if (value.is_null()) return T();
    auto inner = decode_as<Inner>(value);
    if (!inner) return std::unexpected(inner.error());
    return T(std::move(*inner));
  } else if constexpr (is_vector<T>::value) {
    using Inner = typename T::value_type;
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    T out;
    out.reserve(value.size());
    for (const Json& element : value) {
      auto inner = decode_as<Inner>(element);
      if (!inner) return std::unexpected(inner.error());
      out.push_back(std::move(*inner));
    }
    return out;
  } else if constexpr (Record<T>) {
    return decode_record<T>(value);
  } else {
    static_assert(sizeof(T) == 0, "no decoder for this member type");
  }
}

// A record's name in type errors: `static constexpr std::string_view record_name = "struct X";`
// when the record declares one, else "a map".
template <class T>
constexpr std::string_view record_name() {
  if constexpr (requires { T::record_name; }) {
    return T::record_name;
  } else {
    return "a map";
  }
}

// Decodes the members of one field table with `read(key, decoder-type tag)`; the first failure is
// the result. Shared by decode_record and the command arguments.
template <class T, class Read>
Expected<T> read_fields(Read&& read) {
  T out{};
  std::optional<Error> failure;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (failure) return;
              using Member = typename std::remove_cvref_t<decltype(f)>::type;
              Expected<Member> value = read(f.key, std::type_identity<Member>{});
              if (!value) {
                failure = value.error();
                return;
              }
              out.*(f.member) = std::move(*value);
            }(),
            ...);
      },
      T::fields());
  if (failure) return std::unexpected(*failure);
  return out;
}

template <Record T>
Expected<T> decode_record(const Json& value) {
  auto reader = FieldReader::open(value, record_name<T>());
  if (!reader) return std::unexpected(reader.error());
  return read_fields<T>([&]<class Member>(std::string_view key, std::type_identity<Member>) -> Expected<Member> {
    if constexpr (is_optional<Member>::value) {
      const Json* member = reader->find(key);
      if (!member) return Member();
      return decode_as<Member>(*member);
    } else {
      return reader->required(key, decode_as<Member>);
    }
  });
}

}  // namespace core
