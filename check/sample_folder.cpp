#include "check/sample_folder.h"

#include <filesystem>
#include <system_error>

namespace check {

namespace {

bool HoldsSamples(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "FIVEDRAW.CFG", error);
}

}  // namespace

std::string SampleFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path beside =
        (program.parent_path() / FIVEDRAW_SAMPLES_FROM_PROGRAM).lexically_normal();
    if (HoldsSamples(beside)) return beside.string();
  }
  for (const char* folder : {FIVEDRAW_SAMPLES_INSTALLED, FIVEDRAW_SAMPLES_SOURCE})
    if (HoldsSamples(folder)) return folder;
  return FIVEDRAW_SAMPLES_INSTALLED;
}

}  // namespace check
