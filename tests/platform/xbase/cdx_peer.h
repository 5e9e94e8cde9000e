// Reads a compound index with Perl's XBase::Index (cdx_peer.pl), so that the
// index tests can check that another reader sees the same keys.
#pragma once

#include "platform/rtl/file_io.h"
#include "tests/support/run_command.h"

#include <string>
#include <utility>
#include <vector>

namespace xbasetest {

// "tags": the tag names joined by commas; else the keys of one tag, one
// "key<TAB>record" line each, read as characters (C) or numbers (N). The
// index is named as the engine names it; the peer gets the file on disk.
inline std::string RunCdxPeer(const std::string &cdx, const std::string &tag,
                              const std::string &type) {
  return testsupport::RunCommandOutput(
      std::string("perl ") + SYS_SOURCE_DIR + "/tests/platform/xbase/cdx_peer.pl '" +
      rtl::NativeFileName(cdx) + "' '" + tag + "' '" + type + "' 2>&1");
}

// The keys and record numbers of one tag in storage order; a line the
// reader did not print as a key gives the key "?" with the line.
inline std::vector<std::pair<std::string, long>>
CdxPeerKeys(const std::string &cdx, const std::string &tag, const std::string &type) {
  std::string out = RunCdxPeer(cdx, tag, type);
  std::vector<std::pair<std::string, long>> got;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    std::string line = out.substr(at, nl - at);
    at = nl == std::string::npos ? out.size() : nl + 1;
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
      got.emplace_back("?" + line, 0);
    else
      got.emplace_back(line.substr(0, tab), std::stol(line.substr(tab + 1)));
  }
  return got;
}

} // namespace xbasetest
