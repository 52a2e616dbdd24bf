#pragma once
// The journal's featured-image cache: one file per image address in
// "<product folder>/cache/orlendel/journal_featured_images", named by the SHA-256 of the address
// text and ".image", holding one JPEG, PNG, GIF, WebP or AVIF image of at most 12 MiB exactly as
// received. Only https addresses on the partner site's domain (or "www." and it) are fetched,
// and every redirect hop is checked the same way before it is followed. A file appears whole: a
// temporary file is written and synced to the disk, renamed into place, and the folder synced
// after the rename, so a power cut leaves either no file or the whole image. A cached file that
// does not hold one whole image (a cut left by an older program, say) counts as absent: the next
// download fetches it again and replaces it, and reading it finds no image.
//
// A cache pass downloads at most six images at once, each as a task of its own on the executor
// of the calling coroutine (the command runtime), and ends when all have ended; every failed
// download is one failure text and never stops the others. Downloads share only the HTTP client
// and the folder; no lock is taken. Two passes may fetch one address at once: each writes its
// own temporary file and the last rename wins.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "services/api_layer/http/http_client.hpp"
#include "support/url/url.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::journal {

inline constexpr std::size_t kMaxFeaturedImageBytes = 12'582'912;
inline constexpr std::size_t kFeaturedImageDownloadsAtOnce = 6;

std::filesystem::path featured_image_cache_dir(const StorageState& storage);
std::filesystem::path featured_image_cache_dir(const std::filesystem::path& product_dir);
std::filesystem::path featured_image_file_name(const std::filesystem::path& cache_dir, std::string_view address);

// Parses the address (WHATWG) and checks it against the partner domain.
Result<url::Url> validate_featured_image_url(std::string_view address, std::string_view partner_domain);
Status check_featured_image_url(const url::Url& address, std::string_view partner_domain);

// "image/jpeg", "image/png", "image/gif", "image/webp" or "image/avif", or none.
std::optional<std::string_view> sniff_image_type(std::span<const std::uint8_t> bytes);
std::optional<std::string_view> sniff_image_type(std::string_view bytes);

// Caches one image (success without a request when its file already holds a whole image).
asio::awaitable<Status> download_featured_image(http::HttpClient client, std::filesystem::path cache_dir,
                                                std::string address, std::string partner_domain);

// The failure texts of one pass over distinct addresses, in the order their downloads ended.
asio::awaitable<std::vector<std::string>> cache_featured_images(const StorageState& storage, http::HttpClient client,
                                                                std::vector<std::string> addresses,
                                                                std::string partner_domain);

// The cached image as "data:<type>;base64,...", the empty text when none (or no whole image) is
// cached.
Result<std::string> read_cached_featured_image(const StorageState& storage, std::string_view address);

}  // namespace fellgrove::journal
