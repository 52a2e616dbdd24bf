/*
 * Downloads remote pictures into a folder of files named by address and hands a stored one back as
 * a data URL text. A pass makes the folder, keeps a limited number of download tasks running and
 * collects one outcome per task through a channel. Each task looks for a usable file first, then
 * checks the address, fetches it, inspects the bytes, writes a temporary file and renames it over
 * the target. The reader starts no download: it looks up the file by the same address text and
 * applies the same whole-image test as the download task, so both agree on what counts as cached.
 */
#include "services/orlendel_journal_service/featured_image_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <openssl/sha.h>

#include "services/api_layer/http/status_reason.hpp"
#include "services/orlendel_journal_service/whole_image.hpp"
#include "support/encoding.hpp"
#include "support/file_descriptor.hpp"
#include "support/file_writes.hpp"
#include "support/private_files.hpp"
#include "support/random.hpp"

namespace fellgrove::journal {
namespace {

// One finished download of a pass: none, or its failure text.
using ImageTaskSet = asio::experimental::concurrent_channel<void(asio::error_code, std::optional<std::string>)>;

// The 32 raw digest bytes become 64 hex characters, so the result can serve as a file name
// whatever characters the address holds.
std::string address_digest(std::string_view address) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(address.data()), address.size(), digest);
  return encoding::hex_encode(std::span<const std::uint8_t>(digest, sizeof digest));
}

// The length test must come first: substr throws when the offset lies past the end. Four
// characters expected at offset 8 need at least 12 bytes, and shorter input simply gives false.
bool bytes_at(std::string_view bytes, std::size_t offset, std::string_view expected) {
  return bytes.size() >= offset + expected.size() && bytes.substr(offset, expected.size()) == expected;
}

CoreError size_limit_error() { return CoreError::validation("Orlendel featured image exceeded the cache size limit"); }

std::string system_text(const std::error_code& code) { return code.message(); }

// The bytes in a new private file, on the disk before it answers: the file is renamed into the
// cache only then, so a power cut can never leave a cache file that is empty or cut short.
Status write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor fd = open_private_file(path, O_TRUNC);
  std::error_code written = fd ? write_all(fd.get(), bytes) : std::error_code(errno, std::system_category());
  if (!written) written = sync_file_data(fd.get());
  // release() hands the descriptor over before close, so the destructor cannot close the same
  // number a second time. EINTR is not counted as a failure, since the data was already synced and
  // Linux has freed the descriptor by then.
  if (!written && ::close(fd.release()) != 0 && errno != EINTR) written = std::error_code(errno, std::system_category());
  if (written) {
    return fail(CoreError::storage(
        fmt::format("Unable to write Orlendel featured image cache '{}': {}", path.string(), written.message())));
  }
  return {};
}

// The type of bytes that are one whole image of a recognised format, else none.
std::optional<std::string_view> whole_image_type(std::string_view bytes) {
  auto type = sniff_image_type(bytes);
  if (type && !is_whole_image(*type, bytes)) return std::nullopt;
  return type;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. An empty file gives an empty text, not none.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A cache file that holds a whole image. Anything else there (a file a power cut left empty or
// cut short, say) counts as no file: it is fetched again and replaced.
bool holds_whole_image(const std::filesystem::path& path) {
  // With the error code overload a missing or unreachable path gives false instead of throwing.
  std::error_code status_error;
  if (!std::filesystem::is_regular_file(path, status_error)) return false;
  const auto bytes = read_whole_file(path);
  return bytes && whole_image_type(*bytes);
}

// Starts one download into the set; its outcome arrives there when it ends.
void spawn_featured_image_cache(const std::shared_ptr<ImageTaskSet>& set, const asio::any_io_executor& executor,
                                const http::HttpClient& client, const std::filesystem::path& cache_dir,
                                const std::string& address, const std::string& partner_domain) {
  // The coroutine takes its parameters by value, so its frame keeps its own copies and the
  // references passed in here need not outlive this call. The handler holds the set by shared
  // pointer, which keeps the channel alive until the last download has reported.
  asio::co_spawn(executor, download_featured_image(client, cache_dir, address, partner_domain),
                 [set](std::exception_ptr failure, Status outcome) {
                   std::optional<std::string> text;
                   // The exception must be looked at first: when one is thrown, the outcome is
                   // only a default Status, which reads as success. Something thrown that is not a
                   // std::exception keeps the text "unknown failure".
                   if (failure) {
                     std::string why = "unknown failure";
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& e) {
                       why = e.what();
                     } catch (...) {
                     }
                     text = fmt::format("Orlendel featured image cache task failed: {}", why);
                   } else if (!outcome) {
                     text = fmt_core_error(outcome.error());
                   }
                   // The channel has room for one message per address and each task sends once, so
                   // it cannot be full here. The send matters even on success, where the text is
                   // none, because the pass counts arrivals to know when it is done.
                   set->try_send(asio::error_code(), std::move(text));
                 });
}

}  // namespace

std::filesystem::path featured_image_cache_dir(const std::filesystem::path& product_dir) {
  return product_dir / "cache" / "orlendel/journal_featured_images";
}

std::filesystem::path featured_image_cache_dir(const StorageState& storage) {
  return featured_image_cache_dir(storage.product_dir());
}

// The address text is hashed as given, not in its parsed form. Two spellings of one URL therefore
// get two files, and a reader must pass exactly the text that was used for the download.
std::filesystem::path featured_image_file_name(const std::filesystem::path& cache_dir, std::string_view address) {
  return cache_dir / (address_digest(address) + ".image");
}

Status check_featured_image_url(const url::Url& address, std::string_view partner_domain) {
  const std::string host = address.hostname();
  const bool partner_host = address.host_kind() == url::HostKind::Domain &&
                            (host == partner_domain || host == "www." + std::string(partner_domain));
  if (address.scheme() == "https" && partner_host) return {};
  return fail(CoreError::validation(fmt::format("WordPress featured image URL must use HTTPS on {}", partner_domain)));
}

Result<url::Url> validate_featured_image_url(std::string_view address, std::string_view partner_domain) {
  auto parsed = url::Url::parse(address);
  if (!parsed) {
    std::string_view reason = parsed.error().message;
    // The prefix is 13 characters long and is dropped so that the message does not say twice that
    // the URL is invalid. The view points into the error held by parsed, which lives until the
    // return.
    if (reason.starts_with("Invalid URL: ")) reason.remove_prefix(13);
    return fail(CoreError::validation(fmt::format("WordPress featured image URL was invalid: {}", reason)));
  }
  if (auto checked = check_featured_image_url(*parsed, partner_domain); !checked) return fail(checked.error());
  return std::move(*parsed);
}

// Looks only at the leading signature, so a match does not show that the image is complete;
// whole_image_type adds that test. The returned views point at string literals and stay valid
// after the bytes are gone.
std::optional<std::string_view> sniff_image_type(std::string_view bytes) {
  if (bytes.size() < 3) return std::nullopt;
  // The signatures become views by their terminating zero, so one that contained a zero byte would
  // be cut short there.
  if (bytes_at(bytes, 0, "\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes_at(bytes, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (bytes_at(bytes, 0, "GIF87a") || bytes_at(bytes, 0, "GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF length, which differs from file to file and is skipped. In the AVIF
  // test below, the first four bytes are likewise a box size.
  if (bytes.size() >= 12 && bytes_at(bytes, 0, "RIFF") && bytes_at(bytes, 8, "WEBP")) return "image/webp";
  if (bytes.size() >= 12 && bytes_at(bytes, 4, "ftyp") && (bytes_at(bytes, 8, "avif") || bytes_at(bytes, 8, "avis"))) {
    return "image/avif";
  }
  return std::nullopt;
}

std::optional<std::string_view> sniff_image_type(std::span<const std::uint8_t> bytes) {
  return sniff_image_type(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The parameters are values because the body runs only once awaited, possibly after the caller's
// own variables are gone. The folder is not made here; cache_featured_images does that before it
// starts a download.
asio::awaitable<Status> download_featured_image(http::HttpClient client, std::filesystem::path cache_dir,
                                                std::string address, std::string partner_domain) {
  const std::filesystem::path target = featured_image_file_name(cache_dir, address);
  if (holds_whole_image(target)) co_return Status{};

  // Runs only after the cache lookup, so an address whose file is already whole succeeds without
  // being parsed or checked.
  auto parsed = validate_featured_image_url(address, partner_domain);
  if (!parsed) co_return fail(parsed.error());

  http::Request request(http::Method::Get, parsed->href());
  // The redirect check captures its own copy of the domain, as it is moved into the client's
  // options and runs while the request is under way. The size limit goes along so that the client
  // can report an oversized body through body_limit_exceeded.
  http::SendOptions options{
      http::RedirectPolicy::checked([partner_domain](const url::Url& next) {
        return check_featured_image_url(next, partner_domain);
      }),
      kMaxFeaturedImageBytes};
  auto sent = co_await client.async_send(std::move(request), std::move(options), asio::use_awaitable);
  if (!sent) {
    // A refused redirect hop keeps the check's own Validation error.
    if (sent.error().kind == ErrorKind::Validation) co_return fail(sent.error());
    co_return fail(CoreError::internal(fmt::format("Featured image download failed: {}", sent.error().message)));
  }
  http::Response& response = *sent;
  // The address that finally answered is checked as well, before its status or body is used.
  if (auto final_check = check_featured_image_url(response.url, partner_domain); !final_check) {
    co_return fail(final_check.error());
  }
  if (response.status < 200 || response.status > 299) {
    co_return fail(CoreError::internal(
        fmt::format("Featured image download returned HTTP {}", http::status_line_text(response.status))));
  }
  // Tested before body_error, so an oversized body is reported as a Validation error about the
  // limit and not as a failed download. A body of exactly 12,582,912 bytes still passes the size
  // test below.
  if (response.body_limit_exceeded) co_return fail(size_limit_error());
  if (response.body_error) {
    co_return fail(CoreError::internal(fmt::format("Featured image download failed: {}", *response.body_error)));
  }
  if (response.body.size() > kMaxFeaturedImageBytes) co_return fail(size_limit_error());
  if (!whole_image_type(response.body)) {
    co_return fail(CoreError::validation("Orlendel featured image used an unsupported image format"));
  }

  auto nonce = random::new_uuid_v4();
  if (!nonce) co_return fail(nonce.error());
  std::filesystem::path temporary = target;
  // Turns "<digest>.image" into "<digest>.<uuid>.tmp". The file stays in the target's folder, so
  // the rename does not cross file systems and replaces the target in one step.
  temporary.replace_extension(*nonce + ".tmp");
  if (auto written = write_whole_file(temporary, response.body); !written) {
    // The removal has its own error code, so a failed clean-up neither throws nor hides the write
    // error that is returned.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    co_return written;
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  } else {
    // The rename itself reaches the disk only with the folder's entries.
    renamed = sync_folder(cache_dir);
  }
  // Holds the error of either the rename or the folder sync, and both are reported with the same
  // text. After a failed rename the target is still what it was before.
  if (renamed) {
    co_return fail(CoreError::storage(fmt::format("Unable to finalize Orlendel featured image cache '{}': {}",
                                                  target.string(), system_text(renamed))));
  }
  co_return Status{};
}

asio::awaitable<std::vector<std::string>> cache_featured_images(const StorageState& storage, http::HttpClient client,
                                                                std::vector<std::string> addresses,
                                                                std::string partner_domain) {
  std::vector<std::string> failures;
  if (addresses.empty()) co_return failures;
  const std::filesystem::path cache_dir = featured_image_cache_dir(storage);
  // Without the folder no download could be stored, so the pass ends with this single text instead
  // of one failure per address.
  if (const std::error_code created = make_private_folders(cache_dir, storage.product_dir().parent_path())) {
    failures.push_back(fmt::format("Unable to create Orlendel featured image cache '{}': {}", cache_dir.string(),
                                   system_text(created)));
    co_return failures;
  }

  const auto executor = co_await asio::this_coro::executor;
  // The capacity equals the number of addresses, which is what lets the completion handlers use
  // try_send without waiting.
  auto set = std::make_shared<ImageTaskSet>(executor, addresses.size());
  std::size_t next = 0;
  std::size_t running = 0;
  // Fills the first window. With 8 addresses it starts 0 to 5, leaving next and running at 6; the
  // first two arrivals below then start 6 and 7, and the remaining arrivals count running down to
  // 0.
  for (; next < addresses.size() && running < kFeaturedImageDownloadsAtOnce; ++next, ++running) {
    spawn_featured_image_cache(set, executor, client, cache_dir, addresses[next], partner_domain);
  }
  while (running > 0) {
    auto [error, failure] = co_await set->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (error) break;  // the set was closed: nothing more can arrive
    --running;
    if (failure) failures.push_back(std::move(*failure));
    // Each arrival frees one place, which the next waiting address takes, so running never exceeds
    // the limit. A failed download frees its place just as a successful one does.
    if (next < addresses.size()) {
      spawn_featured_image_cache(set, executor, client, cache_dir, addresses[next++], partner_domain);
      ++running;
    }
  }
  co_return failures;
}

Result<std::string> read_cached_featured_image(const StorageState& storage, std::string_view address) {
  if (address.empty()) return std::string();
  const std::filesystem::path path = featured_image_file_name(featured_image_cache_dir(storage), address);
  std::error_code status_error;
  const auto status = std::filesystem::status(path, status_error);
  // Tested before status_error, because a missing file may set the error code too and must give
  // the empty text, not a failure.
  if (status.type() == std::filesystem::file_type::not_found) return std::string();
  auto read_failure = [&](std::string why) {
    return fail(CoreError::storage(
        fmt::format("Unable to read Orlendel featured image cache '{}': {}", path.string(), why)));
  };
  if (status_error) return read_failure(system_text(status_error));
  // Named explicitly because on Linux a directory can be opened for reading, so the open alone
  // would not reveal it.
  if (status.type() == std::filesystem::file_type::directory) return read_failure(system_text(std::make_error_code(std::errc::is_a_directory)));
  // Cleared so that a value left by an earlier call is not reported as the reason. If the failed
  // read sets none, EIO stands in.
  errno = 0;
  const auto bytes = read_whole_file(path);
  if (!bytes) return read_failure(std::strerror(errno != 0 ? errno : EIO));
  // Not a whole image: as if none were cached; the next refresh fetches it again.
  const auto type = whole_image_type(*bytes);
  if (!type) return std::string();
  // Base64 turns every 3 bytes into 4 characters, so an image at the 12,582,912 byte limit gives
  // 16,777,216 characters after the prefix.
  return fmt::format("data:{};base64,{}", *type, encoding::base64_encode(std::string_view(*bytes)));
}

}  // namespace fellgrove::journal
