#pragma once

#include <string>
#include <string_view>

#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"
#include "support/release/release_info.h"

namespace vexmor {

// Where the files of a release lie, relative to its documents folder ("<address>/new_launcher").
// In the content-named layout every file but the release document (and the news) is named by the
// SHA-256 its signed record gives, written once and never replaced, so that an upload replaces only
// "latest.txt": at every moment an address serves one whole release. The earlier layout names files
// by their listed paths.

// The signature of a signed document ("latest.txt", "news.txt"), named by the document's SHA-256:
// "signatures/<digest>.sig". Uploaded before the document, it is never older than the document.
std::string SignaturePath(std::string_view document);

// The signature of a document of the earlier layout: "latest.txt" gives "latest.sig".
std::string EarlierSignaturePath(std::string_view documentName);

// "objects/<checksums_sha256>.txt", or "checksums.txt" in the earlier layout (with "checksums.sig").
std::string ChecksumListPath(const ReleaseInfo& release);

// "objects/<deltas_sha256>.txt", or "deltas.txt" in the earlier layout; empty when the release
// names no delta list.
std::string DeltaListPath(const ReleaseInfo& release);

// "objects/<removed_sha256>.txt"; empty when the release lists no removed file.
std::string RemovedListPath(const ReleaseInfo& release);

// "objects/<sha256>.gz", or "files/<path>.gz".
std::string GameFilePath(bool contentNamed, const PatchEntry& entry);

// "objects/<patch_sha256>.zst", or "deltas/<path>.<from_crc>.zst".
std::string PatchFilePath(bool contentNamed, const DeltaEntry& delta);

// "objects/<launcher_checksum>.exe", or "Vexmor.exe".
std::string LauncherFilePath(const ReleaseInfo& release);

}  // namespace vexmor
