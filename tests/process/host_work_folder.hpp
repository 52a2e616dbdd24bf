#pragma once
// A work folder for the headless host as a process: app.ini there puts the product folder below
// it and, when a stand-in partner site is given, points the program at the site and trusts its
// test authority. Shared by the process-level suites (crash safety, secrets).

#include <filesystem>
#include <fstream>
#include <string>

#include "partner_site.hpp"
#include "support/host_process.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::process_testing {

namespace fs = std::filesystem;

inline constexpr const char* kHostBinary = SOLVENAR_HOST_BINARY;

struct HostWorkFolder {
  fellgrove::testing::TempFolder root;

  fs::path work() const { return root.path(); }
  fs::path product_folder() const { return root.path() / "data" / "My Solvenar App Files"; }
  fs::path database() const { return product_folder() / "elements.db"; }
  fs::path scratch() const { return root.path() / "inspect"; }

  void write_app_ini(const partner_site::PartnerSite* site = nullptr) const {
    std::ofstream ini(root.path() / "app.ini");
    ini << "[System]\nUser Data Folder = " << (root.path() / "data").string() << "\n";
    if (site != nullptr) {
      site->write_ca_file(root.path() / "partner-ca.pem");
      ini << "\n[Partner]\nSite Address = " << site->base_url()
          << "\nCA File = " << (root.path() / "partner-ca.pem").string() << "\n";
    }
  }

  // Replaces this folder's product folder with a copy of `other`'s (its store as it lies).
  void copy_store_from(const HostWorkFolder& other) const {
    fs::remove_all(root.path() / "data");
    fs::create_directories(root.path() / "data");
    fs::copy(other.product_folder(), product_folder(), fs::copy_options::recursive);
  }
};

}  // namespace solvenar::process_testing
