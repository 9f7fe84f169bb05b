#include "update/records.hpp"

#include <fmt/format.h>

#include <array>
#include <type_traits>

namespace update {
namespace {

using core::Json;
using Document = core::JsonDocument;

// One key of a record: how it is read from its value and written back.
template <class R>
struct Field {
  std::string_view key;
  bool required;
  core::Expected<void> (*read)(const Document&, const Json&, R&);
  Json (*write)(const R&);
};

template <class T>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

std::unexpected<core::Error> located(const Document& document, const Json& value, const core::Error& error) {
  return std::unexpected(core::Error(error.message + document.at(value)));
}

template <class T>
core::Expected<T> located_value(const Document& document, const Json& value, core::Expected<T> decoded) {
  if (!decoded) return located(document, value, decoded.error());
  return decoded;
}

core::Expected<std::string> decode(const Document& document, const Json& value, std::string*) {
  return located_value(document, value, core::decode_string(value));
}
core::Expected<std::uint32_t> decode(const Document& document, const Json& value, std::uint32_t*) {
  return located_value(document, value, core::decode_u32(value));
}
core::Expected<std::uint64_t> decode(const Document& document, const Json& value, std::uint64_t*) {
  return located_value(document, value, core::decode_u64(value));
}
core::Expected<bool> decode(const Document& document, const Json& value, bool*) {
  return located_value(document, value, core::decode_bool(value));
}
core::Expected<std::optional<std::string>> decode(const Document& document, const Json& value,
                                                  std::optional<std::string>*) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = decode(document, value, static_cast<std::string*>(nullptr));
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}
core::Expected<std::map<std::string, Artifact>> decode(const Document& document, const Json& value,
                                                       std::map<std::string, Artifact>*);

Json encode(const std::string& value) { return value; }
Json encode(std::uint32_t value) { return value; }
Json encode(std::uint64_t value) { return value; }
Json encode(bool value) { return value; }
Json encode(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json encode(const std::map<std::string, Artifact>& artifacts);

template <auto Member>
constexpr auto field(std::string_view key) {
  using R = typename MemberOf<decltype(Member)>::Record;
  using T = typename MemberOf<decltype(Member)>::Type;
  return Field<R>{
      key,
      !kIsOptional<T>,
      [](const Document& document, const Json& value, R& out) -> core::Expected<void> {
        auto decoded = decode(document, value, static_cast<T*>(nullptr));
        if (!decoded) return std::unexpected(decoded.error());
        out.*Member = std::move(*decoded);
        return {};
      },
      [](const R& record) { return encode(record.*Member); },
  };
}

// The keys of each record in their written order.
constexpr std::array kArtifactFields{
    field<&Artifact::file>("file"),
    field<&Artifact::sha256>("sha256"),
    field<&Artifact::size>("size"),
};

constexpr std::array kManifestFields{
    field<&ReleaseManifest::schema>("schema"),       field<&ReleaseManifest::version>("version"),
    field<&ReleaseManifest::date>("date"),           field<&ReleaseManifest::notes>("notes"),
    field<&ReleaseManifest::artifacts>("artifacts"),
};

constexpr std::array kStatusFields{
    field<&UpdateStatus::state>("state"),
    field<&UpdateStatus::current_version>("currentVersion"),
    field<&UpdateStatus::available_version>("availableVersion"),
    field<&UpdateStatus::file_name>("fileName"),
    field<&UpdateStatus::size>("size"),
    field<&UpdateStatus::sha256>("sha256"),
    field<&UpdateStatus::notes>("notes"),
    field<&UpdateStatus::date>("date"),
    field<&UpdateStatus::path>("path"),
    field<&UpdateStatus::message>("message"),
    field<&UpdateStatus::feed_url>("feedUrl"),
    field<&UpdateStatus::is_signed>("signed"),
    field<&UpdateStatus::artifact_key>("artifactKey"),
};

template <class R, std::size_t N>
core::Expected<R> read_record(const Document& document, const Json& value, const std::array<Field<R>, N>& fields,
                              std::string_view name) {
  R out;
  if (value.is_array()) {
    if (value.size() < N) {
      return located(
          document, value,
          core::Error(fmt::format("invalid length {}, expected {} with {} elements", value.size(), name, N)));
    }
    if (value.size() > N) {
      return located(document, value,
                     core::Error(fmt::format("invalid length {}, expected fewer elements in array", value.size())));
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (auto read = fields[i].read(document, value[i], out); !read) return std::unexpected(read.error());
    }
    return out;
  }
  if (!value.is_object()) return located(document, value, core::invalid_type(value, name));
  // Members in the order they stand, so that the first fault in the text is the one reported.
  std::array<bool, N> seen{};
  for (auto member = value.begin(); member != value.end(); ++member) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != member.key()) continue;
      if (auto read = fields[i].read(document, member.value(), out); !read) return std::unexpected(read.error());
      seen[i] = true;
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].required) {
      return located(document, value, core::Error(fmt::format("missing field `{}`", fields[i].key)));
    }
  }
  return out;
}

core::Expected<std::map<std::string, Artifact>> decode(const Document& document, const Json& value,
                                                       std::map<std::string, Artifact>*) {
  if (!value.is_object()) return located(document, value, core::invalid_type(value, "a map"));
  std::map<std::string, Artifact> artifacts;
  for (auto member = value.begin(); member != value.end(); ++member) {
    auto artifact = read_record(document, member.value(), kArtifactFields, "struct Artifact");
    if (!artifact) return std::unexpected(artifact.error());
    artifacts.emplace(member.key(), std::move(*artifact));
  }
  return artifacts;
}

template <class R, std::size_t N>
Json write_record(const R& record, const std::array<Field<R>, N>& fields) {
  Json out = Json::object();
  for (const Field<R>& f : fields) out[std::string(f.key)] = f.write(record);
  return out;
}

Json encode(const std::map<std::string, Artifact>& artifacts) {
  Json out = Json::object();
  for (const auto& [key, artifact] : artifacts) out[key] = write_record(artifact, kArtifactFields);
  return out;
}

template <class R, std::size_t N>
core::Expected<R> read_document(std::string_view text, const std::array<Field<R>, N>& fields, std::string_view name) {
  auto document = Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_record(*document, document->value(), fields, name);
}

}  // namespace

core::Expected<ReleaseManifest> read_release_manifest(std::string_view text) {
  return read_document(text, kManifestFields, "struct ReleaseManifest");
}

core::Expected<UpdateStatus> read_update_status(std::string_view text) {
  return read_document(text, kStatusFields, "struct UpdateStatus");
}

Json to_json(const UpdateStatus& status) { return write_record(status, kStatusFields); }

Json to_json(const UpdateProgress& progress) {
  Json out = Json::object();
  out["downloaded"] = progress.downloaded;
  out["total"] = progress.total;
  out["state"] = progress.state;
  return out;
}

Json to_json(const UpdateCheckResult& result) {
  Json out = Json::object();
  out["status"] = to_json(result.status);
  out["downloadReady"] = result.download_ready;
  return out;
}

std::string to_text(const UpdateStatus& status) { return core::to_compact(to_json(status)); }

}  // namespace update
