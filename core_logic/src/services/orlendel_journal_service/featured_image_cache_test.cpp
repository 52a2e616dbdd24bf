/*
 * Runs the featured image cache against a local HTTPS test site: one download at a time, a whole
 * pass over several addresses, and the reading back of a cached image as inline data. The fixture
 * holds the site, a temporary product folder and the storage state built on that folder. A typical
 * test scripts the site's answer, runs the download to its end, then looks at the files in the
 * cache and at the requests the site recorded. Tests that expect a single download to write a file
 * create the cache folder first, whereas a pass creates it. The last tests use no network: they
 * check how a format is recognised from the first bytes and how a cut-off image is told from a
 * whole one.
 */
#include "services/orlendel_journal_service/featured_image_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "services/orlendel_journal_service/whole_image.hpp"
#include "services/orlendel_wordpress_service/tests/partner_test_site.hpp"
#include "support/disk_sync_recorder.hpp"
#include "support/encoding.hpp"
#include "support/file_modes.hpp"
#include "support/sample_images.hpp"
#include "support/small_file_system.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove::journal {
namespace {

using fellgrove::testing::LoopbackHttpServer;
using fellgrove::testing::TempFolder;
using wordpress::testing::PartnerTestSite;
using wordpress::testing::RecordedRequest;
using wordpress::testing::run_to_end;
using wordpress::testing::ScriptedResponse;
using namespace std::chrono_literals;

// The start of a PNG and nothing after it: enough for the format to be recognised, but not a whole
// image.
const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);
const std::string kPng = fellgrove::testing::whole_png();

// The form in which a cached PNG is read back: all the file's bytes in base64, including those
// behind the end of the image.
std::string inline_png(const std::string& bytes) { return "data:image/png;base64," + encoding::base64_encode(bytes); }

// The reply claims image/png whatever its bytes are, so a refusal of the format in these tests
// follows from the bytes and not from the header.
ScriptedResponse image(std::string bytes, int status = 200) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(bytes);
  response.headers = {{"Content-Type", "image/png"}};
  return response;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected bytes
// fails for a missing file as well.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FeaturedImageCacheTest : public ::testing::Test {
 protected:
  // Uses "localhost" as the partner domain, because that is the host name under which the test
  // site is reached.
  Status download(const std::string& address) {
    return run_to_end(download_featured_image(site_.http(), cache_dir(), address, "localhost"));
  }
  // Gives back the texts of the failed downloads; an empty list means that no address failed.
  std::vector<std::string> pass(std::vector<std::string> addresses) {
    return run_to_end(cache_featured_images(storage_, site_.http(), std::move(addresses), "localhost"));
  }
  // The inline image read back, or the read's error text.
  std::string read_back(const std::string& address) const {
    // An absent image is a successful read of an empty string, so an error text returned here
    // stands out in a comparison with "".
    auto read = read_cached_featured_image(storage_, address);
    return read ? *read : fmt_core_error(read.error());
  }
  std::filesystem::path cache_dir() const { return featured_image_cache_dir(storage_); }
  // Counts every entry of the folder, so a temporary file left behind raises the number. The
  // folder is checked first because the iterator throws when it does not exist.
  std::size_t files_in_cache() const {
    std::error_code ec;
    if (!std::filesystem::is_directory(cache_dir(), ec)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(cache_dir()), {}));
  }

  PartnerTestSite site_;
  TempFolder product_;
  // Members are initialised in the order of their declaration, so product_ must stay above
  // storage_, which takes its path.
  StorageState storage_{product_.path(), std::nullopt, std::nullopt, StoreTypes{}};
};

TEST_F(FeaturedImageCacheTest, NamesFilesByTheDigestOfTheAddressText) {
  EXPECT_EQ(cache_dir(), product_.path() / "cache" / "orlendel/journal_featured_images");
  // The expected name is the well-known SHA-256 digest of "abc" in lower-case hex. It fixes the
  // input of the hash too: the address text alone, without the folder.
  EXPECT_EQ(featured_image_file_name("/c", "abc").string(),
            "/c/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.image");
}

TEST_F(FeaturedImageCacheTest, ADownloadIsCheckedWrittenWholeAndNeverFetchedAgain) {
  // The bytes behind the end of the PNG do not make the image unusable, and they must be stored
  // and read back as they were received.
  site_.answer([](const RecordedRequest&) { return image(kPng + "after the end"); });
  const std::string address = site_.url("/wp-content/a.png");
  std::filesystem::create_directories(cache_dir());
  ASSERT_TRUE(download(address).has_value());
  EXPECT_EQ(read_file(featured_image_file_name(cache_dir(), address)), kPng + "after the end");
  EXPECT_EQ(files_in_cache(), 1u);  // no temporary file left behind
  // The second download finds a whole image under the address's name and succeeds from it, which
  // is why the site still counts one request.
  ASSERT_TRUE(download(address).has_value());
  EXPECT_EQ(site_.requests().size(), 1u);
  auto inline_image = read_cached_featured_image(storage_, address);
  EXPECT_EQ(*inline_image, inline_png(kPng + "after the end"));
}

// Both halves of the order matter after a power cut. If the rename came before the sync of the
// bytes, the final name could stand on a file with missing content; if the folder were not synced
// afterwards, the finished name itself could be lost.
TEST_F(FeaturedImageCacheTest, AnImageReachesTheDiskBeforeItsNameAndItsNameBeforeTheDownloadEnds) {
  site_.answer([](const RecordedRequest&) { return image(kPng); });
  const std::string address = site_.url("/wp-content/a.png");
  std::filesystem::create_directories(cache_dir());
  // Made after the folder and before the download, so that the recorder is in place for the syncs
  // and the rename the download causes.
  fellgrove::testing::DiskSyncRecorder disk;
  ASSERT_TRUE(download(address).has_value());
  const std::vector<std::string> events = disk.events();
  const std::string target = featured_image_file_name(cache_dir(), address).string();
  const auto renamed = std::find_if(events.begin(), events.end(), [&](const std::string& event) {
    return event.starts_with("rename ") && event.ends_with(" -> " + target);
  });
  ASSERT_NE(renamed, events.end()) << ::testing::PrintToString(events);
  // Cuts the temporary path out of "rename <temporary> -> <target>": 7 characters for "rename "
  // and 4 for " -> ". For "rename /c/x.tmp -> /c/y.image", 29 characters long, this leaves 29 - 7
  // - 10 - 4 = 8, the length of "/c/x.tmp".
  const std::filesystem::path temporary = renamed->substr(7, renamed->size() - 7 - target.size() - 4);
  // The expected sync events name the resolved path, while the rename event is matched with the
  // path as cache_dir() gives it, so the folder is resolved here in case the temporary folder is
  // reached through a symbolic link.
  const std::filesystem::path folder = std::filesystem::canonical(cache_dir());
  // The search ends just before the rename and returns `renamed` when nothing is found, so a sync
  // that comes only after the rename does not count.
  EXPECT_NE(std::find(events.begin(), renamed, "sync " + (folder / temporary.filename()).string()), renamed)
      << "the image's bytes are synced before its rename: " << ::testing::PrintToString(events);
  // The search starts at the rename, so an earlier sync of the folder cannot satisfy it.
  EXPECT_NE(std::find(renamed, events.end(), "sync " + folder.string()), events.end())
      << "the folder is synced after the rename: " << ::testing::PrintToString(events);
}

// Damage is not reported as an error. The read gives an empty string, as for an image that was
// never fetched, and the next pass downloads the image and replaces the file.
TEST_F(FeaturedImageCacheTest, ACachedFileThatIsNoWholeImageCountsAsAbsentAndIsFetchedAgain) {
  // What a power cut after the rename left of an image written without a sync.
  const std::pair<std::string, std::string> damaged[] = {
      {"empty", ""},
      {"half an image", kPng.substr(0, kPng.size() / 2)},
      {"all but the last byte", kPng.substr(0, kPng.size() - 1)},
      {"a signature alone", kPngSignature},
      {"no image", "not an image"},
  };
  site_.answer([](const RecordedRequest&) { return image(kPng); });
  std::filesystem::create_directories(cache_dir());
  // Serves as the number in each case's address and as the expected count of requests. Every case
  // has an address of its own, and the increment below demands exactly one new request for it.
  std::size_t requests = 0;
  for (const auto& [what, bytes] : damaged) {
    const std::string address = site_.url("/wp-content/" + std::to_string(requests) + ".png");
    const auto file = featured_image_file_name(cache_dir(), address);
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // written and the file is closed before it is read back.
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(read_back(address), "") << what;
    ASSERT_TRUE(pass({address}).empty()) << what;
    EXPECT_EQ(site_.requests().size(), ++requests) << what;
    EXPECT_EQ(read_file(file), kPng) << what;
    EXPECT_EQ(read_back(address), inline_png(kPng)) << what;
  }
}

TEST_F(FeaturedImageCacheTest, TheCacheFoldersAndImagesAreTheMembersAloneUnderAUmaskOf022) {
  // Under this umask, files and folders created with the usual modes would end up as 0644 and
  // 0755. The modes 0600 and 0700 therefore show that the cache narrows them itself.
  fellgrove::testing::ScopedUmask umask(022);
  site_.answer([](const RecordedRequest&) { return image(kPng + "data"); });
  const std::string address = site_.url("/wp-content/a.png");
  ASSERT_TRUE(pass({address}).empty());
  // Climbs from the image folder through "orlendel" to "cache" and stops before the product
  // folder, whose mode is not the cache's concern. The loop ends only because the product folder
  // is an ancestor of the cache folder.
  for (std::filesystem::path folder = cache_dir(); folder != product_.path(); folder = folder.parent_path()) {
    EXPECT_EQ(fellgrove::testing::mode_of(folder), 0700) << folder;
  }
  EXPECT_EQ(fellgrove::testing::mode_of(featured_image_file_name(cache_dir(), address)), 0600);
}

TEST_F(FeaturedImageCacheTest, OnlyHttpsOnThePartnerDomainIsFetched) {
  // The host must match as a whole: neither another subdomain nor a name that merely ends in the
  // partner domain passes, and the loopback address is refused although it is the same machine. An
  // address without a host fails earlier, while it is parsed, and so has a different text.
  const std::pair<std::string, std::string> refused[] = {
      {"http://localhost/a.png", "Validation error: WordPress featured image URL must use HTTPS on localhost"},
      {"https://cdn.localhost/a.png", "Validation error: WordPress featured image URL must use HTTPS on localhost"},
      {"https://elsewhere.example/a.png", "Validation error: WordPress featured image URL must use HTTPS on localhost"},
      {"https://127.0.0.1/a.png", "Validation error: WordPress featured image URL must use HTTPS on localhost"},
      {"https://evil-localhost/a.png", "Validation error: WordPress featured image URL must use HTTPS on localhost"},
      {"https://", "Validation error: WordPress featured image URL was invalid: host-missing"},
  };
  for (const auto& [address, text] : refused) {
    auto result = download(address);
    ASSERT_FALSE(result.has_value()) << address;
    EXPECT_EQ(fmt_core_error(result.error()), text) << address;
  }
  EXPECT_TRUE(check_featured_image_url(*url::Url::parse("https://www.localhost:1/x"), "localhost").has_value());
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(FeaturedImageCacheTest, AnUpperCaseHostIsAcceptedAndTheFileKeepsTheTextAsWritten) {
  site_.answer([](const RecordedRequest&) { return image(kPng); });
  // Takes the port from behind the last colon of the site's base address, so a base that ends in
  // ":8443" gives "8443". Only the spelling of the host differs from the addresses in the other
  // tests.
  const std::string address = "https://LOCALHOST:" + site_.base_url().substr(site_.base_url().rfind(':') + 1) + "/b.png";
  std::filesystem::create_directories(cache_dir());
  // The text after << is evaluated only when the assertion fails, and it then runs the download a
  // second time to obtain the error.
  ASSERT_TRUE(download(address).has_value()) << fmt_core_error(download(address).error());
  // The file name is a digest of the text as written, so the same address with a lower-case host
  // would belong to another file.
  EXPECT_TRUE(std::filesystem::exists(featured_image_file_name(cache_dir(), address)));
}

TEST_F(FeaturedImageCacheTest, RedirectsAreFollowedOnlyToThePartnerDomainOverHttps) {
  LoopbackHttpServer plain([](const RecordedRequest&) { return image(kPng); });
  site_.answer([&](const RecordedRequest& request) {
    // The scheme is right here and only the host is wrong, while "/to-http" below leads to the
    // plain server. Each redirect is thus refused by the same rule as a direct address.
    if (request.target == "/to-ip") return LoopbackHttpServer::redirect("https://127.0.0.1:" + std::to_string(plain.port()) + "/x");
    if (request.target == "/to-http") return LoopbackHttpServer::redirect(plain.url("/x"));
    // A relative location keeps the scheme and host of the partner site, so this redirect is
    // followed.
    if (request.target == "/to-same") return LoopbackHttpServer::redirect("/final.png", 301);
    return image(kPng);
  });
  std::filesystem::create_directories(cache_dir());
  for (const char* path : {"/to-ip", "/to-http"}) {
    auto refused = download(site_.url(path));
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_EQ(fmt_core_error(refused.error()), "Validation error: WordPress featured image URL must use HTTPS on localhost");
  }
  // The target is checked before it is contacted, so the second server sees no request at all.
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_EQ(files_in_cache(), 0u);
  ASSERT_TRUE(download(site_.url("/to-same")).has_value());
  EXPECT_EQ(files_in_cache(), 1u);
}

TEST_F(FeaturedImageCacheTest, OnAFullDiskADownloadFailsAndLeavesWhatWasCachedAsItWas) {
  // 256 KiB in a file system of 4 MiB: the image would fit at first and fails to fit only once the
  // rest has been filled.
  const std::string big = fellgrove::testing::whole_png_of_size(256 << 10);
  site_.answer([&](const RecordedRequest&) { return image(big); });
  std::vector<std::string> failures;
  const auto refused = fellgrove::testing::with_small_file_system(4 << 20, [&](const std::filesystem::path& folder) {
    const std::filesystem::path cache = featured_image_cache_dir(folder);
    std::filesystem::create_directories(cache);
    const std::string kept = site_.url("/kept.png");
    const std::string damaged = site_.url("/damaged.png");
    // Both files must be written before the file system is filled, as there would be no room for
    // them afterwards.
    std::ofstream(featured_image_file_name(cache, kept), std::ios::binary) << kPng;
    std::ofstream(featured_image_file_name(cache, damaged), std::ios::binary) << kPng.substr(0, 20);
    fellgrove::testing::fill_file_system(folder);
    // The first address already has a damaged file to replace and the second has none, so both
    // ways into a write meet the full disk.
    for (const std::string& address : {damaged, site_.url("/new.png")}) {
      const Status written = run_to_end(download_featured_image(site_.http(), cache, address, "localhost"));
      // An unexpected success is noted as "<ok>", which then fails the checks of the text below.
      failures.push_back(written ? "<ok>" : fmt_core_error(written.error()));
    }
    EXPECT_EQ(read_file(featured_image_file_name(cache, kept)), kPng);
    // The new image is written to a temporary file first, so running out of space there leaves the
    // old bytes under the final name untouched.
    EXPECT_EQ(read_file(featured_image_file_name(cache, damaged)), kPng.substr(0, 20)) << "replaced only by a whole image";
    EXPECT_FALSE(std::filesystem::exists(featured_image_file_name(cache, site_.url("/new.png"))));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(cache)) ++files;
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
  });
  // A returned reason means that the small file system was not available, so the test is skipped
  // instead of failing.
  if (refused) GTEST_SKIP() << "needs a small file system of its own (" << *refused << "); CI runs this as root";
  ASSERT_EQ(failures.size(), 2u);
  for (const std::string& text : failures) {
    EXPECT_TRUE(text.starts_with("Storage error: Unable to write Orlendel featured image cache '")) << text;
    // The system's own reason is kept, and the path in the text is that of the temporary file and
    // not of the final one.
    EXPECT_TRUE(text.ends_with(".tmp': No space left on device")) << text;
  }
}

TEST_F(FeaturedImageCacheTest, StatusSizeAndFormatRefusalsWriteNothing) {
  std::filesystem::create_directories(cache_dir());
  struct Case {
    ScriptedResponse reply;
    std::string text;
  };
  // The length header alone exceeds the limit, by one byte, while the body is a small whole PNG.
  // The refusal must therefore rest on the declared length.
  ScriptedResponse declared_too_long = image(kPng);
  declared_too_long.declared_length = kMaxFeaturedImageBytes + 1;
  declared_too_long.close_after_response = true;
  // The opposite case: no length is declared and the body is one byte over the limit, so only the
  // bytes received can reveal it.
  ScriptedResponse too_long;
  too_long.generated_body_size = kMaxFeaturedImageBytes + 1;
  too_long.omit_content_length = true;
  too_long.close_after_response = true;
  // The body sent with 404 is a good PNG, so the status alone refuses it, and 299 shows that
  // success is not limited to 200. The wrong formats miss a known start by little, such as
  // "GIF88a" or two bytes of a JPEG. The last case starts as a PNG but is cut at 40 bytes, and it
  // gets the same text as an unknown format.
  const Case cases[] = {
      {image(kPng, 404), "Internal error: Featured image download returned HTTP 404 Not Found"},
      {image(kPng, 299), "<ok>"},
      {image(kPng, 599), "Internal error: Featured image download returned HTTP 599 <unknown status code>"},
      {declared_too_long, "Validation error: Orlendel featured image exceeded the cache size limit"},
      {too_long, "Validation error: Orlendel featured image exceeded the cache size limit"},
      {image("GIF88a-------"), "Validation error: Orlendel featured image used an unsupported image format"},
      {image("\xFF\xD8"), "Validation error: Orlendel featured image used an unsupported image format"},
      {image("RIFF0000WAVEfmt "), "Validation error: Orlendel featured image used an unsupported image format"},
      {image(kPng.substr(0, 40)), "Validation error: Orlendel featured image used an unsupported image format"},
  };
  int n = 0;
  for (const auto& c : cases) {
    site_.answer([reply = c.reply](const RecordedRequest&) { return reply; });
    // A new address for each case keeps a file cached by an earlier one from answering without a
    // request.
    const std::string address = site_.url("/case-" + std::to_string(n++));
    auto result = download(address);
    EXPECT_EQ(result ? std::string("<ok>") : fmt_core_error(result.error()), c.text) << address;
    EXPECT_EQ(std::filesystem::exists(featured_image_file_name(cache_dir(), address)), c.text == "<ok>");
  }
}

TEST_F(FeaturedImageCacheTest, AnImageOfExactlyTheLimitIsCached) {
  // Together with the refusals of one byte more in the test above, this fixes the limit as
  // inclusive.
  const std::string body = fellgrove::testing::whole_png_of_size(kMaxFeaturedImageBytes);
  site_.answer([&](const RecordedRequest&) { return image(body); });
  std::filesystem::create_directories(cache_dir());
  ASSERT_TRUE(download(site_.url("/big.png")).has_value());
  EXPECT_EQ(std::filesystem::file_size(featured_image_file_name(cache_dir(), site_.url("/big.png"))),
            kMaxFeaturedImageBytes);
}

TEST_F(FeaturedImageCacheTest, AnExistingFileSucceedsWithoutARequestEvenForARefusedAddress) {
  std::filesystem::create_directories(cache_dir());
  // The file has to be a whole image, because a damaged one would count as absent and the address
  // would then be checked and refused.
  std::ofstream(featured_image_file_name(cache_dir(), "http://elsewhere/a.png")) << kPng;
  // This address breaks the rules for both scheme and host. It succeeds because the cached file is
  // looked for before the address is checked.
  EXPECT_TRUE(download("http://elsewhere/a.png").has_value());
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(FeaturedImageCacheTest, APassRunsSixAtOnceAndReportsFailuresInTheOrderTheyEnded) {
  // The first six requests are held until all six have arrived. Then the fast failure answers
  // alone; the slow failure answers once a seventh request shows that the pass has taken the fast
  // one's end (it starts the next download only then), and the first wave's images wait for it.
  // Each wait is for an event; the limit only keeps a broken pass from hanging the test.
  constexpr auto kHold = 60s;
  // Guards the counters and the flag below, which the handlers of several requests share at the
  // same time. `running` counts the handlers at work and `most` is its highest value.
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  int arrived = 0;
  bool slow_answered = false;
  site_.answer([&](const RecordedRequest& request) {
    std::unique_lock lock(mutex);
    most = std::max(most, ++running);
    // Decided once for each request when it arrives. The first six are /slow-gone, /fast-missing
    // and /ok-0 to /ok-3, so /ok-4 is the seventh.
    const bool first_wave = ++arrived <= 6;
    changed.notify_all();
    // Waiting releases the mutex, which lets the other handlers enter and raise `arrived`.
    if (first_wave) changed.wait_for(lock, kHold, [&] { return arrived >= 6; });
    if (request.target == "/slow-gone") {
      changed.wait_for(lock, kHold, [&] { return arrived >= 7; });
      slow_answered = true;
    } else if (first_wave && request.target != "/fast-missing") {
      changed.wait_for(lock, kHold, [&] { return slow_answered; });
    }
    // Counted down before the reply is returned. The pass can start its next download only after
    // that reply, so a request that takes over a free place is not counted together with the one
    // it follows, and `most` does not exceed the real number.
    --running;
    changed.notify_all();
    if (request.target == "/slow-gone") return image("", 410);
    if (request.target == "/fast-missing") return image("", 404);
    return image(kPng);
  });
  std::vector<std::string> addresses;
  addresses.push_back(site_.url("/slow-gone"));
  addresses.push_back(site_.url("/fast-missing"));
  for (int i = 0; i < 7; ++i) addresses.push_back(site_.url("/ok-" + std::to_string(i)));
  auto failures = pass(addresses);
  // /slow-gone was listed first but ended second, so its 410 comes after the 404.
  EXPECT_EQ(failures, (std::vector<std::string>{"Internal error: Featured image download returned HTTP 404 Not Found",
                                                 "Internal error: Featured image download returned HTTP 410 Gone"}));
  EXPECT_EQ(site_.requests().size(), 9u);
  EXPECT_EQ(most, 6);
  // Nine addresses less the two failures.
  EXPECT_EQ(files_in_cache(), 7u);
}

TEST_F(FeaturedImageCacheTest, APassWithoutAddressesTouchesNothingAndAnUncreatableFolderStartsNoDownload) {
  EXPECT_TRUE(pass({}).empty());
  EXPECT_FALSE(std::filesystem::exists(product_.path() / "cache"));
  // A plain file under the name of the topmost cache folder makes the creation of the folders
  // fail. This has to come after the check above that an empty pass created nothing.
  std::ofstream(product_.path() / "cache") << "a file where the folder belongs";
  auto failures = pass({site_.url("/a.png")});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("Unable to create Orlendel featured image cache '" + cache_dir().string() + "': "))
      << failures[0];
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(FeaturedImageCacheTest, ReadingBackTheCache) {
  // An empty address stands for a post without an image and reads as no image, not as an error.
  EXPECT_EQ(*read_cached_featured_image(storage_, ""), "");
  EXPECT_EQ(*read_cached_featured_image(storage_, "https://localhost/none.png"), "");  // no folder at all
  std::filesystem::create_directories(cache_dir());
  EXPECT_EQ(*read_cached_featured_image(storage_, "https://localhost/none.png"), "");
  std::ofstream(featured_image_file_name(cache_dir(), "https://localhost/a.png"), std::ios::binary) << kPng;
  EXPECT_EQ(*read_cached_featured_image(storage_, "https://localhost/a.png"), inline_png(kPng));
  // A folder under an image's name exists but cannot be read as a file, and this is reported as an
  // error instead of counting as absent.
  std::filesystem::create_directories(featured_image_file_name(cache_dir(), "https://localhost/folder"));
  EXPECT_TRUE(fmt_core_error(read_cached_featured_image(storage_, "https://localhost/folder").error())
                  .starts_with("Storage error: Unable to read Orlendel featured image cache '"));
}

TEST(SniffImageType, RecognisesTheFiveFormats) {
  // The shortest starts that are enough, next to starts that are one byte short or carry another
  // marker. The "0000" in the size fields shows that the recognition looks at the markers and does
  // not check the sizes; that is left to is_whole_image.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"\xFF\xD8\xFF", "image/jpeg"},
      {kPng, "image/png"},
      {std::string("\x89PNG\r\n\x1A", 7), std::nullopt},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"GIF8", std::nullopt},
      {"RIFF0000WEBP", "image/webp"},
      {"0000ftypavif", "image/avif"},
      {"0000ftypavis", "image/avif"},
      {"0000ftypmp42", std::nullopt},
      {"RIFF0000WAVE", std::nullopt},
      {"\xFF\xD8", std::nullopt},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_image_type(std::string_view(bytes)), type) << bytes;
}

}  // namespace
}  // namespace fellgrove::journal

namespace fellgrove::journal {
namespace {

// Lowest byte first, as the size fields of a RIFF file are stored: 4 becomes the bytes 4, 0, 0, 0.
std::string le32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

// `type` views a string literal, so copies of a sample stay valid after the list they came from is
// gone.
struct WholeSample {
  std::string_view type;
  std::string bytes;
};

// One small whole image for each recognised format. The order matters to the test below, which
// picks samples by their index.
std::vector<WholeSample> whole_samples() {
  // The lengths are given explicitly because the literals contain zero bytes, and a string built
  // from the pointer alone would end at the first of them.
  const std::string jpeg_app0("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  const std::string jpeg_scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\x00\x56\xFF\xD0\x78\x9A", 19);
  // An end marker inside a segment (an EXIF thumbnail's) is not the image's end.
  const std::string jpeg_app1_with_end("\xFF\xE1\x00\x06\xFF\xD9\x00\x00", 8);
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
                          std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8) +
                          std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00\x3B", 16);
  // The chunk is 4 + 4 + 4 = 12 bytes long. The size in the RIFF header below counts what follows
  // it, "WEBP" and the chunk, and so becomes 4 + 12 = 16.
  const std::string webp_chunk = "VP8 " + le32(4) + "abcd";
  // The literals are split after some escapes because a hex escape takes in every hex digit that
  // follows: unsplit, the "f" of "ftyp" and the "a" of "avif" would become part of the number
  // before them.
  const std::string avif = std::string("\x00\x00\x00\x14" "ftypavif\x00\x00\x00\x00" "avif", 20) +
                           std::string("\x00\x00\x00\x10" "mdat" "12345678", 16);
  return {
      {"image/jpeg", std::string("\xFF\xD8", 2) + jpeg_app0 + jpeg_app1_with_end + jpeg_scan + "\xFF\xD9"},
      {"image/png", fellgrove::testing::whole_png()},
      {"image/gif", gif},
      {"image/webp", "RIFF" + le32(static_cast<std::uint32_t>(4 + webp_chunk.size())) + "WEBP" + webp_chunk},
      {"image/avif", avif},
  };
}

TEST(WholeImage, AnImageIsWholeUpToItsEndAndNotWhenCutShort) {
  for (const auto& [type, bytes] : whole_samples()) {
    ASSERT_EQ(sniff_image_type(std::string_view(bytes)), type);
    EXPECT_TRUE(is_whole_image(type, bytes)) << type;
    // Cuts just before the end, in the middle and shortly after the start.
    for (const std::size_t cut : {bytes.size() - 1, bytes.size() - 2, bytes.size() / 2, std::size_t{13}}) {
      const std::string part = bytes.substr(0, cut);
      // A part too short to be recognised has no type to be checked against, so it is left out.
      if (!sniff_image_type(std::string_view(part))) continue;
      EXPECT_FALSE(is_whole_image(type, part)) << type << " cut at " << cut;
    }
  }
  const std::vector<WholeSample> samples = whole_samples();
  // Only the first four samples are tried with trailing bytes; the AVIF one is not among them.
  for (const auto& sample : {samples[0], samples[1], samples[2], samples[3]}) {
    EXPECT_TRUE(is_whole_image(sample.type, sample.bytes + "bytes after the end")) << sample.type;
  }
  // The end marker stands only inside a segment here, so the image has no end of its own.
  EXPECT_FALSE(is_whole_image("image/jpeg", std::string("\xFF\xD8\xFF\xE1\x00\x06\xFF\xD9", 8)));
  // The chunk claims a length far beyond the 20 bytes there are. Adding it to a position must not
  // wrap around and make the image look whole.
  EXPECT_FALSE(is_whole_image("image/png", std::string("\x89PNG\r\n\x1A\n\xFF\xFF\xFF\xFFIEND\x00\x00\x00\x00", 20)));
  // A type outside the known formats is not whole, whatever the bytes are.
  EXPECT_FALSE(is_whole_image("text/plain", "whatever"));
}

}  // namespace
}  // namespace fellgrove::journal
